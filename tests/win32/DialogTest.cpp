// The framework's window object and modal dialog: who sees which message, in which order.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "browser/BrowserHost.h"
#include "fw/Dialog.h"
#include "resource.h"

using namespace tavoro;

namespace {

// Notes a handler's name in m_events and then forwards to CDialog, so a test can compare a
// dialog's whole life with one list; WM_APP and PostNcDestroy are noted without forwarding.
// DoModal blocks until the dialog ends, so a test acts from inside it through the two callbacks.
class CProbeDialog : public CDialog {
public:
    explicit CProbeDialog(UINT id = IDD_ABOUTBOX, HWND owner = nullptr) : CDialog(id, owner) {}

    std::vector<std::string> m_events;
    std::function<void(CProbeDialog&)> m_onInit;
    std::function<void(CProbeDialog&)> m_onApp;
    // Copy of the handle taken during creation: m_hWnd is null again after DoModal, and the tests
    // still need the old value to check that the window is gone.
    HWND m_hWndAtCreate = nullptr;

    using CWnd::m_hWnd;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Answered here without the base class. The 7 lets a sender tell this override's answer
        // from the 0 of default processing.
        if (msg == WM_APP) {
            m_events.push_back("app");
            if (m_onApp) {
                m_onApp(*this);
            }
            return 7;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }
    int OnCreate(CREATESTRUCTW* pcs) override {
        m_events.push_back("create");
        // Taken before the base call, which shows that the object already has its handle when the
        // creation message arrives.
        m_hWndAtCreate = m_hWnd;
        return CDialog::OnCreate(pcs);
    }
    BOOL OnInitDialog() override {
        m_events.push_back("init");
        CDialog::OnInitDialog();
        // Runs after the base initialisation, so the callback sees what CDialog has done to the
        // window by then.
        if (m_onInit) {
            m_onInit(*this);
        }
        return TRUE;
    }
    void OnOK() override {
        m_events.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        m_events.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override {
        m_events.push_back("destroy");
        CDialog::OnDestroy();
    }
    void PostNcDestroy() override { m_events.push_back("gone"); }
};

using Events = std::vector<std::string>;

RECT WindowRect(HWND h) {
    RECT rc{};
    GetWindowRect(h, &rc);
    return rc;
}

} // namespace

TEST(CDialog, SeesCreationBeforeInitialisationAndEndsWithItsResult) {
    CProbeDialog dlg;
    // Posted, not sent: the command waits in the queue until OnInitDialog has returned. Sent, it
    // would run OnOK in the middle of initialisation.
    dlg.m_onInit = [](CProbeDialog& d) { PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events, (Events{"create", "init", "ok", "destroy", "gone"}));
    EXPECT_NE(dlg.m_hWndAtCreate, nullptr);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(dlg.m_hWndAtCreate));
}

TEST(CDialog, TurnsCloseAndEscapeIntoCancel) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "WM_CLOSE");
        CProbeDialog dlg;
        dlg.m_onInit = [escape](CProbeDialog& d) {
            if (escape) {
                // Through the modal loop's keyboard handling, as a real key press goes.
                PostMessageW(GetDlgItem(d.m_hWnd, IDOK), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            } else {
                PostMessageW(d.m_hWnd, WM_CLOSE, 0, 0);
            }
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_events, (Events{"create", "init", "cancel", "destroy", "gone"}));
    }
}

TEST(CDialog, PassesOtherMessagesThroughTheOverridableProcedure) {
    CProbeDialog dlg;
    LRESULT answer = 0;
    dlg.m_onInit = [&answer](CProbeDialog& d) {
        // SendMessageW calls the window procedure directly, so "app" is recorded and the 7 is back
        // before the callback goes on; the posted cancel comes later.
        answer = SendMessageW(d.m_hWnd, WM_APP, 0, 0);
        // A command no handler takes changes nothing.
        SendMessageW(d.m_hWnd, WM_COMMAND, 4321, 0);
        PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(dlg.m_events, (Events{"create", "init", "app", "cancel", "destroy", "gone"}));
}

namespace {

// Counts the child windows that still have something to paint; param carries the address of an int
// counter. GetUpdateRect with a null rectangle just reports whether an update region exists, and
// FALSE keeps it from erasing, so the count does not change what it measures. Returning TRUE
// continues the enumeration.
BOOL CALLBACK ChildWaitsForPaint(HWND h, LPARAM param) {
    if (GetUpdateRect(h, nullptr, FALSE)) {
        *reinterpret_cast<int*>(param) += 1;
    }
    return TRUE;
}

} // namespace

TEST(CDialog, AShownDialogPaintsBeforeWhatWasPostedWhileItWasMade) {
    // Paint requests come last out of a queue: without painting first, what an embedded
    // control posts while it starts would all run before the window's first paint.
    CProbeDialog dlg;
    // Both start with failing values, so the test cannot pass if the WM_APP callback never runs.
    bool dialogWaits = true;
    int childrenWaiting = -1;
    dlg.m_onInit = [](CProbeDialog& d) {
        ShowWindow(d.m_hWnd, SW_SHOW);
        PostMessageW(d.m_hWnd, WM_APP, 0, 0);
    };
    dlg.m_onApp = [&](CProbeDialog& d) {
        // Nothing in this callback paints before the checks, so an empty update region means that
        // the paint came before the posted message.
        dialogWaits = GetUpdateRect(d.m_hWnd, nullptr, FALSE) != FALSE;
        childrenWaiting = 0;
        EnumChildWindows(d.m_hWnd, ChildWaitsForPaint, reinterpret_cast<LPARAM>(&childrenWaiting));
        PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dialogWaits);
    EXPECT_EQ(childrenWaiting, 0);
}

TEST(CDialog, NestsAnOwnedDialogCentredOverItsOwner) {
    CProbeDialog outer(IDD_QUILLAM_DIALOG);
    RECT rcOuter{}, rcInner{};
    outer.m_onInit = [](CProbeDialog& d) { PostMessageW(d.m_hWnd, WM_APP, 0, 0); };
    outer.m_onApp = [&](CProbeDialog& d) {
        // This DoModal runs its own loop inside the outer dialog's WM_APP handler, which does not
        // return until the inner dialog has ended. Only then is the outer one told to close.
        CProbeDialog inner(IDD_ABOUTBOX, d.m_hWnd);
        inner.m_onInit = [&](CProbeDialog& in) {
            // Measured while both windows exist; the inner one must already be centred when its
            // initialisation callback runs.
            rcOuter = WindowRect(d.m_hWnd);
            rcInner = WindowRect(in.m_hWnd);
            EXPECT_FALSE(IsWindowEnabled(d.m_hWnd)); // modal over its owner
            PostMessageW(in.m_hWnd, WM_COMMAND, IDOK, 0);
        };
        EXPECT_EQ(inner.DoModal(), IDOK);
        EXPECT_EQ(inner.m_events, (Events{"create", "init", "ok", "destroy", "gone"}));
        EXPECT_TRUE(IsWindowEnabled(d.m_hWnd));
        PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0);
    };
    // The outer template's browser control class may be missing in this process. Without OLE
    // in this thread its window stays empty.
    CBrowserHost::RegisterWindowClass();

    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(outer.m_events, (Events{"create", "init", "app", "ok", "destroy", "gone"}));
    // The sum of two opposite edges is twice the centre, so nothing is halved or rounded here. An
    // outer window from 100 to 501 and an inner one from 200 to 400 give 601 - 600 = 1, half a
    // pixel off, which an odd difference in width makes unavoidable.
    const int dx = (rcOuter.left + rcOuter.right) - (rcInner.left + rcInner.right);
    const int dy = (rcOuter.top + rcOuter.bottom) - (rcInner.top + rcInner.bottom);
    EXPECT_LE(std::abs(dx), 1);
    EXPECT_LE(std::abs(dy), 1);
}

