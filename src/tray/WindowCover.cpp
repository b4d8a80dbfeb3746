#include "tray/WindowCover.h"

#include <dwmapi.h>

#include <string>

#include "core/MainPanelRules.h"

namespace tavoro {

namespace {

bool IsCloaked(HWND hWnd) {
    DWORD cloaked = 0;
    // Fails before Windows 8 and where the desktop manager does not answer: not cloaked.
    return SUCCEEDED(DwmGetWindowAttribute(hWnd, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

} // namespace

bool IsCoveredByAnotherProgram(HWND hWnd) {
    RECT rcOwn{};
    if (!IsWindow(hWnd) || !GetWindowRect(hWnd, &rcOwn)) {
        return false;
    }
    DWORD ownPid = 0;
    GetWindowThreadProcessId(hWnd, &ownPid);
    const HWND hTaskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    // GW_HWNDPREV walks up the Z order from the window to the topmost one. The order may change
    // during the walk; a bound keeps a walk that goes round in circles from never ending.
    int nLeft = 100000;
    for (HWND h = GetWindow(hWnd, GW_HWNDPREV); h != nullptr && nLeft-- > 0; h = GetWindow(h, GW_HWNDPREV)) {
        if (!IsWindowVisible(h)) {
            continue; // most windows above are hidden ones: spare the other questions
        }
        CWindowAbove above;
        above.bVisible = true;
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        above.bSameProcess = pid == ownPid;
        RECT rc{}, rcBoth{};
        above.bOverlaps = GetWindowRect(h, &rc) && IntersectRect(&rcBoth, &rc, &rcOwn);
        above.bMinimised = IsIconic(h) != FALSE;
        if (above.bSameProcess || !above.bOverlaps || above.bMinimised) {
            continue;
        }
        above.bCloaked = IsCloaked(h);
        wchar_t className[128]{};
        const int n = GetClassNameW(h, className, int(std::size(className)));
        const std::u16string name(reinterpret_cast<const char16_t*>(className), size_t(n > 0 ? n : 0));
        above.className = name;
        above.bOwnedByTaskbar = hTaskbar != nullptr && GetWindow(h, GW_OWNER) == hTaskbar;
        if (CoversMainWindow(above)) {
            return true;
        }
    }
    return false;
}

} // namespace tavoro
