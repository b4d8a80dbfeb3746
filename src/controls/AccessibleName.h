// A window's accessible object (MSAA) with a name of our choosing: the system's own object for
// the window, with only the name of the window itself answered by us.
#pragma once

#include <windows.h>

#include <string>

namespace tavoro {

// IAccessible, spelt out: the toolchain's import library holds wrong bytes for it.
inline constexpr IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Gives the name a screen reader should hear for the window; false to leave the system's.
// A plain function: it is asked on every read, for as long as a client holds the object,
// which may outlive whatever object made it, so it finds its state from the window.
using AccessibleNameSource = bool (*)(HWND hWnd, std::wstring& strName);

// The answer to WM_GETOBJECT for OBJID_CLIENT: the system's accessible object for hWnd, whose
// own name comes from `source`. 0 when the request is for another object or the object
// cannot be made (COM not initialised on this thread, no accessibility library): the caller
// then lets the default processing answer.
LRESULT AnswerGetObjectWithName(HWND hWnd, WPARAM wParam, LPARAM lParam, AccessibleNameSource source);

} // namespace tavoro
