// Dialog template 102 names its browser control by the control's class id. Until the browser
// host registers that class, a plain window of the same class name stands in its place, so
// the dialog can be created from the template as it is.
#pragma once

#include <windows.h>

namespace tavoro {

inline constexpr wchar_t kBrowserControlClass[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

bool RegisterBrowserPlaceholder(HINSTANCE hInstance);

} // namespace tavoro
