// A window object: owns a window it creates, or takes over the messages of one that exists.
#pragma once

#include <windows.h>

namespace tavoro {

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // A window this object created and that still exists is destroyed with it.
    virtual ~CWnd();

    HWND m_hWnd = nullptr;

    // The object whose procedure handles the window, if any.
    static CWnd* FromHandle(HWND hWnd);

    // Creates a window of this program's generic class; `this` is attached before WM_NCCREATE,
    // so every handler from then on runs.
    bool CreateEx(DWORD dwExStyle, const wchar_t* pszText, DWORD dwStyle, const RECT& rc, HWND hParent,
                  UINT_PTR nID = 0);
    // Routes an existing window's messages through this object; the window's own procedure
    // still does what the handlers leave to Default(). Undone when the window is destroyed.
    bool SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();
    void DestroyWindow();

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
    LRESULT Default();

    virtual int OnCreate(CREATESTRUCTW* pcs);
    virtual void OnDestroy();
    virtual void OnNcPaint(HRGN hRgn);
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    // WM_COMMAND; returns TRUE when a handler took the command.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Called once the window is gone and the object detached.
    virtual void PostNcDestroy() {}

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hWnd, WNDPROC pfnSuper);
    void Detach();
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    struct CMessage {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    CMessage m_current{};
    WNDPROC m_pfnSuper = nullptr;
    bool m_bCreated = false; // this object made the window and must destroy it
};

} // namespace tavoro
