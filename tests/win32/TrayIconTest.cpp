// The tray icon on real windows: what each shell call carries, the callback turned into the
// menu and the first command, the dialog manager's message of the same number left alone, the
// menu opened at the cursor with its first item in bold, and, against the real notification
// area of Wine's virtual desktop, an icon refused at first that appears on the broadcast or
// the retry, an icon removed from outside that comes back, and the icon gone with the object.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "TestText.h"
#include "app/QuillamApp.h"
#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "browser/BrowserHost.h"
#include "fw/Dialog.h"
#include "mainwnd/QuillamDlg.h"
#include "resource.h"
#include "tray/TrayIcon.h"

using namespace tavoro;

namespace {

const UINT WM_TASKBARCREATED = CTrayIcon::TaskbarCreatedMessage();

struct ShellCall {
    DWORD op;
    NOTIFYICONDATAW nid;
};

// Stands in for the shell: keeps a copy of every call and answers as told.
class CShellRecorder {
  public:
    std::vector<ShellCall> m_calls;
    // Answers the call with this index (from 0) gets; by default the real shell answers.
    std::function<BOOL(size_t index, DWORD op, NOTIFYICONDATAW* pData)> m_answer =
        [](size_t, DWORD op, NOTIFYICONDATAW* p) { return Shell_NotifyIconW(op, p); };
    // The versions asked for (NIM_SETVERSION), kept apart from the icon's calls. Refused unless
    // m_bTakeVersion: the icon's events then come in the old form these tests send.
    std::vector<UINT> m_versions;
    bool m_bTakeVersion = false;

    CTrayIcon::ShellNotifyProc Proc() {
        return [this](DWORD op, NOTIFYICONDATAW* p) {
            if (op == NIM_SETVERSION) {
                m_versions.push_back(p->uVersion);
                return m_bTakeVersion ? TRUE : FALSE;
            }
            m_calls.push_back({op, *p});
            return m_answer(m_calls.size() - 1, op, p);
        };
    }
};

BOOL Accept(size_t, DWORD, NOTIFYICONDATAW*) {
    return TRUE;
}

// Whether the real notification area holds the icon (hWnd, id): the shell changes only an icon
// it holds.
bool ShellHolds(HWND hWnd, UINT id = CTrayIcon::kIconId) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hWnd;
    nid.uID = id;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

void RemoveFromOutside(HWND hWnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hWnd;
    nid.uID = CTrayIcon::kIconId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
}

// Dispatches this thread's messages until done() holds or about 15 s pass; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
        if (done()) {
            return true;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    return done();
}

HICON AppIcon() {
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

HICON OtherIcon() {
    return LoadIconW(nullptr, MAKEINTRESOURCEW(32516)); // IDI_INFORMATION
}

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A plain top-level window of the framework that notes the messages the tray must leave to it.
class CRecorderWnd : public CWnd {
  public:
    using CWnd::m_hWnd;
    std::vector<Seen> m_seen;

    std::vector<Seen> Of(UINT msg) const {
        std::vector<Seen> out;
        for (const Seen& s : m_seen) {
            if (s.msg == msg) {
                out.push_back(s);
            }
        }
        return out;
    }

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND || msg == WM_USER || msg == WM_TASKBARCREATED || msg == WM_TIMER) {
            m_seen.push_back({msg, wParam, lParam});
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

class TrayIconTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_wnd.CreateEx(0, L"tray test", WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    }
    void TearDown() override { m_wnd.DestroyWindow(); }

    CRecorderWnd m_wnd;
};

// What the open menu looked like, seen from inside its own loop.
struct MenuSeen {
    bool open = false;
    RECT rect{};
    UINT defaultItem = UINT(-1);
    HWND foreground = nullptr;
};
MenuSeen g_menuSeen;
HMENU g_popup = nullptr;
std::vector<UINT> g_keysForMenu;

BOOL CALLBACK FindMenuWindow(HWND hWnd, LPARAM lParam) {
    wchar_t cls[16] = {};
    GetClassNameW(hWnd, cls, 16);
    if (std::wstring(cls) == L"#32768" && IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK LookAtMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND hMenu = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindMenuWindow, reinterpret_cast<LPARAM>(&hMenu));
    if (hMenu == nullptr) {
        return; // not open yet: look again on the next tick
    }
    KillTimer(nullptr, id);
    g_menuSeen.open = true;
    GetWindowRect(hMenu, &g_menuSeen.rect);
    g_menuSeen.defaultItem = GetMenuDefaultItem(g_popup, TRUE, 0);
    g_menuSeen.foreground = GetForegroundWindow();
    if (g_keysForMenu.empty()) {
        EndMenu();
        return;
    }
    for (UINT vk : g_keysForMenu) {
        PostMessageW(hMenu, WM_KEYDOWN, vk, 0);
        PostMessageW(hMenu, WM_KEYUP, vk, 0xC0000000);
    }
}

} // namespace

TEST_F(TrayIconTest, EveryCallCarriesTheBuildsStructureTheIdTheCallbackAndTheTip) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    {
        CTrayIcon tray;
        tray.SetShellNotifyProc(shell.Proc());
        tray.SetNotificationWnd(m_wnd.m_hWnd);
        EXPECT_TRUE(tray.LoadTip(IDS_TRAYTIP));
        EXPECT_TRUE(tray.SetIcon(AppIcon()));
        EXPECT_TRUE(tray.SetIcon(OtherIcon()));
        EXPECT_EQ(tray.GetNotifyIconData().hIcon, OtherIcon());
    }
    ASSERT_EQ(shell.m_calls.size(), 3u);
    const DWORD ops[] = {NIM_ADD, NIM_MODIFY, NIM_DELETE};
    const UINT flags[] = {NIF_ICON | NIF_MESSAGE | NIF_TIP, NIF_ICON | NIF_MESSAGE | NIF_TIP,
                          NIF_MESSAGE | NIF_TIP};
    const HICON icons[] = {AppIcon(), OtherIcon(), OtherIcon()};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const NOTIFYICONDATAW& n = shell.m_calls[i].nid;
        EXPECT_EQ(shell.m_calls[i].op, ops[i]);
        EXPECT_EQ(n.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_EQ(n.hWnd, m_wnd.m_hWnd);
        EXPECT_EQ(n.uID, 130u);
        EXPECT_EQ(n.uCallbackMessage, UINT(WM_USER));
        EXPECT_EQ(n.uFlags, flags[i]);
        EXPECT_EQ(n.hIcon, icons[i]);
        EXPECT_STREQ(n.szTip, L"Tavoro");
    }
}

