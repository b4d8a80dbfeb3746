#include "core/FrameGeometry.h"

#include <algorithm>

namespace tavoro {

CFrameLayout ComputeFrameLayout(int cx, int cy, const CSize (&p)[8]) {
    const CSize tl = p[pieceTopLeft], tr = p[pieceTopRight], bl = p[pieceBottomLeft], br = p[pieceBottomRight];
    const CSize t = p[pieceTop], r = p[pieceRight], b = p[pieceBottom], l = p[pieceLeft];
    CFrameLayout f;
    f.corner[0] = {0, 0, tl.cx, tl.cy};
    f.corner[1] = {cx - tr.cx, 0, cx, tr.cy};
    f.corner[2] = {0, cy - bl.cy, bl.cx, cy};
    f.corner[3] = {cx - br.cx, cy - br.cy, cx, cy};
    f.top = {tl.cx, 0, cx - tr.cx, std::max(tl.cy, t.cy)};
    // Both side edges end at the bottom-left corner's top, on the right side too.
    f.right = {cx - tr.cx, tr.cy, cx - tr.cx + std::max(tr.cx, r.cx), cy - bl.cy};
    f.left = {0, tl.cy, std::max(tl.cx, l.cx), cy - bl.cy};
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
        if (!img->IsNull()) {
            sizes[i] = {img->width, img->height};
        }
    }
    return ComputeFrameLayout(cx, cy, sizes);
}

CRect BrowserRect(int cx, int cy, const CRect& m) {
    return {m.left, m.top, cx - m.right, cy - m.bottom};
}

CRect AnchorButtonRect(const CButtonInfo& d, int cx, int cy) {
    CRect r = d.m_rcButton;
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