TEST(CDialog, AMissingTemplateFailsWithoutLeavingTheHookArmed) {
    CProbeDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
    // No window came into being, so no handler may have run on the object.
    EXPECT_TRUE(missing.m_events.empty());
    // The next dialog on this thread is still taken over from its first message on.
    CProbeDialog dlg;
    dlg.m_onInit = [](CProbeDialog& d) { PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events.front(), "create");
}

namespace {

// The same kind of recorder for a bare CWnd. Its answer of 42 to WM_APP shows whether a window's
// messages currently pass through the object.
class CProbeWnd : public CWnd {
public:
    std::vector<std::string> m_events;
    using CWnd::m_hWnd;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            return 42;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    int OnCreate(CREATESTRUCTW* pcs) override {
        m_events.push_back("create");
        return CWnd::OnCreate(pcs);
    }
    void OnDestroy() override {
        m_events.push_back("destroy");
        CWnd::OnDestroy();
    }
    void PostNcDestroy() override { m_events.push_back("gone"); }
};

// Makes a hidden window the framework knows nothing about. The static initialiser registers the
// class on the first call and later calls reuse the atom, since registering the same name twice
// fails. The caller has to destroy the window.
HWND PlainWindow() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavoroPlainTestWindow";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), L"plain", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

TEST(CWnd, CreatesItsOwnWindowAndHandlesItFromTheStart) {
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"own", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_APP, 0, 0), 42);
    wchar_t text[8] = {};
    GetWindowTextW(wnd.m_hWnd, text, 8); // default processing still answers
    EXPECT_STREQ(text, L"own");
    HWND hWnd = wnd.m_hWnd;
    wnd.DestroyWindow();
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(wnd.m_events, (Events{"create", "destroy", "gone"}));
}

TEST(CWnd, DestroysTheWindowItCreatedWhenItGoes) {
    HWND hWnd = nullptr;
    {
        // The block ends without a DestroyWindow call, so the destructor alone has to remove the
        // window.
        CProbeWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, L"own", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST(CWnd, SubclassesAWindowAndGivesItBack) {
    HWND hWnd = PlainWindow();
    const LONG_PTR original = GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
    {
        CProbeWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(hWnd));
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 42);
        EXPECT_EQ(CWnd::FromHandle(hWnd), &wnd);
        {
            CProbeWnd second; // a second object goes on top and hears first
            ASSERT_TRUE(second.SubclassWindow(hWnd));
            EXPECT_EQ(CWnd::FromHandle(hWnd), &second);
        } // and gives the window back to the first one
        EXPECT_EQ(CWnd::FromHandle(hWnd), &wnd);
        EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
        EXPECT_EQ(GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);
        EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
        // With the object detached, DefWindowProcW answers the unknown message with 0 instead of
        // 42.
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 0);

        // Attached once more and left so, to make the end of the block exercise the destructor
        // rather than UnsubclassWindow.
        ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    } // an object going away gives a window it did not create back, alive
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_EQ(GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);

    // Attached to a window that already exists, so no "create" is expected. The destruction comes
    // from the plain API call, and the object must still notice it and drop its handle.
    CProbeWnd watcher;
    ASSERT_TRUE(watcher.SubclassWindow(hWnd));
    DestroyWindow(hWnd);
    EXPECT_EQ(watcher.m_hWnd, nullptr);
    EXPECT_EQ(watcher.m_events, (Events{"destroy", "gone"}));
}