TEST_F(TrayIconTest, TheTipIsCutToWhatTheShellTakesAndAnAbsentStringGivesNone) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    // The shipped resources have no string 130, the one the object tries first.
    EXPECT_STREQ(tray.GetNotifyIconData().szTip, L"");
    tray.SetTip(std::wstring(200, L'x'));
    EXPECT_EQ(std::wstring(tray.GetNotifyIconData().szTip), std::wstring(127, L'x'));
    EXPECT_FALSE(tray.LoadTip(4321));
    EXPECT_STREQ(tray.GetNotifyIconData().szTip, L"");
    tray.SetIcon(AppIcon());
    ASSERT_EQ(shell.m_calls.size(), 1u);
    EXPECT_EQ(shell.m_calls[0].nid.uFlags, UINT(NIF_ICON | NIF_MESSAGE));
    tray.SetIcon(nullptr);
}

TEST_F(TrayIconTest, ADoubleClickSendsTheFirstCommandAndOtherMouseMessagesDoNothing) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    tray.SetIcon(AppIcon());
    const struct {
        WPARAM id;
        LPARAM mouse;
        bool command;
    } cases[] = {
        {130, WM_LBUTTONDBLCLK, true},
        {130, WM_LBUTTONDOWN, false},
        {130, WM_LBUTTONUP, false},
        {130, WM_RBUTTONDOWN, false},
        {130, WM_MOUSEMOVE, false},
        {130, WM_RBUTTONDBLCLK, false},
        {130, WM_MBUTTONUP, false},
        {130, WM_CONTEXTMENU, false},
        {131, WM_LBUTTONDBLCLK, false},
        {0, WM_LBUTTONDBLCLK, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", mouse message " + std::to_string(c.mouse));
        m_wnd.m_seen.clear();
        SendMessageW(m_wnd.m_hWnd, WM_USER, c.id, c.mouse);
        // The window itself still gets the callback message.
        ASSERT_EQ(m_wnd.Of(WM_USER).size(), 1u);
        const std::vector<Seen> commands = m_wnd.Of(WM_COMMAND);
        if (c.command) {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, WPARAM(ID_TRAY_OPENMAINPANEL));
            EXPECT_EQ(commands[0].lParam, 0);
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
    // Only the notification window's own callback counts: the same message elsewhere does nothing.
    CRecorderWnd other;
    ASSERT_TRUE(other.CreateEx(0, L"other", WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    m_wnd.m_seen.clear();
    SendMessageW(other.m_hWnd, WM_USER, 130, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(m_wnd.Of(WM_COMMAND).empty());
    EXPECT_TRUE(other.Of(WM_COMMAND).empty());
    other.DestroyWindow();
}

namespace {

class CTrayDialog : public CDialog {
  public:
    CTrayDialog() : CDialog(IDD_ABOUTBOX) {}
    CShellRecorder m_shell; // outlives the tray, whose end still calls it
    CTrayIcon m_tray;
    LRESULT m_defId = 0;
    size_t m_commands = 0;
    using CWnd::m_hWnd;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_shell.m_answer = &Accept;
        m_tray.SetShellNotifyProc(m_shell.Proc());
        m_tray.SetNotificationWnd(m_hWnd);
        m_tray.SetIcon(AppIcon());
        // The dialog manager asks its dialog with the number of the tray's callback, wParam 0.
        m_defId = ::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        ++m_commands;
        return CDialog::OnCommand(wParam, lParam);
    }
};

} // namespace

TEST(TrayIconDialog, TheDialogManagersDefaultIdQueryStillReachesTheDialog) {
    static_assert(DM_GETDEFID == WM_USER, "the two share a number");
    CTrayDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(HIWORD(dlg.m_defId), DC_HASDEFID);
    EXPECT_EQ(LOWORD(dlg.m_defId), IDOK);
    EXPECT_EQ(dlg.m_commands, 0u);
}

TEST_F(TrayIconTest, TheRightButtonOpensTheMenuAtTheCursorWithItsFirstItemInBold) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    tray.SetIcon(AppIcon());
    g_popup = tray.GetPopupMenu();
    ASSERT_NE(g_popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(g_popup), 4);
    EXPECT_EQ(GetMenuItemID(g_popup, 0), UINT(ID_TRAY_OPENMAINPANEL));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first right click" : "second right click");
        const POINT at{300 + 20 * round, 200 + 10 * round};
        SetCursorPos(at.x, at.y);
        g_menuSeen = {};
        g_keysForMenu.clear();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LookAtMenu);
        m_wnd.m_seen.clear();
        SendMessageW(m_wnd.m_hWnd, WM_USER, 130, WM_RBUTTONUP);
        KillTimer(nullptr, timer);
        ASSERT_TRUE(g_menuSeen.open);
        EXPECT_EQ(g_menuSeen.rect.left, at.x);
        EXPECT_EQ(g_menuSeen.rect.top, at.y);
        EXPECT_EQ(g_menuSeen.defaultItem, 0u) << "the first item is not the bold default";
        EXPECT_EQ(g_menuSeen.foreground, m_wnd.m_hWnd) << "the window was not brought to the front first";
        // Closed without a choice: no command, and the null message the platform asks for.
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, m_wnd.m_hWnd, WM_NULL, WM_NULL, PM_REMOVE));
        tavoro::test::Pump();
        EXPECT_TRUE(m_wnd.Of(WM_COMMAND).empty());
    }

    // Keys choose: the second item is the run-at-startup command, sent as a menu's command.
    g_menuSeen = {};
    g_keysForMenu = {VK_DOWN, VK_DOWN, VK_RETURN};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LookAtMenu);
    m_wnd.m_seen.clear();
    SendMessageW(m_wnd.m_hWnd, WM_USER, 130, WM_RBUTTONUP);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_menuSeen.open);
    ASSERT_TRUE(PumpUntil([&] { return !m_wnd.Of(WM_COMMAND).empty(); }));
    const std::vector<Seen> commands = m_wnd.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(ID_TRAY_RUNATSTARTUP));
    EXPECT_EQ(commands[0].lParam, 0);
}

