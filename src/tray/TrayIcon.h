// The program's one notification-area icon and its menu.
//
// The icon is added, changed and removed through the shell; a hook on the notification window
// turns the icon's callback messages into the menu (right button) and the menu's first command
// (double click), and puts the icon back when the taskbar comes again ("TaskbarCreated"). An
// icon the shell refuses (no taskbar yet, early at log-on) stays wanted and is tried again on
// that broadcast and on a short timer until the shell takes it.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string_view>
#include <utility>

#include "core/TrayIconState.h"
#include "fw/Handle.h"
#include "tray/SubclassWnd.h"

namespace tavoro {

class CTrayIcon : private ITrayShell {
  public:
    // The icon's identifier, which is also the id of its menu resource.
    static constexpr UINT kIconId = 130;
    // Between tries at an icon the shell has not taken yet.
    static constexpr UINT kRetryMilliseconds = 1000;

    // The shell's "TaskbarCreated" broadcast, registered once per process; 0 if it cannot be.
    static UINT TaskbarCreatedMessage();

    CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;
    // Removes the icon if it is shown and lets go of the window.
    virtual ~CTrayIcon();

    // The window that gets the icon's callback message (WM_USER) and the menu's commands. Its
    // messages are hooked from now on, and those of its top-level parent when that is another
    // window (the shell's broadcast reaches top-level windows only). Loads the menu once.
    void SetNotificationWnd(HWND hWnd);
    // Shows hIcon (or replaces the icon shown); null removes it. The handle is not owned.
    // FALSE when the shell refused: the icon is then tried again (see above).
    BOOL SetIcon(HICON hIcon);
    // The tip shown over the icon, cut to what the shell takes (127 characters). Set it before
    // the icon is shown.
    void SetTip(std::wstring_view strTip);
    // The tip from a string resource; an absent string gives no tip. false when absent.
    bool LoadTip(UINT nID);

    // The menu's popup, whose first item the double click runs; null if the menu did not load.
    HMENU GetPopupMenu() const;

    // Called when the user acts on the icon: with true on a right-button release before the
    // menu opens, or on a left double click before its command is sent, so before anything of
    // the program has been raised; with false once the chosen command has been handled (or the
    // menu closed without one).
    using UserActionProc = std::function<void(bool bStarting)>;
    void SetUserActionProc(UserActionProc proc) { m_userAction = std::move(proc); }

    // The shell call, Shell_NotifyIconW unless replaced (tests make the shell refuse with it).
    using ShellNotifyProc = std::function<BOOL(DWORD dwMessage, NOTIFYICONDATAW* pData)>;
    void SetShellNotifyProc(ShellNotifyProc proc) { m_shellNotify = std::move(proc); }

    // The icon's event, in the form of the version the shell took (IconVersion). Version 4:
    // LOWORD(lParam) the event, HIWORD(lParam) the icon's identifier, wParam the anchor (the
    // pointer, or the icon for the keyboard); before it: wParam the identifier, lParam the mouse
    // message. The menu opens at the anchor on WM_CONTEXTMENU (the right button's release,
    // Shift+F10, the menu key), or at the cursor on a right-button release from an older shell,
    // and sends the chosen item's command once it has closed; a left double click, and Enter or
    // Space on the icon (NIN_KEYSELECT), send the first item's command; a single click's
    // NIN_SELECT does nothing. TRUE when it acted.
    virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);
    // The taskbar was created again and holds no icon of ours: the wanted icon goes back.
    virtual LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);

    const NOTIFYICONDATAW& GetNotifyIconData() const { return m_nid; }
    // NOTIFYICON_VERSION_4 once the shell has taken it for the icon (asked after every add, so
    // keyboard users reach the icon), else 0: the events then come in the old form.
    UINT IconVersion() const { return m_nIconVersion; }
    // Wanted but not taken by the shell yet.
    bool IsRetryPending() const { return m_state.NeedsRetry(); }

  protected:
    class CTrayHook : public CSubclassWnd {
      public:
        CTrayIcon* m_pTrayIcon = nullptr;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    };

    CMenu m_menu;
    // What every shell call carries; hIcon is the icon the shell holds, null while it holds none.
    NOTIFYICONDATAW m_nid;
    CTrayHook m_notifyHook;
    // Used only when the notification window is not top-level itself.
    CTrayHook m_parentHook;

  private:
    bool Notify(TrayOp op, unsigned flags, TrayIconHandle hIcon) override;
    // After the state has had the shell's answers: hIcon names what the shell holds, and the
    // retry timer runs exactly while an icon waits for the shell.
    void SyncWithState();
    void OnRetryTimer();
    UINT_PTR RetryTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

    CTrayIconState m_state;
    ShellNotifyProc m_shellNotify;
    UserActionProc m_userAction;
    bool m_bTimerRunning = false;
    UINT m_nIconVersion = 0;
};

} // namespace tavoro
