#include "tray/SubclassWnd.h"

namespace tavoro {

namespace {

bool IsOwnWindow(HWND hWnd) {
    DWORD pid = 0;
    return hWnd != nullptr && GetWindowThreadProcessId(hWnd, &pid) != 0 && pid == GetCurrentProcessId();
}

} // namespace

CSubclassWnd::CSubclassWnd() : m_pLink(new CLink(this)) {}

CSubclassWnd::~CSubclassWnd() {
    HookWindow(nullptr);
    m_pLink->Orphan();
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
    if (!m_pLink->SubclassWindow(hWnd)) {
        return FALSE;
    }
    m_pNext = pNext;
    map.SetAt(hWnd, this);
    m_pOldWndProc = pNext != nullptr ? pNext->m_pOldWndProc : pfnBefore;
    m_hWnd = hWnd;
    return TRUE;
}

LRESULT CSubclassWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_pLink->InDispatch()) {
        // Down the framework's chain: an older hook's WindowProc, a window object's handlers,
        // or the window's own procedure, whichever took the window over before this hook.
        return m_pLink->PassOn(msg, wParam, lParam);
    }
    // Called outside any message of the window: along the hooks, then to the old procedure.
    if (m_pNext != nullptr) {
        return m_pNext->WindowProc(msg, wParam, lParam);
    }
    return m_hWnd != nullptr && m_pOldWndProc != nullptr ? CallWindowProcW(m_pOldWndProc, m_hWnd, msg, wParam, lParam)
                                                         : 0;
}

LRESULT CSubclassWnd::Default() {
    return m_pLink->PassOn();
}

void CSubclassWnd::ForgetWindow() {
    CSubclassWndMap::GetHookMap().Unlink(this);
    m_hWnd = nullptr;
    m_pOldWndProc = nullptr;
}

void CSubclassWnd::CLink::Orphan() {
    m_pOwner = nullptr;
    UnsubclassWindow();
    DeleteWhenIdle();
}

LRESULT CSubclassWnd::CLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_pOwner != nullptr ? m_pOwner->WindowProc(msg, wParam, lParam) : CWnd::Default();
}

void CSubclassWnd::CLink::PostNcDestroy() {
    // The framework has taken this link off the window; no hook sees WM_NCDESTROY.
    if (m_pOwner != nullptr) {
        m_pOwner->ForgetWindow();
    }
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
    pHook->m_pLink->UnsubclassWindow();
}

} // namespace tavoro