TEST_F(TrayIconTest, TheUserActionIsToldBeforeAnythingIsRaisedAndAfterItsCommand) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    tray.SetIcon(AppIcon());
    g_popup = tray.GetPopupMenu();
    struct Event {
        bool starting;
        size_t commands; // WM_COMMANDs the window had seen by then
        bool menuOpen;
    };
    std::vector<Event> events;
    tray.SetUserActionProc([&](bool starting) {
        events.push_back({starting, m_wnd.Of(WM_COMMAND).size(), g_menuSeen.open});
    });
    const struct {
        const char* name;
        LPARAM mouse;
        std::vector<UINT> keys;
        size_t commands;
    } cases[] = {
        {"double click", WM_LBUTTONDBLCLK, {}, 1},
        {"menu, an item chosen", WM_RBUTTONUP, {VK_DOWN, VK_RETURN}, 1},
        {"menu closed without a choice", WM_RBUTTONUP, {VK_ESCAPE}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        g_menuSeen = {};
        g_keysForMenu = c.keys;
        m_wnd.m_seen.clear();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LookAtMenu);
        SendMessageW(m_wnd.m_hWnd, WM_USER, 130, c.mouse);
        KillTimer(nullptr, timer);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_TRUE(events[0].starting);
        EXPECT_EQ(events[0].commands, 0u);
        EXPECT_FALSE(events[0].menuOpen) << "told after the menu had opened";
        EXPECT_FALSE(events[1].starting);
        // The chosen command has been handled by then, not merely posted.
        EXPECT_EQ(events[1].commands, c.commands);
        tavoro::test::Pump();
        EXPECT_EQ(m_wnd.Of(WM_COMMAND).size(), c.commands);
    }
    // Mouse messages that do nothing tell nothing.
    events.clear();
    SendMessageW(m_wnd.m_hWnd, WM_USER, 130, WM_LBUTTONUP);
    EXPECT_TRUE(events.empty());
}

