#include "tray/SubclassWnd.h"

namespace tavoro {

namespace {

bool IsOwnWindow(HWND hWnd) {
    DWORD pid = 0;
    return hWnd != nullptr && GetWindowThreadProcessId(hWnd, &pid) != 0 && pid == GetCurrentProcessId();
}

} // namespace

CSubclassWnd::~CSubclassWnd() {
    HookWindow(nullptr);
}

BOOL CSubclassWnd::HookWindow(HWND hWnd) {
    CSubclassWndMap& map = CSubclassWndMap::GetHookMap();
    if (hWnd == nullptr) {
        if (m_hWnd != nullptr) {
            map.Remove(this);
        }
        m_pOldWndProc = nullptr;
        m_hWnd = nullptr;
        return TRUE;
    }
    // Another process's window cannot take our procedure; nothing is changed.
    if (!IsOwnWindow(hWnd)) {
        return FALSE;
    }
    CSubclassWnd* const pNext = map.Lookup(hWnd);
    WNDPROC pfnBefore = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    if (pfnBefore == HookWndProc) {
        pfnBefore = CWnd::ReplacedProcedureOf(hWnd);
    }
    if (!m_link.SubclassWindow(hWnd)) {
        return FALSE;
    }
    m_pNext = pNext;
    map.SetAt(hWnd, this);
    m_pOldWndProc = pNext != nullptr ? pNext->m_pOldWndProc : pfnBefore;
    m_hWnd = hWnd;
    return TRUE;
}

LRESULT CSubclassWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Down the framework's chain: an older hook's WindowProc, a window object's handlers, or
    // the window's own procedure, whichever took the window over before this hook.
    return m_link.PassOn(msg, wParam, lParam);
}

LRESULT CSubclassWnd::Default() {
    return m_link.PassOn();
}

void CSubclassWnd::ForgetWindow() {
    CSubclassWndMap::GetHookMap().Unlink(this);
    m_hWnd = nullptr;
    m_pOldWndProc = nullptr;
}

LRESULT CSubclassWnd::CLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_owner.WindowProc(msg, wParam, lParam);
}

void CSubclassWnd::CLink::PostNcDestroy() {
    // The framework has taken this link off the window; no hook sees WM_NCDESTROY.
    m_owner.ForgetWindow();
}

CSubclassWndMap& CSubclassWndMap::GetHookMap() {
    // Never destroyed: a hook object that lives until the process ends may still detach.
    static CSubclassWndMap* const s_pMap = new CSubclassWndMap;
    return *s_pMap;
}

CSubclassWnd* CSubclassWndMap::Lookup(HWND hWnd) const {
    const auto it = m_map.find(hWnd);
    return it != m_map.end() ? it->second : nullptr;
}

void CSubclassWndMap::Unlink(CSubclassWnd* pHook) {
    const HWND hWnd = pHook->m_hWnd;
    CSubclassWnd* pHead = Lookup(hWnd);
    if (pHead == nullptr) {
        return;
    }
    if (pHead == pHook) {
        if (pHook->m_pNext != nullptr) {
            SetAt(hWnd, pHook->m_pNext);
        } else {
            RemoveKey(hWnd);
        }
        return;
    }
    for (CSubclassWnd* p = pHead; p->m_pNext != nullptr; p = p->m_pNext) {
        if (p->m_pNext == pHook) {
            p->m_pNext = pHook->m_pNext;
            return;
        }
    }
}

void CSubclassWndMap::Remove(CSubclassWnd* pHook) {
    Unlink(pHook);
    // The framework's chain decides what the window's procedure becomes: the previous one
    // when nothing else is on the window, else ours stays as a pass-through until it can go.
    pHook->m_link.UnsubclassWindow();
}

} // namespace tavoro
