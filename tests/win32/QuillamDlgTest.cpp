// The main dialog's life in this process: construction with the built-in skin (no Skins
// folder beside the test program), creation, initialisation, hiding, the hidden start and
// the one way out.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "MessageBoxWatcher.h"
#include "RecordingBrowser.h"
#include "TestText.h"
#include "app/QuillamApp.h"
#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "browser/BrowserHost.h"
#include "platform/WideString.h"
#include "mainwnd/QuillamDlg.h"

using namespace tavoro;
using tavoro::test::CMessageBoxWatcher;

namespace {

constexpr UINT_PTR kCheckTimer = 1;

std::wstring TestInstanceName() {
    return L"TavoroDialogTest" + std::to_wstring(GetCurrentProcessId());
}

// The program's start-up facts, except that what it would tell the user in a message box is
// kept in *pMessages instead.
CQuillamDlgStartup TestStartup(std::wstring cmdLine, std::vector<std::wstring>* pMessages) {
    CQuillamDlgStartup startup =
        MakeDialogStartup(TestInstanceName(), std::move(cmdLine), ResolveSkinPath(GetModuleDirectory()));
    EXPECT_TRUE(bool(startup.showMessage)) << "the program has no way to tell its user anything";
    startup.showMessage = [pMessages](HWND, const std::wstring& text) { pMessages->push_back(text); };
    return startup;
}

class CTestDlg : public CQuillamDlg {
public:
    // The test program has no Skins folder beside it: the configured skin fails, once per dialog.
    explicit CTestDlg(std::wstring cmdLine = L"") : CQuillamDlg(TestStartup(std::move(cmdLine), &m_messages)) {}

    // What the dialog told the user, in order.
    std::vector<std::wstring> m_messages;

    using CQuillamDlg::OnBeforePageNavigate;
    using CQuillamDlg::OnPageComplete;
    using CQuillamDlg::OnPageError;
    using CQuillamDlg::m_hIcon;
    using CQuillamDlg::m_skin;
    using CQuillamDlg::m_webUIController;
    using CWnd::m_hWnd;

    bool m_bPropertyAtCreate = false;
    bool m_bInitialised = false;
    bool m_bPropertyAtDestroy = true;
    // Runs once the modal loop has gone idle (a timer comes only then).
    std::function<void(CTestDlg&)> m_check;

protected:
    int OnCreate(CREATESTRUCTW* pcs) override {
        int result = CQuillamDlg::OnCreate(pcs);
        m_bPropertyAtCreate = !m_bInitialised && GetPropW(m_hWnd, TestInstanceName().c_str()) != nullptr;
        return result;
    }
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        m_bInitialised = true;
        SetTimer(m_hWnd, kCheckTimer, 300, nullptr);
        return result;
    }
    void OnDestroy() override {
        m_bPropertyAtDestroy = GetPropW(m_hWnd, TestInstanceName().c_str()) != nullptr;
        CQuillamDlg::OnDestroy();
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kCheckTimer) {
            KillTimer(m_hWnd, kCheckTimer);
            if (m_check) {
                m_check(*this);
            }
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }
};

class QuillamDlgTest : public testing::Test {
protected:
    // The browser's window class; without OLE in this thread its window stays empty.
    void SetUp() override { CBrowserHost::RegisterWindowClass(); }
    // Lets messages in flight (posted closes, paints) arrive before a check.
    static void Settle(HWND hWnd) {
        for (int i = 0; i < 10; ++i) {
            RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageW(hWnd, &msg)) {
                    DispatchMessageW(&msg);
                }
            }
            Sleep(20);
        }
    }
    CMessageBoxWatcher m_watcher; // the test program has no Skins folder: one message per dialog
};

} // namespace