// Version 4 of the notification area lets keyboard users reach the icon: it is asked for after
// every add, and its events (the event in LOWORD(lParam), the icon in HIWORD, the anchor in
// wParam) do what the mouse's did, Enter or Space on the icon what a double click does.
TEST_F(TrayIconTest, VersionFourIsAskedAfterEveryAddAndItsEventsAreReadInItsForm) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    shell.m_bTakeVersion = true;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    EXPECT_EQ(tray.IconVersion(), 0u) << "no icon yet";
    tray.SetIcon(AppIcon());
    EXPECT_EQ(shell.m_versions, std::vector<UINT>{NOTIFYICON_VERSION_4});
    EXPECT_EQ(tray.IconVersion(), UINT(NOTIFYICON_VERSION_4));
    tray.SetIcon(OtherIcon()); // a modify: the shell keeps the version
    SendMessageW(m_wnd.m_hWnd, WM_TASKBARCREATED, 0, 0);
    EXPECT_EQ(shell.m_versions, (std::vector<UINT>{NOTIFYICON_VERSION_4, NOTIFYICON_VERSION_4}))
        << "a new shell's add is asked again";

    const struct {
        const char* what;
        UINT event, id;
        bool command;
    } cases[] = {
        {"double click", WM_LBUTTONDBLCLK, 130, true},
        {"Enter or Space on the icon", NIN_KEYSELECT, 130, true},
        {"a single click's select", NIN_SELECT, 130, false},
        {"a right-button release: the context menu event follows", WM_RBUTTONUP, 130, false},
        {"a left-button release", WM_LBUTTONUP, 130, false},
        {"another icon's double click", WM_LBUTTONDBLCLK, 131, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_wnd.m_seen.clear();
        SendMessageW(m_wnd.m_hWnd, WM_USER, MAKEWPARAM(500, 400), MAKELPARAM(c.event, c.id));
        tavoro::test::Pump();
        const std::vector<Seen> commands = m_wnd.Of(WM_COMMAND);
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
        if (c.command) {
            EXPECT_EQ(commands[0].wParam, WPARAM(ID_TRAY_OPENMAINPANEL));
        }
    }

    // The context menu (the right button, Shift+F10, the menu key) opens at the anchor the shell
    // gives, wherever the pointer is.
    g_popup = tray.GetPopupMenu();
    SetCursorPos(40, 40);
    g_menuSeen = {};
    g_keysForMenu.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LookAtMenu);
    SendMessageW(m_wnd.m_hWnd, WM_USER, MAKEWPARAM(300, 200), MAKELPARAM(WM_CONTEXTMENU, 130));
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_menuSeen.open);
    EXPECT_EQ(g_menuSeen.rect.left, 300);
    EXPECT_EQ(g_menuSeen.rect.top, 200);
    EXPECT_EQ(g_menuSeen.defaultItem, 0u);
    tavoro::test::Pump();
}

