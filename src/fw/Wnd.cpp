#include "fw/Wnd.h"

#include <cstdio>
#include <cwchar>
#include <exception>
#include <unordered_map>
#include <utility>

#include "fw/CreationCatcher.h"

namespace tavoro {

namespace {

constexpr wchar_t kGenericClassName[] = L"Tavoro.Wnd";

// The window-extra slot of our own classes: the object that the class procedure serves.
constexpr int kObjectSlot = 0;
// The slot's value once its object has let go: the window never gets a second object.
constexpr LONG_PTR kObjectGone = 1;

// The object a CreateEx of the generic class is creating on this thread.
thread_local CWnd* t_pCreatingWnd = nullptr;
thread_local CCreationCatcher* t_pCatcher = nullptr;
// The message this thread is handling, innermost first; see CWnd::GetCurrentMessage.
thread_local MSG t_currentMessage{};

bool IsDialogClass(HWND hWnd) {
    wchar_t name[16] = {};
    return GetClassNameW(hWnd, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0;
}

} // namespace

void LogUnhandledException(const char* pszWhere) noexcept {
    char text[512];
    std::snprintf(text, sizeof(text), "Tavoro: %s: unknown exception\n", pszWhere);
    try {
        if (std::exception_ptr e = std::current_exception()) {
            std::rethrow_exception(e);
        }
    } catch (const std::exception& e) {
        std::snprintf(text, sizeof(text), "Tavoro: %s: %s\n", pszWhere, e.what());
    } catch (...) {
        std::snprintf(text, sizeof(text), "Tavoro: %s: unknown exception\n", pszWhere);
    }
    OutputDebugStringA(text);
}

const MSG& CWnd::GetCurrentMessage() {
    return t_currentMessage;
}

CWnd::CCurrentMessageScope::CCurrentMessageScope(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    : m_saved(t_currentMessage) {
    t_currentMessage.hwnd = hWnd;
    t_currentMessage.message = msg;
    t_currentMessage.wParam = wParam;
    t_currentMessage.lParam = lParam;
}

CWnd::CCurrentMessageScope::~CCurrentMessageScope() {
    t_currentMessage = m_saved;
}

// ---- creation catcher ---------------------------------------------------------------------

CCreationCatcher::CCreationCatcher(CWnd* pWnd, bool bDialogOnly)
    : m_pWnd(pWnd), m_bDialogOnly(bDialogOnly), m_pOuter(t_pCatcher) {
    t_pCatcher = this;
    m_hook.Reset(SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId()));
}

CCreationCatcher::~CCreationCatcher() {
    m_hook.Reset();
    t_pCatcher = m_pOuter;
}

LRESULT CALLBACK CCreationCatcher::Hook(int nCode, WPARAM wParam, LPARAM lParam) {
    CCreationCatcher* c = t_pCatcher;
    if (nCode == HCBT_CREATEWND && c != nullptr && c->m_hook) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        // The system may make a thread's input-method window first; it is never ours.
        const bool ime = (GetClassLongPtrW(hWnd, GCL_STYLE) & CS_IME) != 0;
        if (!ime && (!c->m_bDialogOnly || IsDialogClass(hWnd))) {
            c->m_hook.Reset();
            try {
                c->m_bCaught = c->m_pWnd->SubclassWindow(hWnd);
            } catch (...) {
                LogUnhandledException("window creation");
            }
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// ---- the per-window record ---------------------------------------------------------------

// What the framework keeps for one window, in the table below: the objects that took it over
// by subclassing (newest first, linked through m_pNextOnWindow), the object its class made,
// and the procedure that was there before our shared procedure went in. The previous
// procedure is kept by window, not by object, so objects can let go in any order, and our
// procedure stays as a pass-through for as long as someone else's sits on top of it.
struct CWindowHooks {
    WNDPROC pfnPrevious = nullptr; // set while our shared procedure is installed
    CWnd* pSubclassHead = nullptr;
    CWnd* pClassObject = nullptr;

    // The records of this process's windows, whichever thread runs them. A table of our own
    // rather than a window property: every message looks its window up, often several times,
    // and a property is a round trip to the window server under Wine (tens of microseconds,
    // most of what start-up spent in this layer); GWLP_USERDATA belongs to whoever made the
    // window.
    class CTable {
      public:
        CWindowHooks* Find(HWND hWnd) {
            AcquireSRWLockShared(&m_lock);
            const auto it = m_map.find(hWnd);
            CWindowHooks* p = it == m_map.end() ? nullptr : it->second;
            ReleaseSRWLockShared(&m_lock);
            return p;
        }
        // False when the table could not grow.
        bool Set(HWND hWnd, CWindowHooks* p) noexcept {
            AcquireSRWLockExclusive(&m_lock);
            bool stored = true;
            try {
                m_map[hWnd] = p;
            } catch (...) {
                stored = false;
            }
            ReleaseSRWLockExclusive(&m_lock);
            return stored;
        }
        void Erase(HWND hWnd, const CWindowHooks* p) {
            AcquireSRWLockExclusive(&m_lock);
            if (const auto it = m_map.find(hWnd); it != m_map.end() && it->second == p) {
                m_map.erase(it);
            }
            ReleaseSRWLockExclusive(&m_lock);
        }

      private:
        SRWLOCK m_lock = SRWLOCK_INIT;
        std::unordered_map<HWND, CWindowHooks*> m_map;
    };
    // Never destroyed: an object with static storage may let go of its window after the
    // program's other statics are gone.
    static CTable& Table() {
        static CTable* const table = new CTable;
        return *table;
    }

    // A window that is gone has no record, as a property would have gone with it: a record
    // left behind (its last message never reached us) is dropped rather than handed to a
    // later window. The check costs nothing for a live window of this process.
    static CWindowHooks* Of(HWND hWnd) {
        CWindowHooks* p = Table().Find(hWnd);
        if (p != nullptr && !IsWindow(hWnd)) {
            Table().Erase(hWnd, p);
            return nullptr;
        }
        return p;
    }
    static CWindowHooks* Make(HWND hWnd) {
        CWindowHooks* p = Of(hWnd);
        if (p == nullptr) {
            p = new CWindowHooks;
            if (!Table().Set(hWnd, p)) {
                delete p;
                return nullptr;
            }
        }
        return p;
    }
    // Takes our procedure out when it is the window's current one and serves no object, and
    // forgets the record once nothing needs it.
    static void Tidy(HWND hWnd, bool bWindowGone = false) {
        // Looked up without the liveness check: the window may be on its way out.
        CWindowHooks* p = Table().Find(hWnd);
        if (p == nullptr || p->pSubclassHead != nullptr) {
            return;
        }
        if (p->pfnPrevious != nullptr &&
            GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)) {
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p->pfnPrevious));
            p->pfnPrevious = nullptr;
        }
        if ((p->pfnPrevious == nullptr || bWindowGone) && p->pClassObject == nullptr) {
            Table().Erase(hWnd, p);
            delete p;
        }
    }
};

// ---- attaching ----------------------------------------------------------------------------

CWnd::~CWnd() {
    if (m_hWnd == nullptr) {
        return;
    }
    HWND hWnd = m_hWnd;
    const bool destroy = m_bCreated;
    Detach();
    if (destroy) {
        ::DestroyWindow(hWnd);
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    const CWindowHooks* p = hWnd == nullptr ? nullptr : CWindowHooks::Of(hWnd);
    if (p == nullptr) {
        return nullptr;
    }
    return p->pSubclassHead != nullptr ? p->pSubclassHead : p->pClassObject;
}

bool CWnd::RegisterObjectClassImpl(const wchar_t* pszClassName, UINT nStyle, HBRUSH hbrBackground,
                                   WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = nStyle;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = pszClassName;
    if (RegisterClassExW(&wc) != 0) {
        return true;
    }
    // Registered before: fine when it is ours, a failure when the name belongs to another
    // procedure (its windows would never get their objects).
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
           GetClassInfoExW(wc.hInstance, pszClassName, &existing) && existing.lpfnWndProc == proc;
}

bool CWnd::CreateEx(DWORD dwExStyle, const wchar_t* pszText, DWORD dwStyle, const RECT& rc, HWND hParent,
                    UINT_PTR nID) {
    static const bool registered =
        RegisterObjectClassImpl(kGenericClassName, CS_DBLCLKS, nullptr, &GenericWindowProc);
    if (m_hWnd != nullptr || !registered) {
        return false;
    }
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(nID) : nullptr;
    CWnd* const pOuter = std::exchange(t_pCreatingWnd, this);
    HWND hWnd =
        CreateWindowExW(dwExStyle, kGenericClassName, pszText, dwStyle, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, hParent, hMenu, GetModuleHandleW(nullptr), nullptr);
    t_pCreatingWnd = pOuter;
    if (hWnd == nullptr || m_hWnd != hWnd) {
        return false;
    }
    m_bCreated = true;
    return true;
}

bool CWnd::CreateEx(DWORD dwExStyle, const wchar_t* pszClass, const wchar_t* pszText, DWORD dwStyle,
                    const RECT& rc, HWND hParent, UINT_PTR nID) {
    if (m_hWnd != nullptr) {
        return false;
    }
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(nID) : nullptr;
    HWND hWnd = nullptr;
    {
        CCreationCatcher catcher(this, false);
        hWnd = CreateWindowExW(dwExStyle, pszClass, pszText, dwStyle, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, hParent, hMenu, GetModuleHandleW(nullptr), nullptr);
    }
    if (hWnd == nullptr) {
        return false;
    }
    // Should the hook have missed it, take the window over late rather than not at all.
    if (m_hWnd != hWnd && !SubclassWindow(hWnd)) {
        ::DestroyWindow(hWnd);
        return false;
    }
    m_bCreated = true;
    return true;
}

bool CWnd::SubclassWindow(HWND hWnd) {
    if (m_hWnd != nullptr || !IsWindow(hWnd)) {
        return false;
    }
    CWindowHooks* hooks = CWindowHooks::Make(hWnd);
    if (hooks == nullptr) {
        return false;
    }
    m_hWnd = hWnd;
    m_route = Route::subclass;
    m_pNextOnWindow = hooks->pSubclassHead;
    hooks->pSubclassHead = this;
    if (hooks->pfnPrevious == nullptr) {
        // Linked first: our procedure may run as soon as it is installed.
        auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
        if (previous == nullptr) {
            Detach();
            return false;
        }
        hooks->pfnPrevious = previous;
    }
    try {
        PreSubclassWindow();
    } catch (...) {
        Detach();
        throw;
    }
    return true;
}

bool CWnd::SubclassDlgItem(UINT nID, HWND hParent) {
    HWND hItem = GetDlgItem(hParent, int(nID));
    return hItem != nullptr && SubclassWindow(hItem);
}

HWND CWnd::UnsubclassWindow() {
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr || m_route != Route::subclass) {
        return nullptr;
    }
    Detach();
    return hWnd;
}

void CWnd::DestroyWindow() {
    if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
    }
}

