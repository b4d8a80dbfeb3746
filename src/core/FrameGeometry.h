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

// Every function here takes untrusted values (a skin's margins and button rectangles, any
// client size) and cannot overflow: the client size is clamped into [0, kMaxCoord], other
// inputs into +-kMaxCoord, so results lie within +-2 * kMaxCoord. Within that range the
// results are exactly the plain formulas.

// w/h of the eight pieces in FramePiece order; an absent piece has size 0 x 0. A window
// narrower than its corners gets edge rectangles with right < left (empty: nothing to tile).
CFrameLayout ComputeFrameLayout(int cx, int cy, const CSize (&pieces)[8]);
CFrameLayout ComputeFrameLayout(int cx, int cy, const CSkinObject& skin);

// (left, top, cx - right, cy - bottom) from the margins; never of negative width or height:
// margins wider than the client give an empty rectangle at (left, top).
CRect BrowserRect(int cx, int cy, const CRect& margins);
// The button rectangle with anchored sides measured from the right or bottom edge. A skin may
// give a rectangle whose right lies left of its left; it is returned as it is (a window given
// a negative width gets none).
CRect AnchorButtonRect(const CButtonInfo& info, int cx, int cy);

} // namespace tavoro
