#include "mainwnd/FramePainter.h"

#include "core/FrameGeometry.h"
#include "fw/GdiObject.h"

namespace tavoro {

namespace {

CSize BitmapSize(HBITMAP hbm) {
    BITMAP bm{};
    if (hbm == nullptr || GetObjectW(hbm, sizeof(bm), &bm) != int(sizeof(bm))) {
        return {};
    }
    return {int(bm.bmWidth), int(bm.bmHeight)};
}

RECT ToRECT(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

} // namespace

FramePaint PaintFrame(HDC hdc, const CSkinBitmaps& bitmaps, int cx, int cy) {
    CMemoryDC mem(hdc);
    if (!mem) {
        return FramePaint::noMemoryDC;
    }
    CSize sizes[8];
    for (int i = 0; i < 8; ++i) {
        sizes[i] = BitmapSize(bitmaps.Frame(i));
    }
    const CFrameLayout layout = ComputeFrameLayout(cx, cy, sizes);

    for (int i = 0; i < 4; ++i) {
        HGDIOBJ hOld = SelectObject(mem, bitmaps.Frame(pieceTopLeft + i));
        if (hOld == nullptr || hOld == HGDI_ERROR) {
            return FramePaint::noCorner;
        }
        const CRect& rc = layout.corner[i];
        BitBlt(hdc, rc.left, rc.top, sizes[i].cx, sizes[i].cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, hOld);
    }

    struct Edge {
        FramePiece piece;
        const CRect* rc;
        const CPoint* origin; // null: tile from the context's current origin
    };
    const Edge edges[] = {
        {pieceTop, &layout.top, nullptr},
        {pieceRight, &layout.right, &layout.originRight},
        {pieceLeft, &layout.left, &layout.originLeft},
        {pieceBottom, &layout.bottom, &layout.originBottom},
    };
    for (const Edge& e : edges) {
        // A window narrower than its corners has inverted edge rectangles, which GDI might fill
        // mirrored rather than not at all.
        if (e.rc->IsEmpty()) {
            continue;
        }
        CBrush brush(CreatePatternBrush(bitmaps.Frame(e.piece)));
        if (!brush) {
            continue;
        }
        if (e.origin != nullptr) {
            SetBrushOrgEx(hdc, e.origin->x, e.origin->y, nullptr);
        }
        const RECT rc = ToRECT(*e.rc);
        FillRect(hdc, &rc, brush);
    }
    return FramePaint::painted;
}

} // namespace tavoro
