// Failures the program drops on purpose still leave a trace: one line in the debugger output
// (OutputDebugString) naming the call, so a debugger or a system log viewer shows why a page
// did not open or a control did not do what was asked. No log files.
#pragma once

#include <windows.h>

namespace tavoro {

// Writes "Tavoro: <call> failed: 0x<hr>" when hr is a failure; returns hr either way.
HRESULT LogIfFailed(const char* pszCall, HRESULT hr) noexcept;
// The same for a Win32 error code (ERROR_SUCCESS writes nothing).
LONG LogIfFailedWin32(const char* pszCall, LONG nError) noexcept;

} // namespace tavoro
