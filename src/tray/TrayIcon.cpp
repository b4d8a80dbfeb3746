#include "tray/TrayIcon.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "fw/Wnd.h"
#include "resource.h"

namespace tavoro {

static_assert(CTrayIcon::kIconId == IDR_TRAYMENU, "the icon is named by its menu's id");

namespace {

std::wstring_view ResourceString(UINT nID) {
    const wchar_t* text = nullptr;
    // With a zero buffer size the system hands out a read-only pointer to the resource itself.
    const int n = LoadStringW(GetModuleHandleW(nullptr), nID, reinterpret_cast<wchar_t*>(&text), 0);
    return n > 0 && text != nullptr ? std::wstring_view(text, size_t(n)) : std::wstring_view();
}

} // namespace

UINT CTrayIcon::TaskbarCreatedMessage() {
    static const UINT s_nMessage = RegisterWindowMessageW(L"TaskbarCreated");
    return s_nMessage;
}

CTrayIcon::CTrayIcon() : m_state(*this), m_shellNotify(&Shell_NotifyIconW) {
    // Registered now rather than on the first message the hook sees.
    TaskbarCreatedMessage();
    m_notifyHook.m_pTrayIcon = this;
    m_parentHook.m_pTrayIcon = this;
    std::memset(&m_nid, 0, sizeof(m_nid));
    // The build's own size of the structure: the shell reads as much as the size says.
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
    m_nid.uID = kIconId;
    LoadTip(kIconId);
}

CTrayIcon::~CTrayIcon() {
    SetIcon(nullptr);
    m_parentHook.HookWindow(nullptr);
    m_notifyHook.HookWindow(nullptr);
}

void CTrayIcon::SetNotificationWnd(HWND hWnd) {
    if (m_bTimerRunning && m_nid.hWnd != nullptr) {
        KillTimer(m_nid.hWnd, RetryTimerId());
        m_bTimerRunning = false;
    }
    m_nid.hWnd = hWnd;
    m_nid.uCallbackMessage = WM_USER;
    m_notifyHook.HookWindow(nullptr);
    if (hWnd != nullptr) {
        m_notifyHook.HookWindow(hWnd);
        // Parents and owners up to the top: the window the shell's broadcast reaches.
        HWND hTop = GetAncestor(hWnd, GA_ROOTOWNER);
        m_parentHook.HookWindow(nullptr);
        if (hTop != nullptr && hTop != hWnd) {
            m_parentHook.HookWindow(hTop);
        }
    }
    m_state.SetCallback(m_nid.hWnd != nullptr && m_nid.uCallbackMessage != 0);
    if (!m_menu) {
        m_menu.Reset(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nid.uID)));
    }
    SyncWithState();
}

void CTrayIcon::SetTip(std::wstring_view strTip) {
    const size_t n = std::min(strTip.size(), std::size(m_nid.szTip) - 1);
    std::wmemcpy(m_nid.szTip, strTip.data(), n);
    std::wmemset(m_nid.szTip + n, L'\0', std::size(m_nid.szTip) - n);
    m_state.SetTip(n > 0);
}

bool CTrayIcon::LoadTip(UINT nID) {
    const std::wstring_view text = ResourceString(nID);
    SetTip(text);
    return !text.empty();
}

HMENU CTrayIcon::GetPopupMenu() const {
    return m_menu ? GetSubMenu(m_menu.Get(), 0) : nullptr;
}

BOOL CTrayIcon::SetIcon(HICON hIcon) {
    const bool ok = m_state.SetIcon(hIcon);
    SyncWithState();
    return ok;
}

bool CTrayIcon::Notify(TrayOp op, unsigned flags, TrayIconHandle hIcon) {
    m_nid.uFlags = flags;
    if (op != TrayOp::remove) {
        m_nid.hIcon = static_cast<HICON>(const_cast<void*>(hIcon));
    }
    BOOL ok = FALSE;
    try {
        ok = m_shellNotify ? m_shellNotify(static_cast<DWORD>(op), &m_nid) : FALSE;
        if (op == TrayOp::add && ok) {
            // Each add (a new shell included) starts at the oldest behaviour: ask for the one
            // that lets the keyboard reach the icon.
            m_nid.uVersion = NOTIFYICON_VERSION_4;
            m_nIconVersion = m_shellNotify(NIM_SETVERSION, &m_nid) ? NOTIFYICON_VERSION_4 : 0;
        }
    } catch (...) {
        LogUnhandledException("shell notify icon");
    }
    return ok != FALSE;
}

