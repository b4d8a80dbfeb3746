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

InstanceSemaphore CreateInstanceSemaphore(const std::wstring& instanceName, CHandle& handle, DWORD& error) {
    handle.Reset();
    SetLastError(ERROR_SUCCESS);
    CHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, instanceName.c_str()));
    error = GetLastError();
    if (!semaphore) {
        // An elevated instance's semaphore, or another user's in this session, refuses a
        // standard process: an instance runs all the same.
        return error == ERROR_ACCESS_DENIED ? InstanceSemaphore::accessDenied : InstanceSemaphore::failed;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        return InstanceSemaphore::alreadyExists; // let go now: it goes with the instance that made it
    }
    error = ERROR_SUCCESS;
    handle = std::move(semaphore);
    return InstanceSemaphore::created;
}

bool InstanceSemaphoreExists(const std::wstring& instanceName) {
    CHandle semaphore(OpenSemaphoreW(SYNCHRONIZE, FALSE, instanceName.c_str()));
    return semaphore || GetLastError() == ERROR_ACCESS_DENIED;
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

HWND WaitForInstanceWindow(const std::wstring& instanceName, unsigned timeoutMs, unsigned pollMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (HWND hWnd = FindInstanceWindow(instanceName)) {
            return hWnd;
        }
        // A first instance that ended before it marked a window leaves nothing to wait for.
        if (GetTickCount64() - start >= timeoutMs || !InstanceSemaphoreExists(instanceName)) {
            return nullptr;
        }
        Sleep(pollMs);
    }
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
