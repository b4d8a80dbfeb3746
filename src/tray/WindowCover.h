// Whether the user can see a top-level window: another program's window above it in the Z order
// may hide it although it is visible by its style.
#pragma once

#include <windows.h>

namespace tavoro {

// True when a visible, drawn top-level window of another process, other than the taskbar's
// and the notification area's own, lies above hWnd and overlaps it.
bool IsCoveredByAnotherProgram(HWND hWnd);

} // namespace tavoro