// The hidden-start rule belongs to each dialog: it looks at that dialog's first two non-client
// paints, whatever dialogs the process has shown before.
TEST_F(QuillamDlgTest, StartsHiddenWithDashHAndTheRuleEndsAfterStartUp) {
    bool hiddenAfterStart = false, shownByOpen = false, stillShown = false;
    {
        CTestDlg dlg(L" \t-H ");
        dlg.m_check = [&](CTestDlg& d) {
            hiddenAfterStart = !IsWindowVisible(d.m_hWnd);
            SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_OPENMAINPANEL, 0);
            Settle(d.m_hWnd);
            shownByOpen = IsWindowVisible(d.m_hWnd);
            SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    EXPECT_TRUE(hiddenAfterStart);
    EXPECT_TRUE(shownByOpen);

    // A later main window of the same process starts by its own facts: hidden again with "-h",
    // shown without it.
    bool hiddenAgain = false;
    CTestDlg again(L"-h");
    again.m_check = [&](CTestDlg& d) {
        hiddenAgain = !IsWindowVisible(d.m_hWnd);
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_TRUE(hiddenAgain) << "a process-wide count left the second dialog shown";
    CTestDlg plain(L"");
    plain.m_check = [&](CTestDlg& d) {
        Settle(d.m_hWnd);
        stillShown = IsWindowVisible(d.m_hWnd);
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_TRUE(stillShown);
}

TEST_F(QuillamDlgTest, RequestsFromOtherProcessesOpenOnlyWebPages) {
    const struct {
        const wchar_t* cmdLine;
        const char* opened; // by the command line, or null
    } starts[] = {
        {L" \"http://127.0.0.1:9/quoted page\" ", "http://127.0.0.1:9/quoted page"},
        {L"javascript:alert(document.cookie)", nullptr},
        {L"file:///C:/windows/win.ini", nullptr},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(tavoro::test::Narrow(start.cmdLine));
        tavoro::test::CRecordedNavigations pages;
        std::vector<std::string> atStart;
        std::vector<LRESULT> answers;
        CTestDlg dlg(start.cmdLine);
        dlg.m_check = [&](CTestDlg& d) {
            atStart = pages.Urls();
            for (const wchar_t* text : {L" http://127.0.0.1:9/a\t", L"HTTPS://127.0.0.1:9/b", L"javascript:alert(1)",
                                        L"vbscript:msgbox(1)", L"file:///C:/windows/win.ini", L"about:blank",
                                        L"res://ieframe.dll/navcancl.htm", L"\\\\server\\share\\x"}) {
                const ATOM atom = GlobalAddAtomW(text);
                answers.push_back(SendMessageW(d.m_hWnd, WM_OPENURL, 0, atom));
                GlobalDeleteAtom(atom);
            }
            // A number, not a string atom: its "name" is made up by the system.
            answers.push_back(SendMessageW(d.m_hWnd, WM_OPENURL, 0, 0x1234));
            SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(dlg.m_messages.empty()) << "a control that was created was reported missing";
        EXPECT_EQ(answers, std::vector<LRESULT>(9, 1)) << "every request is answered 1";
        // The program's own pages first (about:blank, the first tab's), then the command line's.
        ASSERT_GE(atStart.size(), 2u);
        EXPECT_EQ(atStart[0], "about:blank");
        EXPECT_EQ(atStart.size(), start.opened != nullptr ? 3u : 2u);
        if (start.opened != nullptr && atStart.size() == 3) {
            EXPECT_EQ(atStart[2], start.opened);
        }
        const std::vector<std::string> all = pages.Urls();
        const std::vector<std::string> byMessage(all.begin() + std::ptrdiff_t(std::min(atStart.size(), all.size())),
                                                 all.end());
        EXPECT_EQ(byMessage, (std::vector<std::string>{"http://127.0.0.1:9/a", "HTTPS://127.0.0.1:9/b"}));
    }
}

TEST_F(QuillamDlgTest, APagesNewWindowOfTheServicesSiteOpensInTheWindowAndAPopUpNowhere) {
    tavoro::test::CRecordedNavigations pages;
    std::vector<std::string> before, after;
    std::vector<VARIANT_BOOL> cancels;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        before = pages.Urls();
        // The built-in skin's pages are on tv.tavoro.example.
        for (const auto& [url, flags] : {std::pair{L"https://www.tavoro.example/show/7", 0x2ul},
                                         std::pair{L"https://tv.tavoro.example/popup", 0x0ul}}) {
            tavoro::test::CNewWindow3 e(url, flags);
            static_cast<DWebBrowserEvents2&>(*d.m_webUIController)
                .Invoke(273, IID_NULL, 0, DISPATCH_METHOD, &e.params, nullptr, nullptr, nullptr);
            cancels.push_back(e.cancel);
        }
        after = pages.Urls();
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(cancels, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE}));
    std::vector<std::string> want = before;
    want.push_back("https://www.tavoro.example/show/7");
    EXPECT_EQ(after, want) << "the user's new window of the service's site, and no pop-up";
}

TEST_F(QuillamDlgTest, OnlyExactlyDashHHides) {
    bool visible = false;
    CTestDlg dlg(L"-h http://example.com/");
    dlg.m_check = [&](CTestDlg& d) {
        visible = IsWindowVisible(d.m_hWnd);
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(visible);
}

TEST_F(QuillamDlgTest, InitialisesFromTheSkinAndMarksTheWindow) {
    CTestDlg dlg;
    ASSERT_GT(dlg.m_skin.m_sizeInitial.cx, 0) << "the built-in skin replaces the missing file";
    ASSERT_EQ(m_watcher.Texts().size(), 1u);
    EXPECT_NE(m_watcher.Texts()[0].find(L"main.skin"), std::wstring::npos);

    dlg.m_check = [&](CTestDlg& d) {
        HWND h = d.m_hWnd;
        EXPECT_TRUE(IsWindowVisible(h));
        RECT rc{};
        GetWindowRect(h, &rc);
        EXPECT_EQ(rc.right - rc.left, d.m_skin.m_sizeInitial.cx);
        EXPECT_EQ(rc.bottom - rc.top, d.m_skin.m_sizeInitial.cy);
        // Centred on the work area.
        MONITORINFO mi{sizeof(mi)};
        GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
        EXPECT_LE(std::abs((rc.left - mi.rcWork.left) - (mi.rcWork.right - rc.right)), 1);
        EXPECT_LE(std::abs((rc.top - mi.rcWork.top) - (mi.rcWork.bottom - rc.bottom)), 1);

        wchar_t title[256] = {};
        GetWindowTextW(h, title, 256);
        EXPECT_EQ(std::wstring(title), ToWide(d.m_skin.m_strTitle));
        EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_CLIPCHILDREN);
        EXPECT_NE(d.m_hIcon, nullptr);
        EXPECT_EQ(HICON(SendMessageW(h, WM_GETICON, ICON_BIG, 0)), d.m_hIcon);
        // Each icon at the size the system asks for at the display's DPI.
        struct Icon {
            WPARAM which;
            int metric;
        };
        for (const Icon icon : {Icon{ICON_BIG, SM_CXICON}, Icon{ICON_SMALL, SM_CXSMICON}}) {
            const HICON hIcon = HICON(SendMessageW(h, WM_GETICON, icon.which, 0));
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(hIcon, &info));
            BITMAP bm{};
            GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidth, GetSystemMetrics(icon.metric)) << "icon " << icon.which;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }

        HMENU sys = GetSystemMenu(h, FALSE);
        const int n = GetMenuItemCount(sys);
        ASSERT_GE(n, 2);
        wchar_t text[64] = {};
        GetMenuStringW(sys, UINT(n - 1), text, 64, MF_BYPOSITION);
        EXPECT_EQ(GetMenuItemID(sys, n - 1), UINT(IDM_ABOUTBOX));
        EXPECT_STREQ(text, L"\u5173\u4e8e Tavoro 3.0(&A)...");
        EXPECT_TRUE(GetMenuState(sys, UINT(n - 2), MF_BYPOSITION) & MF_SEPARATOR);
        SendMessageW(h, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.m_bPropertyAtCreate);
    EXPECT_FALSE(dlg.m_bPropertyAtDestroy);
    EXPECT_EQ(m_watcher.Texts().size(), 1u);
}

TEST_F(QuillamDlgTest, EveryOrdinaryCloseOnlyHidesAndTheTrayCloseEnds) {
    struct Step {
        const char* name;
        UINT msg;
        WPARAM wParam;
        bool visibleAfter;
    };
    const Step steps[] = {
        {"Esc", WM_COMMAND, IDCANCEL, false},
        {"open", WM_COMMAND, ID_TRAY_OPENMAINPANEL, true},
        {"Enter", WM_COMMAND, IDOK, false},
        {"open again", WM_COMMAND, ID_TRAY_OPENMAINPANEL, true},
        {"open on a shown window hides", WM_COMMAND, ID_TRAY_OPENMAINPANEL, false},
        {"open", WM_COMMAND, ID_TRAY_OPENMAINPANEL, true},
        {"system menu Close", WM_SYSCOMMAND, SC_CLOSE, false},
        {"open", WM_COMMAND, ID_TRAY_OPENMAINPANEL, true},
        {"WM_CLOSE", WM_CLOSE, 0, false},
    };
    bool stillRunning = false;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            PostMessageW(d.m_hWnd, s.msg, s.wParam, 0);
            Settle(d.m_hWnd);
            EXPECT_EQ(bool(IsWindowVisible(d.m_hWnd)), s.visibleAfter);
        }
        stillRunning = IsWindow(d.m_hWnd) && GetPropW(d.m_hWnd, TestInstanceName().c_str()) != nullptr;
        PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillRunning);
    EXPECT_FALSE(dlg.m_bPropertyAtDestroy);
}

