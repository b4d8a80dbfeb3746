// One instance per logon session: the instance name, and finding and activating the window
// of the instance that runs already.
#pragma once

#include <windows.h>

#include <string>

namespace tavoro {

// The executable's base name as the platform's path functions cut it: the last path
// component without its extension ("video" for C:\A\video.exe, "my.video" for my.video.exe).
std::wstring InstanceNameOf(const std::wstring& modulePath);
std::wstring GetInstanceName();

// The first top-level window, in Z order, that carries the instance property; null if none.
HWND FindInstanceWindow(const std::wstring& instanceName);

// Restores the window if minimised, shows it (it may be hidden in the tray) and brings it to
// the front, then whatever popup of it was last active (an open About box) above it.
void ActivateInstanceWindow(HWND hWnd);

} // namespace tavoro