TEST_F(TrayIconTest, TheBroadcastAddsTheIconAgainOnlyWhenOneIsShown) {
    CShellRecorder shell;
    shell.m_answer = &Accept;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    SendMessageW(m_wnd.m_hWnd, WM_TASKBARCREATED, 0, 0);
    EXPECT_TRUE(shell.m_calls.empty()) << "an icon was added that was never shown";
    tray.SetIcon(AppIcon());
    shell.m_calls.clear();
    m_wnd.m_seen.clear();
    SendMessageW(m_wnd.m_hWnd, WM_TASKBARCREATED, 0, 0);
    ASSERT_EQ(shell.m_calls.size(), 1u);
    EXPECT_EQ(shell.m_calls[0].op, DWORD(NIM_ADD));
    EXPECT_EQ(shell.m_calls[0].nid.hIcon, AppIcon());
    EXPECT_EQ(shell.m_calls[0].nid.uFlags, UINT(NIF_ICON | NIF_MESSAGE));
    EXPECT_EQ(m_wnd.Of(WM_TASKBARCREATED).size(), 1u) << "the window did not get the broadcast too";
    tray.SetIcon(nullptr);
    shell.m_calls.clear();
    SendMessageW(m_wnd.m_hWnd, WM_TASKBARCREATED, 0, 0);
    EXPECT_TRUE(shell.m_calls.empty());
}

namespace {

// The real notification area is Wine's virtual desktop's taskbar (see the test prefix's settings).
void AssertTaskbar() {
    ASSERT_NE(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr)
        << "no taskbar: the Windows tests run inside Wine's virtual desktop";
}

} // namespace

TEST_F(TrayIconTest, AnIconTheShellRefusedAppearsOnTheBroadcast) {
    AssertTaskbar();
    CShellRecorder shell;
    // No taskbar until it announces itself: the shell refuses every call made before the
    // broadcast, also those of the retry timer. The framework's record names the message being
    // dispatched while the hook acts on it.
    shell.m_answer = [](size_t, DWORD op, NOTIFYICONDATAW* p) {
        return CWnd::GetCurrentMessage().message == WM_TASKBARCREATED ? Shell_NotifyIconW(op, p) : FALSE;
    };
    {
        CTrayIcon tray;
        tray.SetShellNotifyProc(shell.Proc());
        tray.SetNotificationWnd(m_wnd.m_hWnd);
        tray.LoadTip(IDS_TRAYTIP);
        EXPECT_FALSE(tray.SetIcon(AppIcon()));
        EXPECT_FALSE(ShellHolds(m_wnd.m_hWnd));
        EXPECT_TRUE(tray.IsRetryPending());
        EXPECT_EQ(tray.GetNotifyIconData().hIcon, nullptr);
        PostMessageW(HWND_BROADCAST, WM_TASKBARCREATED, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return ShellHolds(m_wnd.m_hWnd); }));
        EXPECT_FALSE(tray.IsRetryPending());
        EXPECT_EQ(tray.GetNotifyIconData().hIcon, AppIcon());
        ASSERT_GE(shell.m_calls.size(), 3u);
        EXPECT_EQ(shell.m_calls.back().op, DWORD(NIM_ADD));
        // Everything after the broadcast is the removal at the object's end.
        shell.m_answer = [](size_t, DWORD op, NOTIFYICONDATAW* p) { return Shell_NotifyIconW(op, p); };
    }
    EXPECT_FALSE(ShellHolds(m_wnd.m_hWnd)) << "the object's end left the icon behind";
}