TEST_F(QuillamDlgTest, TheOpenCommandRestoresAMinimisedWindowInsteadOfHidingIt) {
    struct Seen {
        bool visible, iconic, foreground;
    };
    std::vector<Seen> seen;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        const auto look = [&] {
            Settle(d.m_hWnd);
            seen.push_back({IsWindowVisible(d.m_hWnd) != FALSE, IsIconic(d.m_hWnd) != FALSE,
                            GetForegroundWindow() == d.m_hWnd});
        };
        PostMessageW(d.m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        look();
        PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_OPENMAINPANEL, 0);
        look();
        // Shown in front and not minimised: now the command hides it.
        PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_OPENMAINPANEL, 0);
        look();
        PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].visible && seen[0].iconic) << "the window did not minimise";
    EXPECT_TRUE(seen[1].visible);
    EXPECT_FALSE(seen[1].iconic);
    EXPECT_TRUE(seen[1].foreground);
    EXPECT_FALSE(seen[2].visible);
}

TEST_F(QuillamDlgTest, TheAboutBoxOpensFromTheSystemMenuAndQuittingClosesIt) {
    HWND about = nullptr;
    bool mainDisabled = false;
    std::wstring caption;
    int step = 0;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        if (step++ == 0) {
            PostMessageW(d.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            SetTimer(d.m_hWnd, kCheckTimer, 300, nullptr); // fires inside the About box's loop
            return;
        }
        about = GetLastActivePopup(d.m_hWnd);
        wchar_t text[64] = {};
        GetWindowTextW(about, text, 64);
        caption = text;
        mainDisabled = !IsWindowEnabled(d.m_hWnd);
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_NE(about, nullptr);
    EXPECT_EQ(caption, L"\u5173\u4e8eTavoro 3.0");
    EXPECT_TRUE(mainDisabled);
    EXPECT_FALSE(IsWindow(about));
}

TEST_F(QuillamDlgTest, WithoutTheControlTheUserIsToldOnceAndTheProgramRunsOn) {
    // No OLE in this thread: the control cannot be created.
    std::vector<std::wstring> atCheck;
    bool visible = false;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        Settle(d.m_hWnd);
        atCheck = d.m_messages;
        visible = IsWindowVisible(d.m_hWnd) != FALSE;
        // Hidden and shown again: nothing more to say.
        ShowWindow(d.m_hWnd, SW_HIDE);
        ShowWindow(d.m_hWnd, SW_SHOW);
        Settle(d.m_hWnd);
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK) << "the tray's close command ends the program";
    EXPECT_TRUE(visible);
    ASSERT_EQ(atCheck.size(), 1u) << "told once the window is up";
    EXPECT_NE(atCheck[0].find(L"OLE \u4e0d\u53ef\u7528"), std::wstring::npos) << tavoro::test::Narrow(atCheck[0]);
    EXPECT_NE(atCheck[0].find(L"0x800401F0"), std::wstring::npos) << tavoro::test::Narrow(atCheck[0]);
    EXPECT_EQ(dlg.m_messages.size(), 1u);
}

