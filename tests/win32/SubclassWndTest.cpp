// Hooks on real windows: the chain, newest first; the procedure the window had before the first
// hook, put back by the last; the end of the window; the framework's record of the current
// message around every dispatch, also for nested messages; and the framework's own objects and
// dialogs still working with a hook's procedure on top of theirs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fw/Dialog.h"
#include "resource.h"
#include "tray/SubclassWnd.h"

using namespace tavoro;

namespace {

using Log = std::vector<std::string>;
Log g_log;

// The window's own procedure: answers WM_APP with 100 + wParam and notes what reaches it.
WNDPROC g_procAtNcDestroy = nullptr;
LRESULT CALLBACK OriginalProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        g_log.push_back("original " + std::to_string(wParam));
        return LRESULT(100 + wParam);
    }
    if (msg == WM_NCDESTROY) {
        g_log.push_back("original ncdestroy");
        g_procAtNcDestroy = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

HWND MakeWindow() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = OriginalProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavoroSubclassTestWindow";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), L"hooked", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

WNDPROC ProcOf(HWND hWnd) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
}

// Notes each message it sees, then may act, then passes it on.
class CNamedHook : public CSubclassWnd {
  public:
    explicit CNamedHook(std::string name) : m_name(std::move(name)) {}
    std::function<void(CNamedHook&, UINT, WPARAM, LPARAM)> m_before;
    bool m_bSawNcDestroy = false;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            g_log.push_back(m_name + " " + std::to_string(wParam));
        }
        if (msg == WM_NCDESTROY) {
            m_bSawNcDestroy = true;
        }
        if (m_before) {
            m_before(*this, msg, wParam, lParam);
        }
        return CSubclassWnd::WindowProc(msg, wParam, lParam);
    }

  private:
    std::string m_name;
};

bool SameMessage(const MSG& m, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return m.hwnd == hWnd && m.message == msg && m.wParam == wParam && m.lParam == lParam;
}

} // namespace

TEST(CSubclassWnd, OneHookReplacesTheProcedureAndPutsBackExactlyTheOldOne) {
    HWND hWnd = MakeWindow();
    const WNDPROC original = ProcOf(hWnd);
    CNamedHook hook("hook");
    EXPECT_TRUE(hook.HookWindow(nullptr)); // not attached: nothing to do
    EXPECT_EQ(hook.m_hWnd, nullptr);

    ASSERT_TRUE(hook.HookWindow(hWnd));
    EXPECT_EQ(ProcOf(hWnd), CSubclassWnd::HookWndProc);
    EXPECT_EQ(hook.m_hWnd, hWnd);
    EXPECT_EQ(hook.m_pOldWndProc, original);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), &hook);
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 101);
    EXPECT_EQ(g_log, (Log{"hook 1", "original 1"}));

    EXPECT_TRUE(hook.HookWindow(nullptr));
    EXPECT_EQ(ProcOf(hWnd), original);
    EXPECT_EQ(hook.m_hWnd, nullptr);
    EXPECT_EQ(hook.m_pOldWndProc, nullptr);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 2, 0), 102);
    EXPECT_EQ(g_log, (Log{"original 2"}));
    DestroyWindow(hWnd);
}

TEST(CSubclassWnd, TwoHooksChainNewestFirstAndLeaveInEitherOrder) {
    for (bool newestLeavesFirst : {true, false}) {
        SCOPED_TRACE(newestLeavesFirst ? "the newer hook leaves first" : "the older hook leaves from behind");
        HWND hWnd = MakeWindow();
        const WNDPROC original = ProcOf(hWnd);
        CNamedHook older("older"), newer("newer");
        ASSERT_TRUE(older.HookWindow(hWnd));
        ASSERT_TRUE(newer.HookWindow(hWnd));
        EXPECT_EQ(newer.m_pNext, &older);
        EXPECT_EQ(newer.m_pOldWndProc, original);
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), &newer);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 101);
        EXPECT_EQ(g_log, (Log{"newer 1", "older 1", "original 1"}));

        CNamedHook& leaves = newestLeavesFirst ? newer : older;
        CNamedHook& stays = newestLeavesFirst ? older : newer;
        leaves.HookWindow(nullptr);
        EXPECT_EQ(ProcOf(hWnd), CSubclassWnd::HookWndProc) << "restored while a hook is still attached";
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), &stays);
        EXPECT_EQ(stays.m_pNext, nullptr);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 2, 0), 102);
        EXPECT_EQ(g_log, (Log{newestLeavesFirst ? "older 2" : "newer 2", "original 2"}));

        stays.HookWindow(nullptr);
        EXPECT_EQ(ProcOf(hWnd), original);
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
        DestroyWindow(hWnd);
    }
}

