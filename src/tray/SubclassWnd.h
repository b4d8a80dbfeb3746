// Hooks that see a window's messages before its own procedure does, given only its handle.
// Several hooks on one window form a chain, newest first; a map finds a window's newest hook.
//
// A hook is a link of the framework's one chain per window (fw/Wnd.h), not a second mechanism
// beside it: the window's procedure is the framework's shared one while any hook or window
// object is on it, each hook hands a message on to whatever took the window over before it
// (an older hook, a window object such as the dialog's, then the window's own procedure), and
// hooks, window objects and other code's procedures may let go in any order without cutting
// out one another.
#pragma once

#include <windows.h>

#include <unordered_map>

#include "fw/Wnd.h"

namespace tavoro {

class CSubclassWnd {
  public:
    CSubclassWnd();
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;
    // Detaches the hook if it is still attached.
    virtual ~CSubclassWnd();

    // A window attaches the hook as the newest of its chain; null detaches it. A hook must be
    // detached before it is attached again. TRUE, except for a window this process cannot take
    // over (another process's, or one that is gone): FALSE, and nothing is changed.
    BOOL HookWindow(HWND hWnd);

    // Sees a message of the hooked window. The base hands it on down the window's chain, to
    // the next older hook and in the end to the window's own procedure; an override does its
    // own work and ends by calling the base with the same arguments.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Hands the message being handled on down the chain, as it came.
    LRESULT Default();

    // The procedure every hooked window has: the framework's shared one.
    static constexpr WNDPROC HookWndProc = &CWnd::SubclassProc;

    HWND m_hWnd = nullptr;
    // The procedure the window had before its first hook (the one the framework's chain ends
    // in when a window object had taken the window over first); the same in every hook of one
    // chain. Informational: messages go on through the chain, never straight to it.
    WNDPROC m_pOldWndProc = nullptr;
    // The next older hook of the same window; null at the end of the chain.
    CSubclassWnd* m_pNext = nullptr;

  private:
    // The hook's place in the framework's chain of its window. Apart from the hook, so that a
    // hook destroyed during one of its own messages leaves the framework nothing freed to
    // return into: the link goes once that message is done.
    class CLink final : public CWnd {
      public:
        explicit CLink(CSubclassWnd* pOwner) : m_pOwner(pOwner) {}
        LRESULT PassOn(UINT msg, WPARAM wParam, LPARAM lParam) { return CWnd::Default(msg, wParam, lParam); }
        LRESULT PassOn() { return CWnd::Default(); }
        bool InDispatch() const { return IsHandlingMessage(); }
        // The hook is going: off the window, and deleted once no message of it is running.
        void Orphan();

      protected:
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
        // The window is gone: the hook is detached and out of the map.
        void PostNcDestroy() override;

      private:
        CSubclassWnd* m_pOwner;
    };
    friend class CSubclassWndMap;

    // Takes the hook out of the map's chain and leaves the hook detached.
    void ForgetWindow();

    CLink* const m_pLink;
};

// Window to the newest hook of its chain. One per process, used only on the GUI thread.
class CSubclassWndMap {
  public:
    static CSubclassWndMap& GetHookMap();

    // The newest hook of the window, or null.
    CSubclassWnd* Lookup(HWND hWnd) const;
    void SetAt(HWND hWnd, CSubclassWnd* pHook) { m_map[hWnd] = pHook; }
    void RemoveKey(HWND hWnd) { m_map.erase(hWnd); }
    // Unlinks a hook from its window's chain and takes it off the window. When the last hook
    // leaves, the window gets back the procedure it had before, unless another procedure was
    // put on top since: that one stays, and still reaches the window's own procedure.
    void Remove(CSubclassWnd* pHook);

  private:
    friend class CSubclassWnd;
    CSubclassWndMap() = default;
    // Unlinks pHook from the map's chain of its window only.
    void Unlink(CSubclassWnd* pHook);
    std::unordered_map<HWND, CSubclassWnd*> m_map;
};

} // namespace tavoro
