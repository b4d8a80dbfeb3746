#include "platform/Dpi.h"

namespace tavoro {

namespace {

// Looks up a function of a system DLL the process has loaded already; null where the system
// lacks it.
template <class F> F SystemFunction(const wchar_t* pszModule, const char* pszName) {
    const HMODULE hModule = GetModuleHandleW(pszModule);
    return hModule != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)))
                              : nullptr;
}

using GetDpiForSystemFn = UINT(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using SetDialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
using LoadIconWithScaleDownFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

// DIALOG_DPI_CHANGE_BEHAVIORS: no resize, no relayout, no font update.
constexpr int kDdcDisableAll = 0x0001;

} // namespace

int SystemDpi() {
    static const GetDpiForSystemFn s_fn = SystemFunction<GetDpiForSystemFn>(L"user32.dll", "GetDpiForSystem");
    if (s_fn != nullptr) {
        if (const UINT dpi = s_fn(); dpi != 0) {
            return int(dpi);
        }
    }
    const HDC hdc = GetDC(nullptr);
    const int dpi = hdc != nullptr ? GetDeviceCaps(hdc, LOGPIXELSX) : 0;
    if (hdc != nullptr) {
        ReleaseDC(nullptr, hdc);
    }
    return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND hWnd) {
    static const GetDpiForWindowFn s_fn = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (s_fn != nullptr && hWnd != nullptr) {
        if (const UINT dpi = s_fn(hWnd); dpi != 0) {
            return int(dpi);
        }
    }
    return SystemDpi();
}

int SystemMetricForDpi(int nIndex, int dpi) {
    static const GetSystemMetricsForDpiFn s_fn =
        SystemFunction<GetSystemMetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
    if (s_fn != nullptr) {
        return s_fn(nIndex, UINT(dpi));
    }
    return MulDiv(GetSystemMetrics(nIndex), dpi, SystemDpi());
}

void KeepDialogFromScalingItself(HWND hDlg) {
    static const SetDialogDpiChangeBehaviorFn s_fn =
        SystemFunction<SetDialogDpiChangeBehaviorFn>(L"user32.dll", "SetDialogDpiChangeBehavior");
    if (s_fn != nullptr) {
        s_fn(hDlg, kDdcDisableAll, kDdcDisableAll);
    }
}

CIcon LoadIconAtSize(HINSTANCE hInstance, UINT id, int cx, int cy) {
    // The common controls of version 6, which the manifest asks for, have it.
    static const LoadIconWithScaleDownFn s_fn =
        SystemFunction<LoadIconWithScaleDownFn>(L"comctl32.dll", "LoadIconWithScaleDown");
    if (s_fn != nullptr) {
        HICON hIcon = nullptr;
        if (SUCCEEDED(s_fn(hInstance, MAKEINTRESOURCEW(id), cx, cy, &hIcon)) && hIcon != nullptr) {
            return CIcon(hIcon);
        }
    }
    return CIcon(static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0)));
}

} // namespace tavoro
