// Hooks that see a window's messages before its own procedure does, given only its handle.
// Several hooks on one window form a chain, newest first; one shared procedure serves every
// hooked window, and the procedure the window had before its first hook is kept by each hook
// of the chain and put back when the last one leaves.
#pragma once

#include <windows.h>

#include <unordered_map>

namespace tavoro {

class CSubclassWnd {
  public:
    CSubclassWnd() = default;
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;
    // Detaches the hook if it is still attached.
    virtual ~CSubclassWnd();

    // A window attaches the hook as the newest of its chain; null detaches it. A hook must be
    // detached before it is attached again. Always TRUE.
    BOOL HookWindow(HWND hWnd);

    // Sees a message of the hooked window. The base hands it to the next older hook, or to the
    // window's previous procedure from the oldest; an override does its own work and ends by
    // calling the base with the same arguments.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // The procedure every hooked window has.
    static LRESULT CALLBACK HookWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    // The procedure the window had before its first hook; the same in every hook of one chain.
    WNDPROC m_pOldWndProc = nullptr;
    // The next older hook of the same window; null at the end of the chain.
    CSubclassWnd* m_pNext = nullptr;
};

// Window to the newest hook of its chain. One per process, used only on the GUI thread.
class CSubclassWndMap {
  public:
    static CSubclassWndMap& GetHookMap();

    // The newest hook of the window, or null.
    CSubclassWnd* Lookup(HWND hWnd) const;
    void SetAt(HWND hWnd, CSubclassWnd* pHook) { m_map[hWnd] = pHook; }
    void RemoveKey(HWND hWnd) { m_map.erase(hWnd); }
    // Unlinks a hook from its window's chain. The last hook of a window gives the window back
    // the procedure it had before its first hook, whatever has been put on top since.
    void Remove(CSubclassWnd* pHook);

  private:
    CSubclassWndMap() = default;
    std::unordered_map<HWND, CSubclassWnd*> m_map;
};

} // namespace tavoro
