// Painting the skinned frame with GDI: the corners copied 1:1, the edges tiled.
#pragma once

#include <windows.h>

#include "skin/SkinGdi.h"

namespace tavoro {

enum class FramePaint {
    painted,
    noMemoryDC, // nothing painted; the caller falls back to the default erase
    noCorner,   // a corner bitmap could not be selected: the corners before it stay, no edge
};

// Paints the frame for a client of cx by cy into hdc. Sizes come from the bitmaps
// themselves; an edge whose bitmap makes no brush is skipped. The brush origin of hdc is
// moved for the right, left and bottom edges and left there; the top edge tiles from
// whatever origin hdc has when called.
FramePaint PaintFrame(HDC hdc, const CSkinBitmaps& bitmaps, int cx, int cy);

} // namespace tavoro