TEST(CSubclassWnd, AHookLeavingTheMiddleOfAChainIsUnlinked) {
    HWND hWnd = MakeWindow();
    CNamedHook a("a"), b("b"), c("c");
    a.HookWindow(hWnd);
    b.HookWindow(hWnd);
    c.HookWindow(hWnd);
    b.HookWindow(nullptr);
    EXPECT_EQ(c.m_pNext, &a);
    g_log.clear();
    SendMessageW(hWnd, WM_APP, 1, 0);
    EXPECT_EQ(g_log, (Log{"c 1", "a 1", "original 1"}));
    // Detached hooks may be attached again, to this window or another.
    b.HookWindow(hWnd);
    g_log.clear();
    SendMessageW(hWnd, WM_APP, 2, 0);
    EXPECT_EQ(g_log, (Log{"b 2", "c 2", "a 2", "original 2"}));
    DestroyWindow(hWnd);
}

namespace {

WNDPROC g_foreignPrevious = nullptr;
LRESULT CALLBACK ForeignProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        g_log.push_back("foreign " + std::to_string(wParam));
    }
    return CallWindowProcW(g_foreignPrevious, hWnd, msg, wParam, lParam);
}

} // namespace

TEST(CSubclassWnd, TheLastHookLeavingUnderAnotherProcedureKeepsThatProcedureWorking) {
    // A procedure installed on top after the hook is never cut out: the hook's leaving keeps
    // it, and it still reaches the window's own procedure. Once it puts back what it replaced,
    // the window's own procedure comes back too.
    HWND hWnd = MakeWindow();
    const WNDPROC original = ProcOf(hWnd);
    CNamedHook hook("hook");
    hook.HookWindow(hWnd);
    g_foreignPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    EXPECT_EQ(g_foreignPrevious, CSubclassWnd::HookWndProc);
    g_log.clear();
    SendMessageW(hWnd, WM_APP, 1, 0);
    EXPECT_EQ(g_log, (Log{"foreign 1", "hook 1", "original 1"}));

    hook.HookWindow(nullptr);
    EXPECT_EQ(hook.m_hWnd, nullptr);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
    EXPECT_EQ(ProcOf(hWnd), &ForeignProc) << "the later procedure was cut out";
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 2, 0), 102);
    EXPECT_EQ(g_log, (Log{"foreign 2", "original 2"}));

    // The other code leaves the way it came; our pass-through then goes at the next message.
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_foreignPrevious));
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 3, 0), 103);
    EXPECT_EQ(g_log, (Log{"original 3"}));
    EXPECT_EQ(ProcOf(hWnd), original);
    DestroyWindow(hWnd);
}

TEST(CSubclassWnd, TheWindowsEndDetachesEveryHookAndReachesTheOldProcedure) {
    HWND hWnd = MakeWindow();
    const WNDPROC original = ProcOf(hWnd);
    CNamedHook older("older"), newer("newer");
    older.HookWindow(hWnd);
    newer.HookWindow(hWnd);
    g_log.clear();
    g_procAtNcDestroy = nullptr;
    DestroyWindow(hWnd);
    EXPECT_EQ(older.m_hWnd, nullptr);
    EXPECT_EQ(newer.m_hWnd, nullptr);
    EXPECT_EQ(older.m_pOldWndProc, nullptr);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
    EXPECT_FALSE(older.m_bSawNcDestroy);
    EXPECT_FALSE(newer.m_bSawNcDestroy);
    EXPECT_EQ(g_log, (Log{"original ncdestroy"}));
    EXPECT_EQ(g_procAtNcDestroy, original) << "the old procedure was not back when it saw the end";
}

TEST(CSubclassWnd, DestroyingAnAttachedHookDetachesIt) {
    HWND hWnd = MakeWindow();
    const WNDPROC original = ProcOf(hWnd);
    CNamedHook stays("stays");
    stays.HookWindow(hWnd);
    {
        CNamedHook middle("middle");
        middle.HookWindow(hWnd);
        CNamedHook top("top");
        top.HookWindow(hWnd);
    }
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), &stays);
    EXPECT_EQ(stays.m_pNext, nullptr);
    g_log.clear();
    SendMessageW(hWnd, WM_APP, 1, 0);
    EXPECT_EQ(g_log, (Log{"stays 1", "original 1"}));
    {
        CNamedHook alone("alone");
        stays.HookWindow(nullptr);
        alone.HookWindow(hWnd);
    }
    EXPECT_EQ(ProcOf(hWnd), original);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
    DestroyWindow(hWnd);
}