void CWnd::AttachToClassWindow(HWND hWnd) {
    CWindowHooks* hooks = CWindowHooks::Make(hWnd);
    m_hWnd = hWnd;
    m_route = Route::classProc;
    SetWindowLongPtrW(hWnd, kObjectSlot, reinterpret_cast<LONG_PTR>(this));
    if (hooks != nullptr) {
        hooks->pClassObject = this;
    }
}

void CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr) {
        return;
    }
    if (CWindowHooks* hooks = CWindowHooks::Of(hWnd)) {
        if (m_route == Route::subclass) {
            if (hooks->pSubclassHead == this) {
                hooks->pSubclassHead = m_pNextOnWindow;
            } else {
                for (CWnd* p = hooks->pSubclassHead; p != nullptr; p = p->m_pNextOnWindow) {
                    if (p->m_pNextOnWindow == this) {
                        p->m_pNextOnWindow = m_pNextOnWindow;
                        break;
                    }
                }
            }
        } else if (hooks->pClassObject == this) {
            hooks->pClassObject = nullptr;
        }
    }
    if (m_route == Route::classProc && IsWindow(hWnd)) {
        SetWindowLongPtrW(hWnd, kObjectSlot, kObjectGone);
    }
    m_hWnd = nullptr;
    m_route = Route::none;
    m_bCreated = false;
    m_pNextOnWindow = nullptr;
    CWindowHooks::Tidy(hWnd);
}

