// The outline a drag-resize shows on the screen, and the window rectangle it stands for.
#pragma once

#include <windows.h>

#include "core/HitTest.h"

namespace tavoro {

// Draws rc (screen coordinates) as a dotted focus rectangle on the screen. It is an XOR:
// drawing the same rectangle again removes it.
void XorSizingOutline(const RECT& rc);

// Removes the outline at rc, if one is drawn, and empties rc.
void ClearSizingOutline(RECT& rc);

// The window rectangle (screen coordinates) a drag of `hit` gives with the pointer at
// ptClient (client coordinates of hWnd), measured from the window's current rectangle.
RECT SizingRectFor(HWND hWnd, int hit, POINT ptClient, const CSizingLimits& limits);

} // namespace tavoro