TEST(CSubclassWnd, AWindowItCannotTakeOverIsRefusedAndLeftAlone) {
    // Another process's window (the desktop is the window manager's) cannot get this process's
    // procedure, and a destroyed window has none to replace: the hook stays detached and the
    // map gets no entry whose removal would later set a null procedure.
    HWND gone = MakeWindow();
    DestroyWindow(gone);
    DWORD desktopPid = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktopPid);
    ASSERT_NE(desktopPid, GetCurrentProcessId());
    for (HWND hWnd : {GetDesktopWindow(), gone}) {
        CNamedHook hook("refused");
        const WNDPROC before = ProcOf(hWnd);
        EXPECT_FALSE(hook.HookWindow(hWnd));
        EXPECT_EQ(hook.m_hWnd, nullptr);
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
        EXPECT_EQ(ProcOf(hWnd), before);
    }
}

TEST(CSubclassWnd, EachDispatchSetsTheCurrentMessageAndPutsTheOuterOneBack) {
    HWND hWnd = MakeWindow();
    CNamedHook hook("hook");
    hook.HookWindow(hWnd);
    std::vector<bool> seen;
    hook.m_before = [&](CNamedHook&, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_APP) {
            return;
        }
        seen.push_back(SameMessage(CWnd::GetCurrentMessage(), hWnd, WM_APP, wParam, lParam));
        if (wParam == 1) {
            // A nested message to the same window sees its own values, and the outer ones are
            // back once it returns.
            SendMessageW(hWnd, WM_APP, 2, 22);
            seen.push_back(SameMessage(CWnd::GetCurrentMessage(), hWnd, WM_APP, 1, 11));
        }
    };
    // Whatever the thread was handling before is the record again afterwards.
    {
        const CWnd::CCurrentMessageScope outer(reinterpret_cast<HWND>(0x1234), WM_TIMER, 7, 8);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 11), 101);
        EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(g_log, (Log{"hook 1", "hook 2", "original 2", "original 1"}));
        EXPECT_TRUE(SameMessage(CWnd::GetCurrentMessage(), reinterpret_cast<HWND>(0x1234), WM_TIMER, 7, 8));
    }
    EXPECT_TRUE(SameMessage(CWnd::GetCurrentMessage(), nullptr, 0, 0, 0));
    DestroyWindow(hWnd);
}

namespace {

// A framework object on the window: handles WM_APP itself, notes what the framework says it is
// handling, and hands the message on with Default().
class CFrameworkObject : public CWnd {
  public:
    using CWnd::m_hWnd;
    std::vector<std::string> m_seen;

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            const MSG& m = GetCurrentMessage();
            m_seen.push_back("object " + std::to_string(wParam) + " current " + std::to_string(m.wParam));
            return Default() + 1000;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

TEST(CSubclassWnd, TheFrameworksHandlersSeeTheirOwnMessageUnderAHookThatSendsNestedOnes) {
    HWND hWnd = MakeWindow();
    const WNDPROC original = ProcOf(hWnd);
    CFrameworkObject object;
    ASSERT_TRUE(object.SubclassWindow(hWnd));
    CNamedHook hook("hook");
    hook.HookWindow(hWnd);
    hook.m_before = [&](CNamedHook&, UINT msg, WPARAM wParam, LPARAM) {
        if (msg == WM_APP && wParam == 1) {
            SendMessageW(hWnd, WM_APP, 2, 0); // before the outer message reaches the object
        }
    };
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 1101);
    EXPECT_EQ(object.m_seen, (std::vector<std::string>{"object 2 current 2", "object 1 current 1"}));
    // Default() handed each object its own message: the window's procedure saw 2, then 1.
    EXPECT_EQ(g_log, (Log{"hook 1", "hook 2", "original 2", "original 1"}));

    // The object lets go while the hook's procedure sits on top of the framework's: the window
    // keeps working, and once the hook leaves nothing of either is left.
    object.UnsubclassWindow();
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 3, 0), 103);
    EXPECT_EQ(g_log, (Log{"hook 3", "original 3"}));
    hook.m_before = nullptr;
    hook.HookWindow(nullptr);
    g_log.clear();
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 4, 0), 104);
    EXPECT_EQ(g_log, (Log{"original 4"}));
    EXPECT_EQ(ProcOf(hWnd), original);
    DestroyWindow(hWnd);
}

