// Where the frame pieces and the caption buttons go for a client size.
#pragma once

#include "core/Geometry.h"
#include "core/SkinObject.h"

namespace tavoro {

enum FramePiece { pieceTopLeft, pieceTopRight, pieceBottomLeft, pieceBottomRight, pieceTop, pieceRight, pieceBottom, pieceLeft };

struct CFrameLayout {
    // Corners are copied 1:1 into their rectangles, in the order top-left, top-right,
    // bottom-left, bottom-right; edges are tiled in the order top, right, left, bottom.
    CRect corner[4];
    CRect top, right, left, bottom;
    // Pattern origins of the edges: the top edge keeps the context's origin (0, 0); the
    // others are aligned to their own rectangle's top-left corner.
    CPoint originTop, originRight, originLeft, originBottom;
};

// w/h of the eight pieces in FramePiece order; an absent piece has size 0 x 0.
CFrameLayout ComputeFrameLayout(int cx, int cy, const CSize (&pieces)[8]);
CFrameLayout ComputeFrameLayout(int cx, int cy, const CSkinObject& skin);

CRect BrowserRect(int cx, int cy, const CRect& margins);
CRect AnchorButtonRect(const CButtonInfo& info, int cx, int cy);

} // namespace tavoro