// ---- dispatching --------------------------------------------------------------------------

LRESULT CWnd::ClassWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              FactoryProc factory) noexcept {
    const LONG_PTR slot = GetWindowLongPtrW(hWnd, kObjectSlot);
    CWnd* pWnd = slot == kObjectGone ? nullptr : reinterpret_cast<CWnd*>(slot);
    try {
        if (slot == 0) {
            if (factory == nullptr) {
                pWnd = std::exchange(t_pCreatingWnd, nullptr);
            } else {
                pWnd = factory();
                pWnd->m_bAutoDelete = true;
            }
            if (pWnd != nullptr) {
                pWnd->AttachToClassWindow(hWnd);
            } else {
                SetWindowLongPtrW(hWnd, kObjectSlot, kObjectGone);
            }
        }
        if (pWnd == nullptr) {
            return DefWindowProcW(hWnd, msg, wParam, lParam);
        }
        // With our subclass procedure on top, the notification was reflected there already.
        const CWindowHooks* hooks = CWindowHooks::Of(hWnd);
        LRESULT result = 0;
        if ((hooks == nullptr || hooks->pfnPrevious == nullptr) &&
            ReflectToChild(hWnd, msg, wParam, lParam, &result)) {
            return result;
        }
        return pWnd->Handle(hWnd, msg, wParam, lParam);
    } catch (...) {
        LogUnhandledException("window procedure");
        if (GetWindowLongPtrW(hWnd, kObjectSlot) == 0) {
            SetWindowLongPtrW(hWnd, kObjectSlot, kObjectGone); // the object could not be made
        }
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK CWnd::GenericWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ClassWindowProc(hWnd, msg, wParam, lParam, nullptr);
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowHooks* hooks = CWindowHooks::Of(hWnd);
    if (hooks == nullptr || hooks->pfnPrevious == nullptr) {
        return DefWindowProcW(hWnd, msg, wParam, lParam); // cannot happen: we are installed
    }
    const WNDPROC pfnPrevious = hooks->pfnPrevious;
    if (msg == WM_NCDESTROY &&
        GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)) {
        // The window's own procedure sees its end as the window's procedure again; the objects
        // still get the message on the way down and let go after it.
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnPrevious));
    }
    LRESULT result = 0;
    try {
        if (ReflectToChild(hWnd, msg, wParam, lParam, &result)) {
            return result;
        }
        hooks = CWindowHooks::Of(hWnd);
        if (hooks != nullptr && hooks->pSubclassHead != nullptr) {
            result = hooks->pSubclassHead->Handle(hWnd, msg, wParam, lParam);
        } else {
            if (msg != WM_NCDESTROY) {
                // Left as a pass-through while someone else's procedure sat on top; back on top
                // now, it can go.
                CWindowHooks::Tidy(hWnd);
            }
            result = CallWindowProcW(pfnPrevious, hWnd, msg, wParam, lParam);
        }
    } catch (...) {
        // Handle() keeps its own exceptions; this is a reflected notification that threw.
        LogUnhandledException("window procedure");
        result = CallWindowProcW(pfnPrevious, hWnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        CWindowHooks::Tidy(hWnd, true);
    }
    return result;
}