TEST_F(TrayIconTest, AnIconTheShellRefusedAppearsOnTheRetryWithoutABroadcast) {
    AssertTaskbar();
    CShellRecorder shell;
    // The shell refuses the first tries, and then everything but the retry timer's.
    shell.m_answer = [](size_t i, DWORD op, NOTIFYICONDATAW* p) {
        return i >= 4 && CWnd::GetCurrentMessage().message == WM_TIMER ? Shell_NotifyIconW(op, p) : FALSE;
    };
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    EXPECT_FALSE(tray.SetIcon(AppIcon()));
    EXPECT_TRUE(PumpUntil([&] { return ShellHolds(m_wnd.m_hWnd); }));
    EXPECT_FALSE(tray.IsRetryPending());
    // The retries stop once the shell holds the icon, and their timer never reached the window.
    const size_t calls = shell.m_calls.size();
    tavoro::test::Pump();
    tavoro::test::Pump();
    EXPECT_EQ(shell.m_calls.size(), calls);
    EXPECT_TRUE(m_wnd.Of(WM_TIMER).empty());
    shell.m_answer = [](size_t, DWORD op, NOTIFYICONDATAW* p) { return Shell_NotifyIconW(op, p); };
    EXPECT_TRUE(tray.SetIcon(nullptr));
    EXPECT_FALSE(ShellHolds(m_wnd.m_hWnd));
}

TEST_F(TrayIconTest, AnIconRemovedFromOutsideComesBackOnTheBroadcastAndIsNeverAddedTwice) {
    AssertTaskbar();
    CShellRecorder shell;
    CTrayIcon tray;
    tray.SetShellNotifyProc(shell.Proc());
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    ASSERT_TRUE(tray.SetIcon(AppIcon()));
    ASSERT_TRUE(ShellHolds(m_wnd.m_hWnd));
    RemoveFromOutside(m_wnd.m_hWnd);
    ASSERT_FALSE(ShellHolds(m_wnd.m_hWnd));
    shell.m_calls.clear();
    PostMessageW(HWND_BROADCAST, WM_TASKBARCREATED, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return ShellHolds(m_wnd.m_hWnd); }));
    ASSERT_EQ(shell.m_calls.size(), 1u);
    EXPECT_EQ(shell.m_calls[0].op, DWORD(NIM_ADD));

    // With the icon there, the broadcast's add is refused by the shell (one icon per id), and
    // the object, finding it still held, counts it shown and tries nothing more.
    shell.m_calls.clear();
    PostMessageW(HWND_BROADCAST, WM_TASKBARCREATED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !shell.m_calls.empty(); }));
    tavoro::test::Pump();
    ASSERT_EQ(shell.m_calls.size(), 2u);
    EXPECT_EQ(shell.m_calls[0].op, DWORD(NIM_ADD));
    EXPECT_EQ(shell.m_calls[1].op, DWORD(NIM_MODIFY));
    EXPECT_TRUE(ShellHolds(m_wnd.m_hWnd));
    EXPECT_FALSE(tray.IsRetryPending());
    EXPECT_EQ(tray.GetNotifyIconData().hIcon, AppIcon());
}

TEST_F(TrayIconTest, TheHookLeavesWithTheObjectAndTheWindowKeepsWorking) {
    const LONG_PTR before = GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC);
    {
        CShellRecorder shell;
        shell.m_answer = &Accept;
        CTrayIcon tray;
        tray.SetShellNotifyProc(shell.Proc());
        tray.SetNotificationWnd(m_wnd.m_hWnd);
        EXPECT_EQ(GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(CSubclassWnd::HookWndProc));
        tray.SetIcon(AppIcon());
    }
    EXPECT_EQ(GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC), before);
    m_wnd.m_seen.clear();
    SendMessageW(m_wnd.m_hWnd, WM_USER, 130, WM_LBUTTONDBLCLK);
    EXPECT_EQ(m_wnd.Of(WM_USER).size(), 1u);
    EXPECT_TRUE(m_wnd.Of(WM_COMMAND).empty());
}

