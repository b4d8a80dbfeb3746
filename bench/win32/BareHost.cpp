// The baseline for start-up time and memory: a plain top-level window that creates the
// WebBrowser control, activates it in place over its client area and opens "about:blank".
// Nothing else: no skin, no shape, no tray icon, no single-instance check, no framework. It
// is as small a host of the control as a Windows program can be, so what Tavoro costs on top
// of the control shows against it. A command line WIDTHxHEIGHT gives its client area another
// size: the bench passes Tavoro's size at a high DPI, so that both fill as many pixels (a
// DPI-unaware program keeps its 96-DPI size under Wine, stretched by nothing).
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <cwchar>

#include "BareBrowserSite.h"

namespace {

// Tavoro's default skin opens its window at this size; the baseline shows the same area.
constexpr int kWidth = 1000;
constexpr int kHeight = 680;

// {8856F961-340A-11D0-A96B-00C04FD705A2}
constexpr CLSID kClsidWebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
constexpr IID kIidWebBrowser2 = {
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};

tavoro::test::CBareBrowserSite g_site;
IOleObject* g_pControl = nullptr;

void FitControl(HWND hWnd) {
    IOleInPlaceObject* pInPlace = nullptr;
    if (g_pControl != nullptr &&
        SUCCEEDED(g_pControl->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pInPlace)))) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        pInPlace->SetObjectRects(&rc, &rc);
        pInPlace->Release();
    }
}

void CreateControl(HWND hWnd) {
    g_site.m_hWnd = hWnd;
    if (FAILED(CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&g_pControl)))) {
        return;
    }
    g_pControl->SetClientSite(&g_site);
    IPersistStreamInit* pInit = nullptr;
    if (SUCCEEDED(g_pControl->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pInit)))) {
        pInit->InitNew();
        pInit->Release();
    }
    RECT rc;
    GetClientRect(hWnd, &rc);
    g_pControl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &g_site, 0, hWnd, &rc);
    IWebBrowser2* pBrowser = nullptr;
    if (SUCCEEDED(g_pControl->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&pBrowser)))) {
        BSTR url = SysAllocString(L"about:blank");
        pBrowser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
        SysFreeString(url);
        pBrowser->Release();
    }
}

void DestroyControl() {
    if (g_pControl == nullptr) {
        return;
    }
    IOleInPlaceObject* pInPlace = nullptr;
    if (SUCCEEDED(g_pControl->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pInPlace)))) {
        pInPlace->InPlaceDeactivate();
        pInPlace->Release();
    }
    g_pControl->Close(OLECLOSE_NOSAVE);
    g_pControl->SetClientSite(nullptr);
    g_pControl->Release();
    g_pControl = nullptr;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        CreateControl(hWnd);
        return 0;
    case WM_SIZE:
        FitControl(hWnd);
        return 0;
    case WM_DESTROY:
        DestroyControl();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR pszCmdLine, int nCmdShow) {
    if (FAILED(OleInitialize(nullptr))) {
        return 1;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TavoroBareHost";
    RegisterClassExW(&wc);
    int width = kWidth, height = kHeight;
    if (pszCmdLine != nullptr && swscanf(pszCmdLine, L"%dx%d", &width, &height) != 2) {
        width = kWidth;
        height = kHeight;
    }
    RECT rc{0, 0, width, height};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hWnd = CreateWindowExW(0, wc.lpszClassName, L"Bare host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, rc.right - rc.left, rc.bottom - rc.top, nullptr,
                                nullptr, hInstance, nullptr);
    if (hWnd == nullptr) {
        OleUninitialize();
        return 1;
    }
    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    OleUninitialize();
    return 0;
}
