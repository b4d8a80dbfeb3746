// One instance per logon session: the instance name, and finding and activating the window
// of the instance that runs already.
#pragma once

#include <windows.h>

#include <string>

#include "core/StartupRules.h"
#include "fw/Handle.h"

namespace tavoro {

// The executable's base name as the platform's path functions cut it: the last path
// component without its extension ("video" for C:\A\video.exe, "my.video" for my.video.exe).
std::wstring InstanceNameOf(const std::wstring& modulePath);
std::wstring GetInstanceName();

// Creates the instance semaphore of that name. Only when this is the first instance (created)
// does handle hold it; error is the system's code when it failed.
InstanceSemaphore CreateInstanceSemaphore(const std::wstring& instanceName, CHandle& handle, DWORD& error);

// Whether an instance semaphore of that name exists, also one this process may not open.
bool InstanceSemaphoreExists(const std::wstring& instanceName);

// The first top-level window, in Z order, that carries the instance property; null if none.
HWND FindInstanceWindow(const std::wstring& instanceName);

// The marked window, looked for every pollMs for up to timeoutMs while the instance semaphore
// exists (a first instance still starting marks its window late); null if none came.
HWND WaitForInstanceWindow(const std::wstring& instanceName, unsigned timeoutMs, unsigned pollMs);

// Restores the window if minimised, shows it (it may be hidden in the tray) and brings it to
// the front, then whatever popup of it was last active (an open About box) above it.
void ActivateInstanceWindow(HWND hWnd);

} // namespace tavoro
