// A window's accessible object (MSAA) with answers of our choosing: the system's own object for
// the window, with what we know of the window itself (name, role, state, default action)
// answered by us.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tavoro {

// IAccessible, spelt out: the toolchain's import library holds wrong bytes for it.
inline constexpr IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What we answer for the window itself; whatever is left empty is the system's answer.
struct CAccessibleSelf {
    std::optional<std::wstring> name;
    std::optional<long> role;
    std::optional<long> state;
    std::optional<std::wstring> defaultAction;
};

// Fills in the answers for the window; false to leave every answer to the system. A plain
// function: it is asked on every read, for as long as a client holds the object, which may
// outlive whatever object made it, so it finds its state from the window.
using AccessibleSource = bool (*)(HWND hWnd, CAccessibleSelf& self);
// Does the window's default action; false leaves it to the system.
using AccessibleAction = bool (*)(HWND hWnd);

// The answer to WM_GETOBJECT for OBJID_CLIENT: the system's accessible object for hWnd, whose
// answers about the window itself come from `source` (and its default action from `action`,
// which may be null). 0 when the request is for another object or the object cannot be made
// (COM not initialised on this thread, no accessibility library): the caller then lets the
// default processing answer.
LRESULT AnswerGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam, AccessibleSource source, AccessibleAction action);

} // namespace tavoro