void CTrayIcon::SyncWithState() {
    m_nid.hIcon = static_cast<HICON>(const_cast<void*>(m_state.Shown()));
    const bool want = m_state.NeedsRetry() && m_nid.hWnd != nullptr && IsWindow(m_nid.hWnd);
    if (want && !m_bTimerRunning) {
        m_bTimerRunning = SetTimer(m_nid.hWnd, RetryTimerId(), kRetryMilliseconds, nullptr) != 0;
    } else if (!want && m_bTimerRunning) {
        if (m_nid.hWnd != nullptr) {
            KillTimer(m_nid.hWnd, RetryTimerId());
        }
        m_bTimerRunning = false;
    }
}

void CTrayIcon::OnRetryTimer() {
    m_state.Retry();
    SyncWithState();
}

LRESULT CTrayIcon::OnTrayNotification(WPARAM wParam, LPARAM lParam) {
    const bool bVersion4 = m_nIconVersion >= NOTIFYICON_VERSION_4;
    const UINT id = bVersion4 ? HIWORD(lParam) : UINT(wParam);
    const UINT event = bVersion4 ? LOWORD(lParam) : UINT(lParam);
    if (id != m_nid.uID) {
        return 0;
    }
    // Version 4 follows a right-button release with WM_CONTEXTMENU, which the keyboard sends
    // too: the menu opens on that alone, at the anchor.
    const bool bMenu = bVersion4 ? event == WM_CONTEXTMENU : event == WM_RBUTTONUP;
    const bool bDefault = event == WM_LBUTTONDBLCLK || (bVersion4 && event == NIN_KEYSELECT);
    if (!bMenu && !bDefault) {
        return 0;
    }
    HMENU hPopup = GetPopupMenu();
    if (hPopup == nullptr) {
        return 0;
    }
    const HWND hWnd = m_nid.hWnd;
    // The handler hears of the action before anything is raised, and of its end after the
    // command (the menu's is returned and sent, not posted, so it runs before this returns).
    const UserActionProc onAction = m_userAction;
    const auto tell = [&onAction](bool bStarting) {
        if (onAction) {
            onAction(bStarting);
        }
    };
    tell(true);
    UINT nCommand = 0;
    if (bMenu) {
        SetMenuDefaultItem(hPopup, 0, TRUE);
        POINT pt{};
        if (bVersion4) {
            pt = {short(LOWORD(wParam)), short(HIWORD(wParam))};
        } else {
            GetCursorPos(&pt);
        }
        // The menu closes when the user clicks elsewhere only if our window is in front.
        SetForegroundWindow(hWnd);
        nCommand = UINT(TrackPopupMenu(hPopup, TPM_RETURNCMD, pt.x, pt.y, 0, hWnd, nullptr));
        // As the platform asks of notification menus: without a message after it, the next
        // right click may find the menu unable to open, or open and close at once.
        PostMessageW(hWnd, WM_NULL, 0, 0);
    } else {
        nCommand = GetMenuItemID(hPopup, 0);
    }
    if (nCommand != 0 && nCommand != UINT(-1) && IsWindow(hWnd)) {
        SendMessageW(hWnd, WM_COMMAND, nCommand, 0);
    }
    tell(false);
    return 1;
}

LRESULT CTrayIcon::OnTaskbarCreated(WPARAM, LPARAM) {
    m_state.OnTaskbarCreated();
    SyncWithState();
    return 0;
}

LRESULT CTrayIcon::CTrayHook::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    CTrayIcon* pTray = m_pTrayIcon;
    const bool notifyWindow = m_hWnd == pTray->m_nid.hWnd;
    if (notifyWindow && msg == WM_TIMER && wParam == pTray->RetryTimerId()) {
        pTray->OnRetryTimer();
        return 0; // the tray's own timer: nothing for the window
    }
    if (notifyWindow && pTray->m_nid.uCallbackMessage != 0 && msg == pTray->m_nid.uCallbackMessage) {
        pTray->OnTrayNotification(wParam, lParam);
    } else if (const UINT taskbarCreated = TaskbarCreatedMessage(); taskbarCreated != 0 && msg == taskbarCreated) {
        pTray->OnTaskbarCreated(wParam, lParam);
    }
    // The window still gets both: the dialog manager's DM_GETDEFID has the number of WM_USER.
    return CSubclassWnd::WindowProc(msg, wParam, lParam);
}

} // namespace tavoro