// A page that cannot load: the program's own page stands in, its retry link and a show of the
// window open the failed page again, and a failure of the program's own page is left alone.
TEST_F(QuillamDlgTest, APageThatCannotLoadIsReplacedByTheProgramsOwnPageWhichRetries) {
    tavoro::test::CRecordedNavigations pages;
    const std::string failed = "http://127.0.0.1:9/down";
    const std::string errorPage = "res://" + tavoro::test::Narrow(GetModuleFileNameString()) + "/error.htm";
    std::vector<std::string> steps;
    bool tookError = false, tookRetry = false, tookOther = true, tookOwnPageError = true, tookBlank = true;
    CTestDlg dlg;
    dlg.m_check = [&](CTestDlg& d) {
        Settle(d.m_hWnd);
        auto last = [&] { return tavoro::test::Narrow(pages.Last()); };
        tookError = d.OnPageError(L"http://127.0.0.1:9/down");
        steps.push_back(last());
        tookOther = d.OnBeforePageNavigate(L"http://127.0.0.1:9/elsewhere");
        tookOwnPageError = d.OnPageError(L"res://x.exe/error.htm");
        tookBlank = d.OnPageError(L"about:blank");
        // The retry link starts the failed page once its event is answered.
        tookRetry = d.OnBeforePageNavigate(L"res://C:\\x\\Tavoro.exe/retry.htm");
        Settle(d.m_hWnd);
        steps.push_back(last());
        // Shown from the tray while the page still has not loaded: one more try, once.
        const int before = pages.Count();
        ShowWindow(d.m_hWnd, SW_HIDE);
        ShowWindow(d.m_hWnd, SW_SHOW);
        Settle(d.m_hWnd);
        steps.push_back(std::to_string(pages.Count() - before) + " " + last());
        ShowWindow(d.m_hWnd, SW_HIDE);
        ShowWindow(d.m_hWnd, SW_SHOW);
        Settle(d.m_hWnd);
        steps.push_back(std::to_string(pages.Count() - before));
        // Once another page has loaded there is nothing to retry.
        d.OnPageError(L"http://127.0.0.1:9/down-again");
        d.OnPageComplete(L"http://127.0.0.1:9/up");
        const int loaded = pages.Count();
        ShowWindow(d.m_hWnd, SW_HIDE);
        ShowWindow(d.m_hWnd, SW_SHOW);
        d.OnBeforePageNavigate(L"res://C:\\x\\Tavoro.exe/retry.htm");
        Settle(d.m_hWnd);
        steps.push_back(std::to_string(pages.Count() - loaded));
        SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(tookError);
    EXPECT_FALSE(tookOther) << "an ordinary navigation was cancelled";
    EXPECT_FALSE(tookOwnPageError) << "the program's own page failing would loop";
    EXPECT_FALSE(tookBlank) << "only a web page is worth the program's page and a retry";
    EXPECT_TRUE(tookRetry);
    EXPECT_EQ(steps, (std::vector<std::string>{errorPage, failed, "1 " + failed, "1", "0"}));
}
