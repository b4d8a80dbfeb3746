// The display's scale as the system reports it. The calls that give it per monitor came with
// Windows 10; each is looked up once, and an older system gets the system-wide answer.
#pragma once

#include <windows.h>

#include "fw/Handle.h"

namespace tavoro {

// The DPI of the whole system (the primary display's at log-on): GetDpiForSystem, else the
// screen's LOGPIXELSX.
int SystemDpi();

// The DPI of the monitor the window is on, as the window sees it: GetDpiForWindow, else the
// system's.
int WindowDpi(HWND hWnd);

// A system metric (SM_CXICON and the like) at dpi: GetSystemMetricsForDpi, else the system's
// metric scaled from the system DPI.
int SystemMetricForDpi(int nIndex, int dpi);

// Keeps the dialog manager from resizing the dialog, moving its controls and changing their
// fonts on a change of DPI (per-monitor v2), for a dialog that does all of that itself. Does
// nothing where the system has no such behaviour to turn off.
void KeepDialogFromScalingItself(HWND hDlg);

// Icon resource `id` at cx x cy: the resource's image of that size, else a larger one scaled
// down (LoadIconWithScaleDown), else the system's pick; the caller owns it.
CIcon LoadIconAtSize(HINSTANCE hInstance, UINT id, int cx, int cy);

} // namespace tavoro