namespace {

// A framework object that also notes its turn in the shared log.
class CLoggingObject : public CFrameworkObject {
  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            g_log.push_back("object " + std::to_string(wParam));
        }
        return CFrameworkObject::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

TEST(CSubclassWnd, HooksAndWindowObjectsFormOneChainInTheOrderTheyCameAndLeaveInAnyOrder) {
    // One chain per window: a hook put on after a window object sees the message before it, a
    // hook put on before it sees it after, and every order of leaving keeps the rest working.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << "leaving order " << order[0] << order[1] << order[2]);
        HWND hWnd = MakeWindow();
        const WNDPROC original = ProcOf(hWnd);
        CNamedHook older("older");
        CLoggingObject object;
        CNamedHook newer("newer");
        ASSERT_TRUE(older.HookWindow(hWnd));
        ASSERT_TRUE(object.SubclassWindow(hWnd));
        ASSERT_TRUE(newer.HookWindow(hWnd));
        EXPECT_EQ(newer.m_pNext, &older);
        EXPECT_EQ(newer.m_pOldWndProc, original);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 1101);
        EXPECT_EQ(object.m_seen, (std::vector<std::string>{"object 1 current 1"}));
        EXPECT_EQ(g_log, (Log{"newer 1", "object 1", "older 1", "original 1"}));

        std::vector<bool> attached = {true, true, true}; // older, object, newer
        for (int k : order) {
            if (k == 0) {
                older.HookWindow(nullptr);
            } else if (k == 1) {
                object.UnsubclassWindow();
            } else {
                newer.HookWindow(nullptr);
            }
            attached[size_t(k)] = false;
            Log expected;
            if (attached[2]) {
                expected.push_back("newer 2");
            }
            if (attached[1]) {
                expected.push_back("object 2");
            }
            if (attached[0]) {
                expected.push_back("older 2");
            }
            expected.push_back("original 2");
            g_log.clear();
            object.m_seen.clear();
            EXPECT_EQ(SendMessageW(hWnd, WM_APP, 2, 0), attached[1] ? 1102 : 102);
            EXPECT_EQ(g_log, expected);
            EXPECT_EQ(object.m_seen.size(), attached[1] ? 1u : 0u);
        }
        EXPECT_EQ(ProcOf(hWnd), original);
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
        DestroyWindow(hWnd);
    }
}

namespace {

// A hook on the heap that deletes itself once it has passed a WM_APP on; its memory is wiped
// on the way out, so nothing may read it afterwards.
class CSelfDeletingHook : public CSubclassWnd {
  public:
    static void operator delete(void* p, std::size_t size) {
        std::memset(p, 0xDD, size);
        ::operator delete(p);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CSubclassWnd::WindowProc(msg, wParam, lParam);
        if (msg == WM_APP) {
            g_log.push_back("self-deleting " + std::to_string(wParam));
            delete this;
        }
        return result;
    }
};

} // namespace

TEST(CSubclassWnd, AHookMayLetGoDestroyItsWindowOrGoItselfDuringItsOwnMessage) {
    {
        SCOPED_TRACE("lets go, then passes the message on");
        HWND hWnd = MakeWindow();
        const WNDPROC original = ProcOf(hWnd);
        CNamedHook hook("hook");
        hook.HookWindow(hWnd);
        hook.m_before = [](CNamedHook& h, UINT msg, WPARAM, LPARAM) {
            if (msg == WM_APP) {
                h.HookWindow(nullptr);
            }
        };
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 101);
        EXPECT_EQ(g_log, (Log{"hook 1", "original 1"}));
        EXPECT_EQ(hook.m_hWnd, nullptr);
        EXPECT_EQ(ProcOf(hWnd), original);
        DestroyWindow(hWnd);
    }
    {
        SCOPED_TRACE("destroys its window, then passes the message on");
        HWND hWnd = MakeWindow();
        CNamedHook hook("hook");
        hook.HookWindow(hWnd);
        hook.m_before = [](CNamedHook& h, UINT msg, WPARAM, LPARAM) {
            if (msg == WM_APP) {
                DestroyWindow(h.m_hWnd);
            }
        };
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 0) << "a gone window has no one to hand the message to";
        EXPECT_EQ(g_log, (Log{"hook 1", "original ncdestroy"}));
        EXPECT_FALSE(IsWindow(hWnd));
        EXPECT_EQ(hook.m_hWnd, nullptr);
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), nullptr);
    }
    {
        SCOPED_TRACE("passes the message on, then deletes itself");
        HWND hWnd = MakeWindow();
        const WNDPROC original = ProcOf(hWnd);
        CNamedHook stays("stays");
        stays.HookWindow(hWnd);
        auto* pHook = new CSelfDeletingHook;
        pHook->HookWindow(hWnd);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 1, 0), 101);
        EXPECT_EQ(g_log, (Log{"stays 1", "original 1", "self-deleting 1"}));
        EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hWnd), &stays);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 2, 0), 102);
        EXPECT_EQ(g_log, (Log{"stays 2", "original 2"}));
        stays.HookWindow(nullptr);
        EXPECT_EQ(ProcOf(hWnd), original);
        DestroyWindow(hWnd);
    }
}