LRESULT CWnd::Handle(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const CCurrentMessageScope scope(hWnd, msg, wParam, lParam);
    const CMessage saved = m_current;
    const CWindowHooks* hooks = CWindowHooks::Of(hWnd);
    m_current = {hWnd,  msg, wParam, lParam, m_pNextOnWindow, hooks != nullptr ? hooks->pfnPrevious : nullptr,
                 false, 0};
    ++m_nHandlerDepth;
    LRESULT result = 0;
    if (msg == WM_NCDESTROY) {
        result = CallDefault(m_current);
        m_current = saved;
        // An object made by a registered class is deleted here, or by the outermost of its
        // own handlers still running when its window went (a handler that closed it).
        const bool autoDelete = m_bAutoDelete && m_route == Route::classProc;
        const bool deleteAsked = m_bDeletePending;
        const int depth = --m_nHandlerDepth;
        Detach();
        // The window is gone; nothing that PostNcDestroy does may undo that.
        try {
            PostNcDestroy(); // may delete an object that is not deleted here: not touched after
        } catch (...) {
            LogUnhandledException("PostNcDestroy");
        }
        if (autoDelete) {
            if (depth == 0) {
                delete this;
            } else {
                m_bDeletePending = true;
            }
        } else if (deleteAsked && depth == 0) {
            delete this; // its owner went during this message (DeleteWhenIdle)
        }
        return result;
    }
    try {
        result = WindowProc(msg, wParam, lParam);
    } catch (...) {
        LogUnhandledException("window procedure");
        result = m_current.bDefaultDone ? m_current.defaultResult : Default();
    }
    m_current = saved;
    if (--m_nHandlerDepth == 0 && m_bDeletePending) {
        delete this;
    }
    return result;
}

LRESULT CWnd::CallDefault(const CMessage& m) {
    if (m_route == Route::subclass) {
        // The next object down the window's chain, or the procedure our chain replaced.
        if (m_pNextOnWindow != nullptr) {
            return m_pNextOnWindow->Handle(m.hWnd, m.msg, m.wParam, m.lParam);
        }
        if (const CWindowHooks* hooks = CWindowHooks::Of(m.hWnd);
            hooks != nullptr && hooks->pfnPrevious != nullptr) {
            return CallWindowProcW(hooks->pfnPrevious, m.hWnd, m.msg, m.wParam, m.lParam);
        }
    }
    return DefWindowProcW(m.hWnd, m.msg, m.wParam, m.lParam);
}