namespace {

// Started hidden, as at log-on; without OLE here the control is missing, which this test does
// not look at: nobody is told.
CQuillamDlgStartup StartupWithoutMessages() {
    CQuillamDlgStartup startup = MakeDialogStartup(L"TavoroTrayTest", L"-h", ResolveSkinPath(GetModuleDirectory()));
    startup.showMessage = nullptr;
    return startup;
}

// The main dialog started hidden, as at log-on; it looks at its icon once its loop runs.
class CHiddenStartDlg : public CQuillamDlg {
  public:
    CHiddenStartDlg() : CQuillamDlg(StartupWithoutMessages()) {}
    using CQuillamDlg::m_trayIcon;
    using CWnd::m_hWnd;
    bool m_bHeld = false, m_bVisible = true;
    std::wstring m_strTip;

  protected:
    BOOL OnInitDialog() override {
        const BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, 1, 300, nullptr);
        return result;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == 1) {
            KillTimer(m_hWnd, 1);
            m_bVisible = IsWindowVisible() != FALSE;
            m_bHeld = ShellHolds(m_hWnd);
            m_strTip = m_trayIcon.GetNotifyIconData().szTip;
            // Quits the way the tray menu does.
            PostMessageW(m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

TEST(TrayIconMainDialog, AHiddenStartHasTheIconNamedAfterTheProgram) {
    AssertTaskbar();
    CBrowserHost::RegisterWindowClass();
    tavoro::test::CMessageBoxWatcher watcher; // no Skins folder beside the test program
    CHiddenStartDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.m_bVisible);
    EXPECT_TRUE(dlg.m_bHeld) << "no icon while the window is hidden: the program could not be reached";
    EXPECT_EQ(dlg.m_strTip, L"Tavoro");
}

TEST_F(TrayIconTest, AChildNotificationWindowHearsTheBroadcastThroughItsTopLevelParent) {
    CRecorderWnd child;
    ASSERT_TRUE(child.CreateEx(0, L"child", WS_CHILD, RECT{0, 0, 10, 10}, m_wnd.m_hWnd));
    const LONG_PTR parentProc = GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC);
    {
        CShellRecorder shell;
        shell.m_answer = &Accept;
        CTrayIcon tray;
        tray.SetShellNotifyProc(shell.Proc());
        tray.SetNotificationWnd(child.m_hWnd);
        tray.SetIcon(AppIcon());
        shell.m_calls.clear();
        // The shell's broadcast reaches top-level windows only.
        SendMessageW(m_wnd.m_hWnd, WM_TASKBARCREATED, 0, 0);
        ASSERT_EQ(shell.m_calls.size(), 1u);
        EXPECT_EQ(shell.m_calls[0].op, DWORD(NIM_ADD));
        EXPECT_EQ(shell.m_calls[0].nid.hWnd, child.m_hWnd);
        // The callback counts only on the notification window itself.
        SendMessageW(m_wnd.m_hWnd, WM_USER, 130, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(m_wnd.Of(WM_COMMAND).empty());
        EXPECT_TRUE(child.Of(WM_COMMAND).empty());
        SendMessageW(child.m_hWnd, WM_USER, 130, WM_LBUTTONDBLCLK);
        ASSERT_EQ(child.Of(WM_COMMAND).size(), 1u);
        EXPECT_EQ(child.Of(WM_COMMAND)[0].wParam, WPARAM(ID_TRAY_OPENMAINPANEL));
    }
    EXPECT_EQ(GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC), parentProc);
    child.DestroyWindow();
}

TEST_F(TrayIconTest, TheRealNotificationAreaTakesVersionFour) {
    AssertTaskbar();
    CTrayIcon tray;
    tray.SetNotificationWnd(m_wnd.m_hWnd);
    ASSERT_TRUE(tray.SetIcon(AppIcon()));
    EXPECT_EQ(tray.IconVersion(), UINT(NOTIFYICON_VERSION_4));
}
