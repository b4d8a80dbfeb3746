// A window object: owns a window it creates, or takes over the messages of one that exists.
#pragma once

#include <windows.h>

namespace tavoro {

class CWnd {
  public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Gives a window it did not create back to its own procedure. A window it created that still
    // exists is taken off this object first, then destroyed: by then the derived parts are gone,
    // so none of their handlers may run. Destroy windows while the whole object exists instead
    // (DestroyWindow, or hold the object as CAutoDestroyWnd<T>).
    virtual ~CWnd();

    HWND m_hWnd = nullptr;

    // The object most recently attached to the window, if any.
    static CWnd* FromHandle(HWND hWnd);
    // The newest object of type T on the window, looking past other objects on top of it.
    template <class T> static T* FromHandleOf(HWND hWnd) {
        for (CWnd* p : ObjectsOf(hWnd)) {
            if (T* t = dynamic_cast<T*>(p)) {
                return t;
            }
        }
        return nullptr;
    }

    // Creates a window of this program's generic class. The object is attached before the first
    // message, so every handler from then on runs.
    bool CreateEx(DWORD dwExStyle, const wchar_t* pszText, DWORD dwStyle, const RECT& rc, HWND hParent,
                  UINT_PTR nID = 0);
    // Creates a window of an existing class (a button, a control class) and takes it over from
    // its first message (WM_NCCREATE). The window is this object's to destroy.
    bool CreateEx(DWORD dwExStyle, const wchar_t* pszClass, const wchar_t* pszText, DWORD dwStyle,
                  const RECT& rc, HWND hParent, UINT_PTR nID = 0);

    // Routes an existing window's messages through this object; the window's own procedure
    // still does what the handlers leave to Default(). Undone when the window is destroyed.
    // Several objects may take over one window; each can let go in any order, and so can any
    // code that changed the window procedure on top of them.
    bool SubclassWindow(HWND hWnd);
    // The same for a control a dialog template made.
    bool SubclassDlgItem(UINT nID, HWND hParent);
    HWND UnsubclassWindow();
    void DestroyWindow();

    // Registers a window class whose every window gets a new T from its first message on (so a
    // dialog template can create it by class name); the object deletes itself once its window
    // is gone. Each window gets its own object. Registering twice is harmless; a name that
    // belongs to another window procedure is refused (false).
    template <class T>
    static bool RegisterObjectClass(const wchar_t* pszClassName, UINT nStyle = 0,
                                    HBRUSH hbrBackground = nullptr) {
        return RegisterObjectClassImpl(pszClassName, nStyle, hbrBackground, &ObjectClassProc<T>);
    }

    // The procedure of every window that window objects have taken over by subclassing: one
    // chain per window, newest object first (tray/SubclassWnd's hooks are links of it too).
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The procedure the window's chain hands messages on to at its end (the one our shared
    // procedure replaced); null when no window object has taken the window over.
    static WNDPROC ReplacedProcedureOf(HWND hWnd);

    // The message this thread is handling now: the innermost one handed to a window object or
    // to a hook on a window (all zero outside any). Code that hooks a window procedure from
    // outside the framework keeps it true with a CCurrentMessageScope around each dispatch.
    static const MSG& GetCurrentMessage();
    // Sets the record for one message and puts the previous record back, all of it, when it goes.
    class CCurrentMessageScope {
      public:
        CCurrentMessageScope(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
        ~CCurrentMessageScope();
        CCurrentMessageScope(const CCurrentMessageScope&) = delete;
        CCurrentMessageScope& operator=(const CCurrentMessageScope&) = delete;

      private:
        MSG m_saved;
    };