LRESULT CWnd::Default() {
    CMessage& m = m_current;
    if (m.hWnd == nullptr || !IsWindow(m.hWnd)) {
        return 0; // a handler destroyed its own window: there is no one to hand it to
    }
    LRESULT result = 0;
    if (m_hWnd == m.hWnd) {
        result = CallDefault(m);
    } else if (m.pNext != nullptr && IsAttached(m.hWnd, m.pNext)) {
        // The handler let go of the window: the message goes on where it would have gone.
        result = m.pNext->Handle(m.hWnd, m.msg, m.wParam, m.lParam);
    } else if (const CWindowHooks* hooks = CWindowHooks::Of(m.hWnd); hooks != nullptr && hooks->pfnPrevious) {
        result = CallWindowProcW(hooks->pfnPrevious, m.hWnd, m.msg, m.wParam, m.lParam);
    } else if (m.pfnPrevious != nullptr) {
        result = CallWindowProcW(m.pfnPrevious, m.hWnd, m.msg, m.wParam, m.lParam);
    } else {
        result = DefWindowProcW(m.hWnd, m.msg, m.wParam, m.lParam);
    }
    m.bDefaultDone = true;
    m.defaultResult = result;
    return result;
}

void CWnd::DeleteWhenIdle() {
    if (m_nHandlerDepth == 0) {
        delete this;
    } else {
        m_bDeletePending = true;
    }
}

LRESULT CWnd::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_current.hWnd != nullptr) {
        m_current.msg = msg;
        m_current.wParam = wParam;
        m_current.lParam = lParam;
    }
    return Default();
}

WNDPROC CWnd::ReplacedProcedureOf(HWND hWnd) {
    const CWindowHooks* hooks = hWnd == nullptr ? nullptr : CWindowHooks::Of(hWnd);
    return hooks != nullptr ? hooks->pfnPrevious : nullptr;
}

CWnd::CObjectList CWnd::ObjectsOf(HWND hWnd) {
    CObjectList list;
    if (const CWindowHooks* hooks = hWnd == nullptr ? nullptr : CWindowHooks::Of(hWnd)) {
        for (CWnd* p = hooks->pSubclassHead; p != nullptr && list.count < 8; p = p->m_pNextOnWindow) {
            list.items[list.count++] = p;
        }
        if (hooks->pClassObject != nullptr && list.count < 8) {
            list.items[list.count++] = hooks->pClassObject;
        }
    }
    return list;
}

bool CWnd::IsAttached(HWND hWnd, const CWnd* pWnd) {
    for (CWnd* p : ObjectsOf(hWnd)) {
        if (p == pWnd) {
            return true;
        }
    }
    return false;
}

bool CWnd::ReflectToChild(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    HWND hChild = nullptr;
    switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        hChild = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        if (lParam != 0) {
            hChild = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        }
        break;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis != nullptr && dis->CtlType != ODT_MENU) {
            hChild = dis->hwndItem;
        }
        break;
    }
    case WM_DELETEITEM:
        if (lParam != 0) {
            hChild = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
        }
        break;
    case WM_COMPAREITEM:
        if (lParam != 0) {
            hChild = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem;
        }
        break;
    default:
        return false;
    }
    // WM_MEASUREITEM comes before its control can be named by handle; it is not reflected.
    if (hChild == nullptr || hChild == hWnd) {
        return false;
    }
    // Every object on the control is asked, newest first: the one that draws the control need
    // not be the newest. Each is checked again before it is asked, in case an earlier one
    // took another off the window.
    for (CWnd* p : ObjectsOf(hChild)) {
        if (IsAttached(hChild, p) && p->OnChildNotify(msg, wParam, lParam, pResult)) {
            return true;
        }
    }
    return false;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

bool CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr && IsWindow(hWnd);) {
        for (CWnd* p : ObjectsOf(hWnd)) {
            // One object may take another (or the window) away while it looks.
            if (IsAttached(hWnd, p) && p->PreTranslateMessage(pMsg)) {
                return true;
            }
        }
        if (hWnd == hWndStop || !IsWindow(hWnd) || (GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD) == 0) {
            break;
        }
        hWnd = GetParent(hWnd);
    }
    return false;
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
