// The skin target: the whole input is a skin file, read as the program reads it. When it
// loads, the window's geometry is worked out from it at sizes and points taken from the
// input's last bytes. Those bytes also belong to the file (usually the last bitmap's pixels),
// so a valid skin stays a valid seed whatever they decide.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzSupport.h"
#include "core/FrameGeometry.h"
#include "core/HitTest.h"
#include "core/SkinObject.h"
#include "core/SkinScale.h"

namespace tavoro::fuzz {

namespace skin_detail {

// The pixels a loaded image holds: none, or exactly its size.
inline std::int64_t CheckImage(const CImage& img, std::string_view what) {
    if (img.pixels.empty()) {
        return 0;
    }
    FuzzCheck(img.width > 0 && img.height > 0 &&
                  img.pixels.size() == std::size_t(img.width) * std::size_t(img.height),
              what, "pixel count differs from the image size");
    return std::int64_t(img.pixels.size());
}

// The resize zones come from the region's row and column scans; they must find what a
// point-by-point scan finds, over a short stretch of one row and one column near the bitmap.
inline void CheckRowAndColumnScans(const CRegion& rgn, int w, int h, CFuzzParams& params,
                                   std::string_view what) {
    const int y = params.TakeInt(-2, h + 1);
    const int x0 = params.TakeInt(-4, w + 4);
    const int x1 = x0 + params.TakeInt(0, 255);
    const int x = params.TakeInt(-2, w + 1);
    const int y0 = params.TakeInt(-4, h + 4);
    const int y1 = y0 + params.TakeInt(0, 255);
    auto scan = [](int from, int to, bool forward, auto inside, int& found) {
        for (int v = forward ? from : to; v >= from && v <= to; v += forward ? 1 : -1) {
            if (inside(v)) {
                found = v;
                return true;
            }
        }
        return false;
    };
    auto inRow = [&](int v) { return rgn.Contains(v, y); };
    auto inColumn = [&](int v) { return rgn.Contains(x, v); };
    int want = 0, got = 0;
    bool expected = scan(x0, x1, true, inRow, want);
    FuzzCheck(rgn.FirstInRow(y, x0, x1, got) == expected && (!expected || got == want), what,
              "FirstInRow differs from a point-by-point scan");
    expected = scan(x0, x1, false, inRow, want);
    FuzzCheck(rgn.LastInRow(y, x0, x1, got) == expected && (!expected || got == want), what,
              "LastInRow differs from a point-by-point scan");
    expected = scan(y0, y1, true, inColumn, want);
    FuzzCheck(rgn.FirstInColumn(x, y0, y1, got) == expected && (!expected || got == want), what,
              "FirstInColumn differs from a point-by-point scan");
    expected = scan(y0, y1, false, inColumn, want);
    FuzzCheck(rgn.LastInColumn(x, y0, y1, got) == expected && (!expected || got == want), what,
              "LastInColumn differs from a point-by-point scan");
}

// A corner region lies inside its bitmap and holds exactly the pixels that differ from the key.
inline void CheckCorner(const CRegion& rgn, const CImage& img, std::uint32_t key, CFuzzParams& params,
                        std::string_view what) {
    CheckCanonicalRegion(rgn, what);
    if (img.IsNull()) {
        FuzzCheck(rgn.IsEmpty(), what, "region without a bitmap");
        return;
    }
    if (!rgn.IsEmpty()) {
        const CRect box = rgn.BoundingBox();
        FuzzCheck(box.left >= 0 && box.top >= 0 && box.right <= img.width && box.bottom <= img.height, what,
                  "region reaches outside its bitmap");
    }
    const CPoint p{params.TakeInt(0, img.width - 1), params.TakeInt(0, img.height - 1)};
    const bool opaque = (img.At(p.x, p.y) & 0xFFFFFF) != (key & 0xFFFFFF);
    FuzzCheck(rgn.Contains(p) == opaque, what, "region disagrees with the bitmap's key pixels");
    CheckRegionContains(rgn, p, what);
    CheckRowAndColumnScans(rgn, img.width, img.height, params, what);
}

inline bool IsLeftSideHit(int hit) {
    return hit == hitLeft || hit == hitTopLeft || hit == hitBottomLeft;
}
inline bool IsTopSideHit(int hit) {
    return hit == hitTop || hit == hitTopLeft || hit == hitTopRight;
}

inline void CheckHitTest(const CSkinObject& skin, const CRect& c, CPoint p, int defaultHit, int dpi) {
    const int mapped = defaultHit == hitClient ? hitCaption : defaultHit;
    const int hit = SkinHitTest(skin, c, p, defaultHit, dpi);
    if (skin.IsFixedSize()) {
        FuzzCheck(hit == mapped, "hit test: a fixed-size skin answered a sizing code");
        return;
    }
    FuzzCheck(hit == mapped || IsSizingHit(hit), "hit test: neither a sizing code nor the default answer");
    if (hit == mapped && !IsSizingHit(mapped)) {
        // Outside the corner zones, the edge bands are S(10) pixels on the left and top, one
        // less on the right and bottom.
        const long long x = p.x, y = p.y, band = ScaleLength(kResizeBand, dpi);
        FuzzCheck(x >= c.left + band && x <= c.right - band && y >= c.top + band && y <= c.bottom - band,
                  "hit test: a point in an edge band got the default answer");
    }
}

// The drag rule with limits read as HitTest.h describes them: each side of the result within
// [1, kMaxWindowSize], at most the maximum where that is positive, at least the minimum (or the
// corner floor) where the maximum leaves room, and the side opposite the drag in place.
inline void CheckSizing(const CSkinObject& skin, int hit, const CRect& window, CPoint p, int dpi) {
    const CSizingLimits lim = SizingLimitsOf(skin, dpi);
    FuzzCheck(lim.floor.cx >= 0 && lim.floor.cx <= kMaxWindowSize && lim.floor.cy >= 0 &&
                  lim.floor.cy <= kMaxWindowSize,
              "sizing: corner floor out of range");
    const CRect r = ComputeSizingRect(hit, window, p, lim);
    FuzzCheck(IsLeftSideHit(hit) ? r.right == window.right : r.left == window.left,
              "sizing: the horizontal side opposite the drag moved");
    FuzzCheck(IsTopSideHit(hit) ? r.bottom == window.bottom : r.top == window.top,
              "sizing: the vertical side opposite the drag moved");
    const CSize least = lim.min.cx != 0 ? lim.min : lim.floor;
    auto check = [&](long long side, int minSide, int maxSide, const char* tooSmall, const char* tooLarge) {
        FuzzCheck(side >= 1 && side <= kMaxWindowSize, "sizing: a side outside [1, kMaxWindowSize]");
        const int most = lim.max.cx != 0 && maxSide > 0 ? std::min(maxSide, kMaxWindowSize) : kMaxWindowSize;
        const int fewest = std::clamp(minSide, 1, kMaxWindowSize);
        FuzzCheck(side <= most, tooLarge);
        if (fewest <= most) {
            FuzzCheck(side >= fewest, tooSmall);
        }
    };
    check((long long)r.right - r.left, least.cx, lim.max.cx, "sizing: narrower than the minimum",
          "sizing: wider than the maximum");
    check((long long)r.bottom - r.top, least.cy, lim.max.cy, "sizing: lower than the minimum",
          "sizing: higher than the maximum");
}

inline void CheckGeometry(const CSkinObject& skin, CFuzzParams& params, int dpi = kBaseDpi) {
    // Client sizes as a size message carries them, points and window positions as screen
    // coordinates do.
    const int cx = params.TakeInt(0, 65535);
    const int cy = params.TakeInt(0, 65535);

    const CRegion shape = skin.BuildWindowRegion(cy, cx);
    CheckCanonicalRegion(shape, "window region");
    CheckRegionContains(shape, {params.TakeInt(-16, cx + 16), params.TakeInt(-16, cy + 16)}, "window region");

    const CFrameLayout f = ComputeFrameLayout(cx, cy, skin);
    FuzzCheck(f.corner[0].left == 0 && f.corner[0].top == 0 && f.corner[1].right == cx &&
                  f.corner[1].top == 0 && f.corner[2].left == 0 && f.corner[2].bottom == cy &&
                  f.corner[3].right == cx && f.corner[3].bottom == cy,
              "frame layout: a corner piece is not in its corner");

    // The window moves its children to these by position and size, as MoveWindow takes them.
    const CRect browser = BrowserRect(cx, cy, skin.m_rcBrowserMargins);
    FuzzCheck(browser.Width() >= 0 && browser.Height() >= 0, "browser rectangle of negative size");
    volatile int sink = 0;
    for (const CButtonInfo& b : skin.m_arrButtons) {
        const CRect r = AnchorButtonRect(b, cx, cy);
        sink = r.Width();
        sink = r.Height();
        if (b.m_nAnchorLeft != kAnchorRight && b.m_nAnchorRight != kAnchorRight &&
            b.m_nAnchorTop != kAnchorBottom && b.m_nAnchorBottom != kAnchorBottom) {
            const CRect& given = b.m_rcButton;
            FuzzCheck(r == CRect{ClampCoord(given.left), ClampCoord(given.top), ClampCoord(given.right),
                                 ClampCoord(given.bottom)},
                      "anchors: a button anchored to no far edge moved");
        }
    }
    (void)sink;

    const int left = params.TakeInt(-32768, 32767);
    const int top = params.TakeInt(-32768, 32767);
    const CRect client{left, top, left + cx, top + cy};
    const CPoint p{params.TakeInt(-32768, 32767), params.TakeInt(-32768, 32767)};
    CheckHitTest(skin, client, p, params.TakeInt(-2, 21), dpi);
    CheckSizing(skin, params.TakeInt(0, 21), client, p, dpi);
}

} // namespace skin_detail

// True when the skin loaded, so the geometry checks ran.
inline bool RunSkinInput(std::span<const std::uint8_t> data) {
    using namespace skin_detail;
    CSkinObject skin;
    const auto err = skin.LoadFromMemory(data);
    if (err) {
        FuzzCheck(err->GetOffset() <= data.size(), "load error: offset past the end of the file");
        return false;
    }
    // Only the looks the window draws are decoded, within the skin's pixel budget.
    std::int64_t pixels = 0;
    for (const CButtonInfo& b : skin.m_arrButtons) {
        FuzzCheck(b.m_pBitmaps.size() >= b.RequiredBitmaps(), "loaded a button without the looks it needs");
        for (std::size_t k = 0; k < b.m_pBitmaps.size(); ++k) {
            const std::int64_t n = CheckImage(b.m_pBitmaps[k], "button bitmap");
            FuzzCheck(k < b.DrawnLooks() || n == 0, "decoded a look the window never draws");
            pixels += n;
        }
    }
    for (int i = 0; i < 8; ++i) {
        pixels += CheckImage(*skin.FrameBitmap(i), "frame bitmap");
    }
    FuzzCheck(pixels <= kMaxSkinPixels, "loaded more pixels than the skin budget");

    CFuzzParams params(data);
    CheckCorner(skin.m_rgnTopLeft, skin.m_bmpTopLeft, skin.m_crTransparent, params, "top-left region");
    CheckCorner(skin.m_rgnTopRight, skin.m_bmpTopRight, skin.m_crTransparent, params, "top-right region");
    CheckCorner(skin.m_rgnBottomLeft, skin.m_bmpBottomLeft, skin.m_crTransparent, params,
                "bottom-left region");
    CheckCorner(skin.m_rgnBottomRight, skin.m_bmpBottomRight, skin.m_crTransparent, params,
                "bottom-right region");
    for (int round = 0; round < 2; ++round) {
        CheckGeometry(skin, params);
    }

    // The skin as a window draws it at a display's scale obeys the same rules, at that scale.
    const int dpi = SkinDpiWithinBudget(skin, UsableDpi(params.TakeInt(kMinDpi, 480)));
    FuzzCheck(ScaledSkinPixels(skin, dpi) <= kMaxSkinPixels, "scaled skin: past the pixel budget");
    const CSkinObject scaled = ScaleSkin(skin, dpi);
    for (int i = 0; i < 8; ++i) {
        const CImage& from = *skin.FrameBitmap(i);
        const CImage& to = *scaled.FrameBitmap(i);
        FuzzCheck(from.IsNull() == to.IsNull() || ScaleLength(from.width, dpi) <= 0 || ScaleLength(from.height, dpi) <= 0,
                  "scaled skin: a frame piece appeared or vanished");
        FuzzCheck(from.IsNull() || to.IsNull() ||
                      (to.width == ScaleLength(from.width, dpi) && to.height == ScaleLength(from.height, dpi)),
                  "scaled skin: a frame piece is not S(w) x S(h)");
    }
    CheckCorner(scaled.m_rgnTopLeft, scaled.m_bmpTopLeft, scaled.m_crTransparent, params, "scaled top-left region");
    CheckCorner(scaled.m_rgnBottomRight, scaled.m_bmpBottomRight, scaled.m_crTransparent, params,
                "scaled bottom-right region");
    CheckGeometry(scaled, params, dpi);
    return true;
}

} // namespace tavoro::fuzz