    // Looks at a message before it is dispatched; TRUE when it was handled here and must not be
    // dispatched. The modal loop asks the target window and each ancestor up to the dialog.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Asks the objects of pMsg->hwnd and of its parents, up to and including hWndStop, in that
    // order; TRUE as soon as one took the message.
    static bool WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, msg, wParam, lParam);
    }
    BOOL ShowWindow(int nCmdShow) const { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    // Centres on the owner, or on the work area of the window's monitor when there is no usable
    // owner (none, hidden or minimised); the window stays inside that work area.
    void CenterWindow(HWND hAlternateOwner = nullptr) const;

  protected:
    // The one dispatcher. Derived classes may override it to take messages no handler below
    // covers, calling the base for the rest.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Hands the message being handled to the window's previous procedure (or DefWindowProc).
    // Once the window is gone (a handler destroyed it) there is no one to hand it to: 0.
    LRESULT Default();
    // The same for a message its handler changed on the way: msg, wParam and lParam go on
    // instead of the message's own.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
    // Whether a message of this object is being handled (Default has one to hand on).
    bool IsHandlingMessage() const { return m_nHandlerDepth > 0; }
    // Deletes this heap object now, or once its outermost handler still running returns (an
    // owner that goes during one of its messages). Take it off its window first.
    void DeleteWhenIdle();

    // A notification this window's control sent its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
    // WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_CTLCOLOR..., WM_HSCROLL, WM_VSCROLL),
    // reflected to the control's object before the parent handles it. TRUE with *pResult
    // when the control took it and the parent must not see it.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Called once the object is attached to an existing window, before any message reaches it.
    virtual void PreSubclassWindow() {}

    virtual int OnCreate(CREATESTRUCTW* pcs);
    virtual void OnDestroy();
    virtual void OnNcPaint(HRGN hRgn);
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    // WM_COMMAND; returns TRUE when a handler took the command.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Called once the window is gone and the object detached. Objects of a registered object
    // class are deleted right after it, or when their outermost handler still running returns.
    virtual void PostNcDestroy() {}

  private:
    enum class Route { none, classProc, subclass };
    struct CMessage {
        HWND hWnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // Where the message went on when it arrived, for a handler that lets go of the window
        // before it calls Default().
        CWnd* pNext;
        WNDPROC pfnPrevious;
        // Set once the message has been handed on, so a handler that throws afterwards does
        // not get the default processing a second time.
        bool bDefaultDone;
        LRESULT defaultResult;
    };

    using FactoryProc = CWnd* (*)();
    template <class T>
    static LRESULT CALLBACK ObjectClassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return ClassWindowProc(hWnd, msg, wParam, lParam, [] { return static_cast<CWnd*>(new T); });
    }
    // Every object on the window, newest first, the one its class made last.
    struct CObjectList {
        CWnd* items[8];
        int count = 0;
        CWnd* const* begin() const { return items; }
        CWnd* const* end() const { return items + count; }
    };
    static CObjectList ObjectsOf(HWND hWnd);
    static bool IsAttached(HWND hWnd, const CWnd* pWnd);
    static bool RegisterObjectClassImpl(const wchar_t* pszClassName, UINT nStyle, HBRUSH hbrBackground,
                                        WNDPROC proc);
    static LRESULT ClassWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   FactoryProc factory) noexcept;
    static LRESULT CALLBACK GenericWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    friend class CCreationCatcher;

    void AttachToClassWindow(HWND hWnd);
    friend struct CWindowHooks;
    void Detach();
    // Lets this object handle a message; the next object down gets what it hands on.
    LRESULT Handle(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT CallDefault(const CMessage& m);
    // Hands a control's notification to the control's objects, newest first; TRUE when one
    // took it.
    static bool ReflectToChild(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    CMessage m_current{};
    Route m_route = Route::none;
    bool m_bCreated = false;       // this object made the window and must destroy it
    bool m_bAutoDelete = false;    // made by a registered object class: deleted after PostNcDestroy
    int m_nHandlerDepth = 0;       // messages of this object being handled, nested
    bool m_bDeletePending = false; // its window went while an outer handler still ran
    // The object that took the window over before this one: what Default() hands on to.
    CWnd* m_pNextOnWindow = nullptr;
};

// Holds a window object whose window is destroyed in the most derived destructor, while every
// handler of T still exists (the base destructor comes too late for them).
template <class T> class CAutoDestroyWnd final : public T {
  public:
    using T::T;
    ~CAutoDestroyWnd() override { this->DestroyWindow(); }
};

// Turns whatever a window procedure or callback throws into a log line; the caller then does
// the default processing. No exception may unwind through the system's frames.
void LogUnhandledException(const char* pszWhere) noexcept;

} // namespace tavoro
