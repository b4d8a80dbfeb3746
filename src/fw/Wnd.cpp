#include "fw/Wnd.h"

namespace tavoro {

namespace {

constexpr wchar_t kGenericClassName[] = L"Tavoro.Wnd";
// The window property that leads from a window to its object. A property rather than
// GWLP_USERDATA, which belongs to whoever made the window.
constexpr wchar_t kObjectProperty[] = L"Tavoro.CWnd";

// Registered on first use; a second registration attempt would only fail harmlessly.
bool RegisterGenericClass(WNDPROC proc) {
    static const bool registered = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.lpszClassName = kGenericClassName;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

CWnd::~CWnd() {
    if (m_hWnd == nullptr) {
        return;
    }
    if (m_bCreated) {
        ::DestroyWindow(m_hWnd);
    } else {
        UnsubclassWindow();
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    return hWnd == nullptr ? nullptr : static_cast<CWnd*>(GetPropW(hWnd, kObjectProperty));
}

bool CWnd::CreateEx(DWORD dwExStyle, const wchar_t* pszText, DWORD dwStyle, const RECT& rc, HWND hParent,
                    UINT_PTR nID) {
    if (m_hWnd != nullptr || !RegisterGenericClass(StaticWindowProc)) {
        return false;
    }
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(nID) : nullptr;
    HWND hWnd =
        CreateWindowExW(dwExStyle, kGenericClassName, pszText, dwStyle, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, hParent, hMenu, GetModuleHandleW(nullptr), this);
    if (hWnd == nullptr) {
        return false;
    }
    m_bCreated = true;
    return true;
}

bool CWnd::SubclassWindow(HWND hWnd) {
    if (m_hWnd != nullptr || !IsWindow(hWnd) || FromHandle(hWnd) != nullptr) {
        return false;
    }
    // Attach first: the procedure may run as soon as it is installed.
    Attach(hWnd, nullptr);
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWindowProc)));
    if (previous == nullptr) {
        Detach();
        return false;
    }
    m_pfnSuper = previous;
    return true;
}

HWND CWnd::UnsubclassWindow() {
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr || m_bCreated) {
        return nullptr;
    }
    if (GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&StaticWindowProc)) {
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    Detach();
    return hWnd;
}

void CWnd::DestroyWindow() {
    if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
    }
}

void CWnd::Attach(HWND hWnd, WNDPROC pfnSuper) {
    m_hWnd = hWnd;
    m_pfnSuper = pfnSuper;
    SetPropW(hWnd, kObjectProperty, this);
}

void CWnd::Detach() {
    if (m_hWnd != nullptr && FromHandle(m_hWnd) == this) {
        RemovePropW(m_hWnd, kObjectProperty);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    m_bCreated = false;
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = FromHandle(hWnd);
    if (pWnd == nullptr && msg == WM_NCCREATE) {
        // Only windows of the generic class reach here unattached; CreateEx passed `this`.
        pWnd = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (pWnd != nullptr) {
            pWnd->Attach(hWnd, &DefWindowProcW);
        }
    }
    if (pWnd == nullptr || pWnd->m_hWnd != hWnd) {
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    return pWnd->Dispatch(msg, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    const CMessage saved = m_current;
    m_current = {msg, wParam, lParam};
    if (msg == WM_NCDESTROY) {
        LRESULT result = Default();
        Detach();
        PostNcDestroy(); // may delete this object: nothing of it is touched afterwards
        return result;
    }
    LRESULT result = WindowProc(msg, wParam, lParam);
    m_current = saved;
    return result;
}

LRESULT CWnd::Default() {
    if (m_pfnSuper != nullptr) {
        return CallWindowProcW(m_pfnSuper, m_hWnd, m_current.msg, m_current.wParam, m_current.lParam);
    }
    return DefWindowProcW(m_hWnd, m_current.msg, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCPAINT:
        OnNcPaint(reinterpret_cast<HRGN>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam) ? 0 : Default();
    default:
        return Default();
    }
}

int CWnd::OnCreate(CREATESTRUCTW*) {
    return static_cast<int>(Default());
}

void CWnd::OnDestroy() {
    Default();
}

void CWnd::OnNcPaint(HRGN) {
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

void CWnd::CenterWindow(HWND hAlternateOwner) const {
    RECT rcWindow;
    if (!GetWindowRect(m_hWnd, &rcWindow)) {
        return;
    }
    HWND hOwner = hAlternateOwner != nullptr ? hAlternateOwner : GetWindow(m_hWnd, GW_OWNER);
    const bool useOwner = hOwner != nullptr && ::IsWindowVisible(hOwner) && !IsIconic(hOwner);

    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromWindow(useOwner ? hOwner : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        return;
    }
    const RECT work = mi.rcWork;
    RECT center = work;
    if (useOwner) {
        GetWindowRect(hOwner, &center);
    }
    const int cx = rcWindow.right - rcWindow.left;
    const int cy = rcWindow.bottom - rcWindow.top;
    int x = center.left + ((center.right - center.left) - cx) / 2;
    int y = center.top + ((center.bottom - center.top) - cy) / 2;
    // Keep it on the work area; a window larger than the area keeps its top-left corner visible.
    if (x + cx > work.right) {
        x = work.right - cx;
    }
    if (y + cy > work.bottom) {
        y = work.bottom - cy;
    }
    if (x < work.left) {
        x = work.left;
    }
    if (y < work.top) {
        y = work.top;
    }
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace tavoro
