/*
 * Turns a client size and skin-supplied sizes, margins and button rectangles into target
 * rectangles by plain arithmetic, keeping no state. The skin overload of ComputeFrameLayout only
 * gathers bitmap sizes; the array overload does the layout. Inputs are clamped before the first
 * sum or difference, so the formulas need no overflow checks of their own.
 */
#include "core/FrameGeometry.h"

#include <algorithm>

namespace tavoro {

namespace {

CSize ClampPiece(CSize s) {
    return {ClampExtent(s.cx), ClampExtent(s.cy)};
}

} // namespace

CFrameLayout ComputeFrameLayout(int cx, int cy, const CSize (&p)[8]) {
    cx = ClampExtent(cx);
    cy = ClampExtent(cy);
    const CSize tl = ClampPiece(p[pieceTopLeft]), tr = ClampPiece(p[pieceTopRight]);
    const CSize bl = ClampPiece(p[pieceBottomLeft]), br = ClampPiece(p[pieceBottomRight]);
    const CSize t = ClampPiece(p[pieceTop]), r = ClampPiece(p[pieceRight]);
    const CSize b = ClampPiece(p[pieceBottom]), l = ClampPiece(p[pieceLeft]);
    CFrameLayout f;
    f.corner[0] = {0, 0, tl.cx, tl.cy};
    f.corner[1] = {cx - tr.cx, 0, cx, tr.cy};
    f.corner[2] = {0, cy - bl.cy, bl.cx, cy};
    f.corner[3] = {cx - br.cx, cy - br.cy, cx, cy};
    f.top = {tl.cx, 0, cx - tr.cx, std::max(tl.cy, t.cy)};
    // Both side edges end at the bottom-left corner's top, on the right side too.
    f.right = {cx - tr.cx, tr.cy, cx - tr.cx + std::max(tr.cx, r.cx), cy - bl.cy};
    f.left = {0, tl.cy, std::max(tl.cx, l.cx), cy - bl.cy};
    // The strip starts at the bottom-left corner's top, whatever the bottom-right corner's height.
    // With cy 300, a corner 30 high and an edge piece 40 high it spans 270 to 310.
    f.bottom = {bl.cx, cy - bl.cy, cx - br.cx, cy - bl.cy + std::max(bl.cy, b.cy)};
    f.originTop = {0, 0};
    f.originRight = {f.right.left, f.right.top};
    f.originLeft = {f.left.left, f.left.top};
    f.originBottom = {f.bottom.left, f.bottom.top};
    return f;
}

CFrameLayout ComputeFrameLayout(int cx, int cy, const CSkinObject& skin) {
    CSize sizes[8];
    for (int i = 0; i < 8; ++i) {
        const CImage* img = skin.FrameBitmap(i);
        // The index follows FramePiece order. An image that has a size but no pixels also counts
        // as null and stays 0 x 0.
        if (!img->IsNull()) {
            sizes[i] = {img->width, img->height};
        }
    }
    return ComputeFrameLayout(cx, cy, sizes);
}

CRect BrowserRect(int cx, int cy, const CRect& m) {
    cx = ClampExtent(cx);
    cy = ClampExtent(cy);
    const int left = ClampCoord(m.left), top = ClampCoord(m.top);
    // With cx 100, left 60 and right margin 50, the right side would be 50; it is raised to 60,
    // giving width 0.
    return {left, top, std::max(left, cx - ClampCoord(m.right)), std::max(top, cy - ClampCoord(m.bottom))};
}

CRect AnchorButtonRect(const CButtonInfo& d, int cx, int cy) {
    cx = ClampExtent(cx);
    cy = ClampExtent(cy);
    const CRect& b = d.m_rcButton;
    CRect r{ClampCoord(b.left), ClampCoord(b.top), ClampCoord(b.right), ClampCoord(b.bottom)};
    // Each side is anchored on its own: stored 60 and 20 with cx 300 give 240 to 280, while
    // anchoring only the right side makes the button stretch with the window.
    if (d.m_nAnchorLeft == kAnchorRight) {
        r.left = cx - r.left;
    }
    if (d.m_nAnchorRight == kAnchorRight) {
        r.right = cx - r.right;
    }
    if (d.m_nAnchorTop == kAnchorBottom) {
        r.top = cy - r.top;
    }
    if (d.m_nAnchorBottom == kAnchorBottom) {
        r.bottom = cy - r.bottom;
    }
    return r;
}

} // namespace tavoro
