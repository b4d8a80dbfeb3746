#include "platform/SingleInstance.h"

#include <shlwapi.h>

#include "platform/ModulePath.h"

namespace tavoro {

std::wstring InstanceNameOf(const std::wstring& modulePath) {
    std::wstring path = modulePath;
    *PathFindExtensionW(path.data()) = L'\0';
    return std::wstring(PathFindFileNameW(path.c_str()));
}

std::wstring GetInstanceName() {
    return InstanceNameOf(GetModuleFileNameString());
}

HWND FindInstanceWindow(const std::wstring& instanceName) {
    if (instanceName.empty()) {
        return nullptr;
    }
    for (HWND hWnd = GetWindow(GetDesktopWindow(), GW_CHILD); IsWindow(hWnd);
         hWnd = GetWindow(hWnd, GW_HWNDNEXT)) {
        if (GetPropW(hWnd, instanceName.c_str()) != nullptr) {
            return hWnd;
        }
    }
    return nullptr;
}

void ActivateInstanceWindow(HWND hWnd) {
    // Asked before the window is activated: activating it makes it its own last active popup.
    HWND hPopup = GetLastActivePopup(hWnd);
    if (IsIconic(hWnd)) {
        ShowWindow(hWnd, SW_RESTORE);
    }
    ShowWindow(hWnd, SW_SHOW);
    SetForegroundWindow(hWnd);
    if (hPopup != nullptr && hPopup != hWnd && IsWindow(hPopup)) {
        SetForegroundWindow(hPopup);
    }
}

} // namespace tavoro
