#include "SkinRender.h"

#include "core/FrameGeometry.h"

namespace tavoro {

namespace {

CRect Clip(const CRect& r, int cx, int cy) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, cx), std::min(r.bottom, cy)};
}

// A 1:1 copy with the bitmap's top-left at rc's top-left, as large as rc allows.
void CopyBitmap(CImage& dst, const CImage& src, const CRect& rc) {
    const CRect area = Clip(
        {rc.left, rc.top, std::min(rc.right, rc.left + src.width), std::min(rc.bottom, rc.top + src.height)},
        dst.width, dst.height);
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            dst.At(x, y) = src.At(x - rc.left, y - rc.top);
        }
    }
}

// A pattern-brush fill: the pattern repeats from the brush origin in both directions.
void TileBitmap(CImage& dst, const CImage& pattern, const CRect& rc, CPoint origin) {
    if (pattern.IsNull()) {
        return;
    }
    // Origins never lie right of or below the painted pixels (the top edge's is 0,0, the
    // others their rectangle's corner), so the offsets are never negative.
    const CRect area = Clip(rc, dst.width, dst.height);
    for (int y = area.top; y < area.bottom; ++y) {
        const int py = (y - origin.y) % pattern.height;
        for (int x = area.left; x < area.right; ++x) {
            dst.At(x, y) = pattern.At((x - origin.x) % pattern.width, py);
        }
    }
}

void PaintFrame(CImage& img, const CSkinObject& skin) {
    const CFrameLayout layout = ComputeFrameLayout(img.width, img.height, skin);
    const CImage* corners[4] = {&skin.m_bmpTopLeft, &skin.m_bmpTopRight, &skin.m_bmpBottomLeft,
                                &skin.m_bmpBottomRight};
    for (int i = 0; i < 4; ++i) {
        // The window gives up on the frame at the first corner it cannot select: the corners
        // already copied stay and no edge is painted.
        if (corners[i]->IsNull()) {
            return;
        }
        CopyBitmap(img, *corners[i], layout.corner[i]);
    }
    TileBitmap(img, skin.m_bmpTop, layout.top, layout.originTop);
    TileBitmap(img, skin.m_bmpRight, layout.right, layout.originRight);
    TileBitmap(img, skin.m_bmpLeft, layout.left, layout.originLeft);
    TileBitmap(img, skin.m_bmpBottom, layout.bottom, layout.originBottom);
}

const CImage* BitmapAt(const CButtonInfo& info, int index) {
    if (index < 0 || std::size_t(index) >= info.m_pBitmaps.size() ||
        info.m_pBitmaps[std::size_t(index)].IsNull()) {
        return nullptr;
    }
    return &info.m_pBitmaps[std::size_t(index)];
}

void PaintButton(CImage& img, const CButtonInfo& info, const CRect& rc, int look) {
    const CImage* normal = BitmapAt(info, lookNormal);
    const CImage* shown = BitmapAt(info, look);
    // The button's window region: pixels of its normal bitmap that are not the key colour. A
    // key whose fourth byte is set matches no pixel colour; without a normal bitmap the
    // button keeps its rectangular window.
    const bool keyed = (info.m_crTransparent >> 24) == 0;
    const Pixel key = ColorRefToPixel(info.m_crTransparent);
    const CRect area = Clip(rc, img.width, img.height);
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const int u = x - rc.left;
            const int v = y - rc.top;
            if (normal) {
                if (u >= normal->width || v >= normal->height || (keyed && normal->At(u, v) == key)) {
                    continue;
                }
            }
            if (!shown) {
                img.At(x, y) = kButtonFacePixel;
            } else if (u < shown->width && v < shown->height) {
                img.At(x, y) = shown->At(u, v);
            }
        }
    }
}

} // namespace

CSkinRendering RenderSkin(const CSkinObject& skin, int cx, int cy, std::span<const int> looks) {
    CSkinRendering out;
    out.image = CImage::Filled(cx, cy, kUnpaintedPixel);
    out.alpha.assign(std::size_t(cx) * std::size_t(cy), 0);
    if (cx <= 0 || cy <= 0) {
        return out;
    }
    PaintFrame(out.image, skin);

    // Child windows cover the frame. The browser is brought above its siblings on every
    // navigation, and one happens before the window first shows, so it is painted last.
    for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
        const CButtonInfo& info = skin.m_arrButtons[i];
        PaintButton(out.image, info, AnchorButtonRect(info, cx, cy),
                    i < looks.size() ? looks[i] : lookNormal);
    }
    const CRect browser = Clip(BrowserRect(cx, cy, skin.m_rcBrowserMargins), cx, cy);
    for (int y = browser.top; y < browser.bottom; ++y) {
        for (int x = browser.left; x < browser.right; ++x) {
            out.image.At(x, y) = kBrowserPixel;
        }
    }

    const CRegion shape = skin.BuildWindowRegion(cy, cx);
    for (const CRect& r : shape.Rects()) {
        const CRect c = Clip(r, cx, cy);
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) {
                out.alpha[std::size_t(y) * std::size_t(cx) + std::size_t(x)] = 0xFF;
            }
        }
    }
    return out;
}

} // namespace tavoro
