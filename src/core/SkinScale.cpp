#include "core/SkinScale.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tavoro {

namespace {

int EffectiveDpi(int dpi) {
    return dpi > 0 ? dpi : kBaseDpi;
}

} // namespace

int UsableDpi(int dpi) {
    return dpi <= 0 ? kBaseDpi : std::clamp(dpi, kMinDpi, kMaxDpi);
}

int ScaleLength(int n, int dpi) {
    const std::int64_t product = std::int64_t(n) * EffectiveDpi(dpi);
    const std::int64_t half = kBaseDpi / 2;
    const std::int64_t rounded = product >= 0 ? (product + half) / kBaseDpi : -((-product + half) / kBaseDpi);
    if (rounded > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (rounded < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return int(rounded);
}

CRect ScaleRect(const CRect& r, int dpi) {
    return {ScaleLength(r.left, dpi), ScaleLength(r.top, dpi), ScaleLength(r.right, dpi), ScaleLength(r.bottom, dpi)};
}

CSize ScaleSize(const CSize& s, int dpi) {
    return {ScaleLength(s.cx, dpi), ScaleLength(s.cy, dpi)};
}

CImage ScaleImage(const CImage& src, int dpi) {
    CImage out;
    out.bitCount = src.bitCount;
    out.width = src.width > 0 ? ScaleLength(src.width, dpi) : src.width;
    out.height = src.height > 0 ? ScaleLength(src.height, dpi) : src.height;
    if (src.IsNull() || out.width <= 0 || out.height <= 0) {
        return out;
    }
    if (out.width == src.width && out.height == src.height) {
        out.pixels = src.pixels;
        return out;
    }
    // The source column of each destination column, worked out once.
    std::vector<int> columns(std::size_t(out.width));
    for (int x = 0; x < out.width; ++x) {
        columns[std::size_t(x)] = int((std::int64_t(2 * x + 1) * src.width) / (std::int64_t(2) * out.width));
    }
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const int sy = int((std::int64_t(2 * y + 1) * src.height) / (std::int64_t(2) * out.height));
        const Pixel* from = &src.pixels[std::size_t(sy) * std::size_t(src.width)];
        Pixel* to = &out.pixels[std::size_t(y) * std::size_t(out.width)];
        for (int x = 0; x < out.width; ++x) {
            to[x] = from[columns[std::size_t(x)]];
        }
    }
    return out;
}

CSkinObject ScaleSkin(const CSkinObject& skin, int dpi) {
    CSkinObject out = skin;
    if (EffectiveDpi(dpi) == kBaseDpi) {
        return out;
    }
    for (CImage* piece : {&out.m_bmpTopLeft, &out.m_bmpTopRight, &out.m_bmpBottomLeft, &out.m_bmpBottomRight,
                          &out.m_bmpTop, &out.m_bmpRight, &out.m_bmpBottom, &out.m_bmpLeft}) {
        *piece = ScaleImage(*piece, dpi);
    }
    out.m_sizeInitial = ScaleSize(skin.m_sizeInitial, dpi);
    out.m_sizeMin = ScaleSize(skin.m_sizeMin, dpi);
    out.m_sizeMax = ScaleSize(skin.m_sizeMax, dpi);
    out.m_rcBrowserMargins = ScaleRect(skin.m_rcBrowserMargins, dpi);
    for (CButtonInfo& button : out.m_arrButtons) {
        for (CImage& look : button.m_pBitmaps) {
            look = ScaleImage(look, dpi);
        }
        button.m_rcButton = ScaleRect(button.m_rcButton, dpi);
    }
    out.BuildRegions(ScaleLength(kMinResizeZone, dpi));
    return out;
}

std::int64_t ScaledSkinPixels(const CSkinObject& skin, int dpi) {
    auto pixels = [dpi](const CImage& img) -> std::int64_t {
        if (img.IsNull()) {
            return 0;
        }
        return std::int64_t(ScaleLength(img.width, dpi)) * ScaleLength(img.height, dpi);
    };
    std::int64_t total = 0;
    for (int i = 0; i < 8; ++i) {
        total += pixels(*skin.FrameBitmap(i));
    }
    for (const CButtonInfo& button : skin.m_arrButtons) {
        for (std::size_t k = 0; k < button.DrawnLooks(); ++k) {
            total += pixels(button.m_pBitmaps[k]);
        }
    }
    return total;
}

int SkinDpiWithinBudget(const CSkinObject& skin, int dpi) {
    return ScaledSkinPixels(skin, dpi) <= kMaxSkinPixels ? dpi : kBaseDpi;
}

} // namespace tavoro