TEST(CSubclassWnd, CalledOutsideAnyMessageTheBaseGoesAlongTheHooksToTheOldProcedure) {
    HWND hWnd = MakeWindow();
    CNamedHook older("older"), newer("newer");
    older.HookWindow(hWnd);
    newer.HookWindow(hWnd);
    g_log.clear();
    EXPECT_EQ(newer.WindowProc(WM_APP, 3, 0), 103);
    EXPECT_EQ(g_log, (Log{"newer 3", "older 3", "original 3"}));
    DestroyWindow(hWnd);
    // Detached: nothing to hand the message to.
    EXPECT_EQ(older.WindowProc(WM_APP, 4, 0), 0);
}

TEST(CSubclassWnd, AThrowingHookStillGetsTheMessageItsProcessingOnce) {
    for (bool afterPassingOn : {false, true}) {
        SCOPED_TRACE(afterPassingOn ? "throws after passing the message on" : "throws before passing it on");
        HWND hWnd = MakeWindow();
        struct CThrowingHook : CSubclassWnd {
            bool bAfter = false;
            LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
                if (msg != WM_APP) {
                    return CSubclassWnd::WindowProc(msg, wParam, lParam);
                }
                if (bAfter) {
                    CSubclassWnd::WindowProc(msg, wParam, lParam);
                }
                throw std::runtime_error("hook failed");
            }
        } hook;
        hook.bAfter = afterPassingOn;
        hook.HookWindow(hWnd);
        g_log.clear();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 5, 0), 105);
        EXPECT_EQ(g_log, (Log{"original 5"}));
        // Still hooked and working.
        EXPECT_EQ(ProcOf(hWnd), CSubclassWnd::HookWndProc);
        DestroyWindow(hWnd);
        EXPECT_EQ(hook.m_hWnd, nullptr);
    }
}

namespace {

// The About box run by the framework's modal loop, with a hook put on it once it exists.
class CHookedDialog : public CDialog {
  public:
    CHookedDialog() : CDialog(IDD_ABOUTBOX) {}
    CNamedHook m_hook{"dialog hook"};
    Log m_events;
    bool m_bHookedAtEnd = true;
    using CWnd::m_hWnd;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_hook.HookWindow(m_hWnd);
        m_hook.m_before = [this](CNamedHook&, UINT msg, WPARAM wParam, LPARAM) {
            if (msg == WM_COMMAND) {
                m_events.push_back("hook sees command " + std::to_string(LOWORD(wParam)));
            }
        };
        // Through the modal loop: an Enter key reaches the dialog manager, which sends IDOK.
        PostMessageW(GetDlgItem(m_hWnd, IDOK), WM_KEYDOWN, VK_RETURN, 0x001C0001);
        return TRUE;
    }
    void OnOK() override {
        m_events.push_back("dialog OnOK");
        CDialog::OnOK();
    }
    void OnDestroy() override {
        m_bHookedAtEnd = m_hook.m_hWnd == m_hWnd;
        CDialog::OnDestroy();
    }
};

} // namespace

TEST(CSubclassWnd, AFrameworkDialogKeepsWorkingWithAHookOnIt) {
    CHookedDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events, (Log{"hook sees command 1", "dialog OnOK"}));
    EXPECT_TRUE(dlg.m_bHookedAtEnd);
    // The window's end took the hook off.
    EXPECT_EQ(dlg.m_hook.m_hWnd, nullptr);
}
