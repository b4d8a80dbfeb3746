#include "tray/SubclassWnd.h"

#include "fw/Wnd.h"

namespace tavoro {

namespace {

// One dispatch of HookWndProc on this thread, innermost first: where the chain ends when the
// hook handling it has let go of the window meanwhile, and whether the message got there.
struct CDispatch {
    HWND hWnd;
    UINT msg;
    WNDPROC pfnOld;
    bool bPassed;
    LRESULT result;
};
thread_local CDispatch* t_pDispatch = nullptr;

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
            m_pOldWndProc = nullptr;
        }
        m_hWnd = nullptr;
        return TRUE;
    }
    // Another process's window cannot take our procedure; nothing is changed.
    if (!IsOwnWindow(hWnd)) {
        return FALSE;
    }
    m_pNext = map.Lookup(hWnd);
    map.SetAt(hWnd, this);
    if (m_pNext == nullptr) {
        m_pOldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookWndProc)));
    } else {
        m_pOldWndProc = m_pNext->m_pOldWndProc;
    }
    m_hWnd = hWnd;
    return TRUE;
}

LRESULT CSubclassWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_pNext != nullptr) {
        return m_pNext->WindowProc(msg, wParam, lParam);
    }
    CDispatch* d = t_pDispatch;
    const bool ownDispatch = d != nullptr && (m_hWnd == nullptr || m_hWnd == d->hWnd) && d->msg == msg;
    // A hook that let go of its window during this message still hands it on where it was going.
    const HWND hWnd = m_hWnd != nullptr ? m_hWnd : (ownDispatch ? d->hWnd : nullptr);
    const WNDPROC pfnOld = m_pOldWndProc != nullptr ? m_pOldWndProc : (ownDispatch ? d->pfnOld : nullptr);
    LRESULT result = 0;
    // Once the window is gone (a hook destroyed it) there is no one to hand the message to.
    if (pfnOld != nullptr && IsWindow(hWnd)) {
        result = CallWindowProcW(pfnOld, hWnd, msg, wParam, lParam);
    }
    if (ownDispatch) {
        d->bPassed = true;
        d->result = result;
    }
    return result;
}

LRESULT CALLBACK CSubclassWnd::HookWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handlers of the window's own objects, and code they call, read the message from the
    // framework's record: it names this message while the hooks see it, and the outer one after.
    const CWnd::CCurrentMessageScope scope(hWnd, msg, wParam, lParam);
    CSubclassWndMap& map = CSubclassWndMap::GetHookMap();
    CSubclassWnd* pHead = map.Lookup(hWnd);
    if (pHead == nullptr) {
        return DefWindowProcW(hWnd, msg, wParam, lParam); // cannot happen: the map names every hooked window
    }
    const WNDPROC pfnOld = pHead->m_pOldWndProc;
    if (msg == WM_NCDESTROY) {
        // Every hook lets go, newest first; the last one puts the old procedure back, which then
        // sees the window's end. No hook sees this message.
        while (CSubclassWnd* p = map.Lookup(hWnd)) {
            p->HookWindow(nullptr);
        }
        return CallWindowProcW(pfnOld, hWnd, msg, wParam, lParam);
    }
    CDispatch dispatch{hWnd, msg, pfnOld, false, 0};
    CDispatch* const pOuter = t_pDispatch;
    t_pDispatch = &dispatch;
    LRESULT result = 0;
    try {
        result = pHead->WindowProc(msg, wParam, lParam);
    } catch (...) {
        LogUnhandledException("window hook");
        // The message still gets its ordinary processing, once.
        if (dispatch.bPassed) {
            result = dispatch.result;
        } else {
            result = IsWindow(hWnd) ? CallWindowProcW(pfnOld, hWnd, msg, wParam, lParam) : 0;
        }
    }
    t_pDispatch = pOuter;
    return result;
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

void CSubclassWndMap::Remove(CSubclassWnd* pHook) {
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
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pHook->m_pOldWndProc));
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

} // namespace tavoro
