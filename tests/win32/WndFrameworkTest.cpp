// What the framework must give the controls, hooks and hosted objects built on it: subclassing
// that survives foreign procedures on top, objects for windows others create, reflected
// notifications, a pre-translate chain in the modal loop, and a window procedure that neither
// lets exceptions through nor loses the message it is handling.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fw/Dialog.h"
#include "resource.h"

using namespace tavoro;

namespace {

using Events = std::vector<std::string>;

// The window's own procedure: answers WM_APP with 5 and records what reaches it.
std::vector<std::pair<UINT, WPARAM>> g_original;
// DefWindowProcW answers WM_APP with 0, so a 5 shows that the message came all the way down to
// this procedure. Just three messages are recorded, which keeps the expected lists short and free
// of the other traffic a window gets. The record is shared by the whole program, so a test that
// compares it clears it first.
LRESULT CALLBACK OriginalProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP || msg == WM_DESTROY || msg == WM_NCDESTROY) {
        g_original.emplace_back(msg, wParam);
    }
    if (msg == WM_APP) {
        return 5;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

HWND OriginalWindow(HWND hParent = nullptr) {
    // The class is registered on the first call and its atom is kept. A second registration of the
    // same name in this process would fail and give 0.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = OriginalProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavoroFrameworkTestOriginal";
        return RegisterClassExW(&wc);
    }();
    // Without WS_VISIBLE the window never appears on screen. It belongs to the thread that calls
    // this function, and that thread has to handle its messages.
    return CreateWindowExW(0, MAKEINTATOM(atom), L"original", hParent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 100,
                           100, hParent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Foreign code that replaced the window procedure the classic way, on top of our objects.
WNDPROC g_foreignPrevious = nullptr;
// Counts WM_APP alone, so that other messages passing through cannot disturb the expected numbers.
int g_foreignCalls = 0;
LRESULT CALLBACK ForeignProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        ++g_foreignCalls;
    }
    // The previous procedure goes through CallWindowProcW, because the value SetWindowLongPtrW
    // returns may be a special handle and not an address that can be called directly.
    return CallWindowProcW(g_foreignPrevious, hWnd, msg, wParam, lParam);
}

// Answers WM_APP with its own number and keeps a log outside itself, so the log outlives it.
class CAnswerWnd : public CWnd {
  public:
    // The default answer 42 differs from the 5 of OriginalProc and the 0 of DefWindowProcW, so the
    // result of WM_APP tells who handled it. The log is not owned and must outlive the object,
    // since it may be written while the window is being destroyed.
    explicit CAnswerWnd(LRESULT answer = 42, Events* pLog = nullptr) : m_answer(answer), m_pLog(pLog) {}
    using CWnd::m_hWnd;
    // Asked before anything else in WindowProc. It gets the object itself, so a handler can call
    // Default or use the window handle without capturing them.
    std::function<LRESULT(CAnswerWnd&, UINT, WPARAM, LPARAM)> m_onMessage; // may take any message
    using CWnd::Default;

  protected:
    // The order is the handler, then the fixed answer to WM_APP, then the framework. Nothing is
    // caught here: an exception from the handler travels on to the framework's window procedure,
    // which is what the exception tests rely on.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (m_onMessage) {
            // Handlers signal "not mine" with -12345.
            const LRESULT r = m_onMessage(*this, msg, wParam, lParam);
            // The marker is an ordinary LRESULT, so a handler cannot use -12345 as a real result.
            if (r != -12345) {
                return r;
            }
        }
        if (msg == WM_APP) {
            return m_answer;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    void OnDestroy() override {
        Log("destroy");
        CWnd::OnDestroy();
    }
    // Does not delete the object, so the tests can keep these objects on the stack and look at
    // them after the window is gone.
    void PostNcDestroy() override { Log("gone"); }
    void Log(const char* s) {
        if (m_pLog != nullptr) {
            m_pLog->push_back(s);
        }
    }

  private:
    LRESULT m_answer;
    Events* m_pLog;
};

} // namespace

TEST(CWndSubclassing, LettingGoUnderAForeignProcedureKeepsTheChainWhole) {
    HWND hWnd = OriginalWindow();
    // Kept so that the end of the test can show that the window got exactly its first procedure
    // back, not merely one that behaves like it.
    const LONG_PTR original = GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
    CAnswerWnd ours;
    ASSERT_TRUE(ours.SubclassWindow(hWnd));
    // What the foreign code saves here is the procedure that was on the window after our
    // subclassing. It goes on calling that address even after our object has let go.
    g_foreignPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    g_foreignCalls = 0;
    // ForeignProc counts the message and passes it down, and our object answers it, so the 5 of
    // OriginalProc does not appear.
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 42);

    // Our object goes while the foreign procedure still sits on top: the foreign procedure and
    // the window's own procedure still get every message.
    EXPECT_EQ(ours.UnsubclassWindow(), hWnd);
    // The foreign procedure still calls the address it saved, so the framework has to pass the
    // message on from there without an object. The count goes from 1 to 2 and the answer is now
    // the window's own 5.
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 5);
    EXPECT_EQ(g_foreignCalls, 2);
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);

    // The foreign code puts back what it found; the window still works.
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_foreignPrevious));
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 5);
    // The count stays at 2, because ForeignProc is no longer in the chain.
    EXPECT_EQ(g_foreignCalls, 2);
    // Nothing of ours is left in the chain once it is ours alone again.
    EXPECT_EQ(GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);
    DestroyWindow(hWnd);
}

// Two objects share one window and are released in both orders. The remaining one must stay
// reachable whether it was above or below the one that left.
TEST(CWndSubclassing, ObjectsLetGoInAnyOrder) {
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first attached goes first" : "last attached goes first");
        HWND hWnd = OriginalWindow();
        const LONG_PTR original = GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
        // Different answers show which object handled WM_APP.
        CAnswerWnd first(1), second(2);
        ASSERT_TRUE(first.SubclassWindow(hWnd));
        ASSERT_TRUE(second.SubclassWindow(hWnd));
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 2); // the newest hears first
        CAnswerWnd& goes = firstGoesFirst ? first : second;
        CAnswerWnd& stays = firstGoesFirst ? second : first;
        goes.UnsubclassWindow();
        // If the first object leaves, the second still answers 2. If the second leaves, the
        // message falls to the first, which answers 1.
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), firstGoesFirst ? 2 : 1);
        EXPECT_EQ(CWnd::FromHandle(hWnd), &stays);
        stays.UnsubclassWindow();
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 0, 0), 5);
        // The original procedure comes back only when the last object has left, whichever one that
        // is.
        EXPECT_EQ(GetWindowLongPtrW(hWnd, GWLP_WNDPROC), original);
        EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
        DestroyWindow(hWnd);
    }
}

TEST(CWndSubclassing, AnInstancePropertyNamedLikeTheFrameworkCannotHijackTheObject) {
    // A copy of the program renamed to "Tavoro.CWnd.exe" marks its window with a property of
    // that base name and the value 1.
    for (const wchar_t* name : {L"Tavoro.CWnd", L"Tavoro.Wnd", L"TAVORO.CWND"}) {
        CAnswerWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, L"own", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
        // Window property names are compared without regard to case, so the upper-case spelling
        // names the same property as the first one. Were the framework to read its object from
        // such a property, it would take the value 1 for a pointer.
        SetPropW(wnd.m_hWnd, name, reinterpret_cast<HANDLE>(1));
        EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
        EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_APP, 0, 0), 42);
        // A property set on a window should be removed before the window is destroyed, and here
        // the code that set it does so.
        RemovePropW(wnd.m_hWnd, name);
        wnd.DestroyWindow();
    }
}

// Foreign code on top that keeps a window's last message to itself: nothing below it learns
// that the window is gone.
WNDPROC g_swallowPrevious = nullptr;
// Everything except WM_NCDESTROY is passed on, so the object below works normally until the very
// end and still sees WM_DESTROY.
LRESULT CALLBACK SwallowNcDestroyProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCDESTROY) {
        return 0;
    }
    return CallWindowProcW(g_swallowPrevious, hWnd, msg, wParam, lParam);
}

TEST(CWndSubclassing, AWindowThatWentUnseenHasNoObjectAndItsObjectLetsGoQuietly) {
    HWND hWnd = OriginalWindow();
    {
        // The inner scope makes the destructor run after the window has gone but while the object
        // still holds its handle.
        CAnswerWnd ours;
        ASSERT_TRUE(ours.SubclassWindow(hWnd));
        g_swallowPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwallowNcDestroyProc)));
        ::DestroyWindow(hWnd);
        ASSERT_FALSE(IsWindow(hWnd));
        EXPECT_EQ(ours.m_hWnd, hWnd) << "the object never heard of the end";
        // A window that is gone leads to no object, as if it had taken its record with it.
        EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
    } // the object lets go of a window that no longer exists, without touching it
}

namespace {

// Shared by the test and the window thread. The thread fills in the window and object before it
// sets the event, and the test reads them only after waiting for it, so the event orders the
// accesses. The test closes the event handle.
struct CThreadWindow {
    HWND hWnd = nullptr;
    HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CAnswerWnd* pObject = nullptr;
};

// The window is created here because its messages are handled on the thread that creates it. The
// object lives on this thread's stack, so the pointer given to the test is good only while the
// loop runs.
DWORD WINAPI RunWindowThread(void* p) {
    auto* t = static_cast<CThreadWindow*>(p);
    CAnswerWnd object(77);
    t->hWnd = OriginalWindow();
    t->pObject = object.SubclassWindow(t->hWnd) ? &object : nullptr;
    // Set even if subclassing failed. The test then finds a null object at once and does not have
    // to wait for the timeout.
    SetEvent(t->hReady);
    MSG msg;
    // Nobody posts WM_QUIT here. The default processing of WM_CLOSE destroys the window inside
    // DispatchMessageW, and IsWindow then ends the loop before GetMessageW could wait for a
    // message that never comes. The comparison with 0 also ends it on the error value -1.
    while (IsWindow(t->hWnd) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return 0;
}

} // namespace

TEST(CWndSubclassing, AnObjectOnAnotherThreadsWindowIsFoundAndAnsweredFromThisThread) {
    CThreadWindow t;
    HANDLE hThread = CreateThread(nullptr, 0, &RunWindowThread, &t, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    // The limit of five seconds turns a hang in the other thread into a failed test.
    ASSERT_EQ(WaitForSingleObject(t.hReady, 5000), WAIT_OBJECT_0);
    ASSERT_NE(t.pObject, nullptr);
    EXPECT_EQ(CWnd::FromHandle(t.hWnd), t.pObject);
    // Answered on the window's own thread by the object that thread put on it.
    EXPECT_EQ(SendMessageW(t.hWnd, WM_APP, 0, 0), 77);
    // Closed from here: the object on the other thread hears it and lets go.
    PostMessageW(t.hWnd, WM_CLOSE, 0, 0);
    // The thread can finish only after its loop has seen the window go, so the checks below run
    // when the destruction is complete.
    EXPECT_EQ(WaitForSingleObject(hThread, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(t.hWnd));
    EXPECT_EQ(CWnd::FromHandle(t.hWnd), nullptr);
    CloseHandle(hThread);
    CloseHandle(t.hReady);
}

TEST(CWndDefault, AHandlerThatDestroysItsWindowHandsNothingWrongOn) {
    g_original.clear();
    HWND hWnd = OriginalWindow();
    Events log;
    CAnswerWnd wnd(42, &log);
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    // Starts at -1 so that the 0 expected below proves that Default ran and returned, and was not
    // skipped.
    LRESULT afterDestroy = -1;
    wnd.m_onMessage = [&](CAnswerWnd& w, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_APP) {
            return -12345;
        }
        ::DestroyWindow(w.m_hWnd);
        // The object has lost its window by now, so there is nowhere to hand the message. Default
        // must return 0 and must not call OriginalProc for a dead window.
        afterDestroy = w.Default();
        return 9;
    };
    // The handler's own result still reaches the sender, although its window went away during the
    // call.
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 7, 0), 9);
    EXPECT_EQ(afterDestroy, 0);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(log, (Events{"destroy", "gone"}));
    // The window's own procedure saw its destruction once, and never a message after it.
    const std::vector<std::pair<UINT, WPARAM>> expected{{WM_DESTROY, 0}, {WM_NCDESTROY, 0}};
    EXPECT_EQ(g_original, expected);
}

// Default takes no arguments, so the framework has to remember the message being handled. That
// memory must be kept per call and restored after a nested one, or the outer handler would hand on
// the inner message.
TEST(CWndDefault, ANestedMessageDoesNotChangeWhatTheOuterHandlerHandsOn) {
    g_original.clear();
    HWND hWnd = OriginalWindow();
    CAnswerWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    wnd.m_onMessage = [&](CAnswerWnd& w, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg != WM_APP) {
            return -12345;
        }
        if (wParam == 7) {
            SendMessageW(w.m_hWnd, WM_APP, 8, 0); // handled by the default: the original sees 8
        }
        // With wParam 7 the nested message is finished first and records 8. This call must then
        // hand on 7 again, which gives the order 8, 7 in the record.
        return w.Default();
    };
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 7, 0), 5);
    // A framework that kept only the latest message would record 8 twice.
    const std::vector<std::pair<UINT, WPARAM>> expected{{WM_APP, 8}, {WM_APP, 7}};
    EXPECT_EQ(g_original, expected);
    wnd.DestroyWindow();
}

TEST(CWndLifetime, AnAutoDestroyingObjectRunsItsOwnHandlersWhenItGoes) {
    Events log;
    HWND hWnd = nullptr;
    {
        // The log is declared outside the block, because the handlers write to it while the object
        // is being destroyed.
        CAutoDestroyWnd<CAnswerWnd> wnd(42, &log);
        ASSERT_TRUE(wnd.CreateEx(0, L"own", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hWnd));
    // Both entries come from CAnswerWnd's overrides, so the window must be destroyed while that
    // part of the object is still whole. The plain destructor in the next test comes too late for
    // this.
    EXPECT_EQ(log, (Events{"destroy", "gone"}));
}

TEST(CWndLifetime, ThePlainDestructorStillDestroysButCallsNoHandlerOfAHalfGoneObject) {
    Events log;
    HWND hWnd = nullptr;
    {
        CAnswerWnd wnd(42, &log);
        ASSERT_TRUE(wnd.CreateEx(0, L"own", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hWnd));
    // Once the destructor of CWnd runs, the CAnswerWnd part no longer exists and virtual calls do
    // not reach its overrides. The window is destroyed all the same, but nothing is logged.
    EXPECT_TRUE(log.empty());
}

namespace {

Events g_classLog;
// Counts the living objects. The tests never delete one themselves, so a falling count shows the
// framework doing it.
int g_classObjects = 0;

// The framework creates these objects for the windows of a registered class, so the test has no
// variable for them and follows them through the log, the count and FromHandle.
class CClassObject : public CWnd {
  public:
    CClassObject() { ++g_classObjects; }
    ~CClassObject() override {
        --g_classObjects;
        g_classLog.push_back("deleted");
    }
    using CWnd::m_hWnd;

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Logged to prove that the object is already attached during WM_NCCREATE, before
        // CreateWindowExW has returned a handle to anyone.
        if (msg == WM_NCCREATE) {
            g_classLog.push_back("nccreate");
        }
        if (msg == WM_APP) {
            // The object answers with its own address, so a test can compare the one that handled
            // the message with the one FromHandle finds. LRESULT is wide enough to hold a pointer.
            return reinterpret_cast<LRESULT>(this);
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    int OnCreate(CREATESTRUCTW* pcs) override {
        g_classLog.push_back("create");
        return CWnd::OnCreate(pcs);
    }
};

} // namespace

TEST(CWndObjectClass, EveryWindowOfTheClassGetsItsOwnObjectFromItsFirstMessage) {
    ASSERT_TRUE(CWnd::RegisterObjectClass<CClassObject>(L"TavoroFrameworkTestObjectClass"));
    // Registering the same name for the same object type again must succeed, so callers need not
    // keep track of whether they have done it.
    ASSERT_TRUE(CWnd::RegisterObjectClass<CClassObject>(L"TavoroFrameworkTestObjectClass"));
    g_classLog.clear();
    HWND a = CreateWindowExW(0, L"TavoroFrameworkTestObjectClass", L"a", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND b = CreateWindowExW(0, L"TavoroFrameworkTestObjectClass", L"b", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_classObjects, 2);
    // The cast checks the type as well as the presence of an object: any other kind of CWnd would
    // give null.
    auto* pa = dynamic_cast<CClassObject*>(CWnd::FromHandle(a));
    auto* pb = dynamic_cast<CClassObject*>(CWnd::FromHandle(b));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(SendMessageW(a, WM_APP, 0, 0), reinterpret_cast<LRESULT>(pa));
    EXPECT_EQ(pa->m_hWnd, a);
    // Each window runs through its whole creation before the next begins, and no "deleted" appears
    // in between.
    EXPECT_EQ(g_classLog, (Events{"nccreate", "create", "nccreate", "create"}));
    DestroyWindow(a);
    DestroyWindow(b);
    // Destroying the windows is enough to delete both objects.
    EXPECT_EQ(g_classObjects, 0);
}

TEST(CWndObjectClass, ADialogTemplateCreatesTheControlWithItsObject) {
    // Template 102 names control 1002 by a class id; registered here as an object class (over
    // any stand-in an earlier test of this process registered under that name).
    UnregisterClassW(L"{8856F961-340A-11D0-A96B-00C04FD705A2}", GetModuleHandleW(nullptr));
    ASSERT_TRUE(CWnd::RegisterObjectClass<CClassObject>(L"{8856F961-340A-11D0-A96B-00C04FD705A2}"));
    // Given back afterwards: a later test of this process registers the real browser host there.
    struct CGiveBackName {
        // Runs on every way out of the test, including a failed ASSERT, which returns from the
        // function at once. Being declared before the dialog, it is destroyed after it.
        ~CGiveBackName() { UnregisterClassW(L"{8856F961-340A-11D0-A96B-00C04FD705A2}", GetModuleHandleW(nullptr)); }
    } giveBack;
    struct CHost : CDialog {
        CHost() : CDialog(IDD_QUILLAM_DIALOG) {}
        CClassObject* pControl = nullptr;
        HWND hControl = nullptr;
        // The control must already have its object when the dialog is initialised. EndDialog is
        // called right here, so the modal loop ends without any input.
        BOOL OnInitDialog() override {
            hControl = GetDlgItem(m_hWnd, IDC_EXPLORER1);
            pControl = dynamic_cast<CClassObject*>(CWnd::FromHandle(hControl));
            EndDialog(IDOK);
            return TRUE;
        }
    } host;
    // The count is compared with its value before the dialog, so the test does not depend on
    // objects left by others.
    const int before = g_classObjects;
    EXPECT_EQ(host.DoModal(), IDOK);
    // The pointer is only compared with null. The object went with its window when the dialog
    // closed, so it must not be used any more.
    ASSERT_NE(host.pControl, nullptr);
    EXPECT_EQ(g_classObjects, before); // deleted with its window
    EXPECT_FALSE(IsWindow(host.hControl));
}

namespace {

// A button object that draws itself and hears its own clicks.
class CSelfDrawingButton : public CWnd {
  public:
    Events* m_pLog = nullptr;
    // Selects what OnChildNotify returns for a click: true keeps the click from the parent, false
    // lets it through.
    bool m_bEatClicks = false;
    using CWnd::m_hWnd;

  protected:
    // Receives the notifications that the control sends to its parent. TRUE means that the message
    // is finished and *pResult is the answer, FALSE lets the parent handle it as usual.
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (msg == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Compares the window named in the drawing request with its own, so a request
            // reflected to the wrong control shows up in the log under another text.
            m_pLog->push_back(dis->hwndItem == m_hWnd ? "button draws itself" : "someone else's drawing");
            *pResult = TRUE;
            return TRUE;
        }
        if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            m_pLog->push_back("button hears its click");
            *pResult = 0;
            return m_bEatClicks ? TRUE : FALSE;
        }
        return FALSE;
    }
};

class CParentWnd : public CWnd {
  public:
    Events* m_pLog = nullptr;
    using CWnd::m_hWnd;

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Reached only if the drawing was not reflected or the button declined it, so the tests
        // expect this entry to be absent.
        if (msg == WM_DRAWITEM) {
            m_pLog->push_back("parent draws");
            return TRUE;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // 77 is the identifier the tests give the button when they create it.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 77) {
            m_pLog->push_back("parent hears the click");
            return TRUE;
        }
        return FALSE;
    }
};

} // namespace

TEST(CWndReflection, AnOwnerDrawnButtonDrawsAndHearsItselfBeforeItsParent) {
    for (bool eat : {false, true}) {
        SCOPED_TRACE(eat ? "the button keeps its clicks" : "the button passes its clicks on");
        Events log;
        CParentWnd parent;
        parent.m_pLog = &log;
        ASSERT_TRUE(parent.CreateEx(0, L"parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
        // Declared after the parent and therefore destroyed first if an assertion leaves the test
        // early.
        CAutoDestroyWnd<CSelfDrawingButton> button;
        button.m_pLog = &log;
        button.m_bEatClicks = eat;
        ASSERT_TRUE(button.CreateEx(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                    RECT{10, 10, 90, 40}, parent.m_hWnd, 77));
        UpdateWindow(parent.m_hWnd);
        // RDW_UPDATENOW makes the button paint before the call returns, so its entry is in the log
        // without a message loop.
        RedrawWindow(button.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // The button answers BM_CLICK by sending WM_COMMAND with BN_CLICKED to its parent, and the
        // call returns only after that has been handled.
        SendMessageW(button.m_hWnd, BM_CLICK, 0, 0);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), "button draws itself");
        EXPECT_EQ(std::count(log.begin(), log.end(), "parent draws"), 0);
        // How often the button draws may vary, since a click can repaint it. The exact comparison
        // is therefore limited to the click entries.
        Events clicks;
        std::copy_if(log.begin(), log.end(), std::back_inserter(clicks),
                     [](const std::string& e) { return e.find("click") != std::string::npos; });
        EXPECT_EQ(clicks, eat ? Events{"button hears its click"}
                              : (Events{"button hears its click", "parent hears the click"}));
        button.DestroyWindow();
        parent.DestroyWindow();
    }
}

TEST(CWndExceptions, AThrowingHandlerGetsTheDefaultProcessingAndTheWindowLivesOn) {
    // The last one throws an int, which a handler for std::exception would not catch.
    const std::vector<std::pair<const char*, std::function<void()>>> throwers{
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"runtime_error", [] { throw std::runtime_error("boom"); }},
        {"not an exception class", [] { throw 17; }},
    };
    for (const auto& [name, thrower] : throwers) {
        SCOPED_TRACE(name);
        CAnswerWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, L"before", WS_OVERLAPPED, RECT{0, 0, 120, 80}, nullptr));
        // Throws for WM_SETTEXT alone and before anything has handled it, so the new text can come
        // only from the framework running the default processing afterwards.
        wnd.m_onMessage = [&](CAnswerWnd&, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_SETTEXT) {
                thrower();
            }
            return -12345;
        };
        // The default processing of the message still happens: the text is set.
        EXPECT_TRUE(SendMessageW(wnd.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"after")));
        wchar_t text[16] = {};
        GetWindowTextW(wnd.m_hWnd, text, 16);
        EXPECT_STREQ(text, L"after");
        // And the object still handles the next message.
        EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_APP, 0, 0), 42);
        wnd.m_onMessage = nullptr;
        wnd.DestroyWindow();
    }
}

namespace {

class CKeyDialog : public CDialog {
  public:
    CKeyDialog() : CDialog(IDD_ABOUTBOX) {}
    Events m_log;
    std::function<void(CKeyDialog&)> m_onInit;
    // Starts as true, so a test that expects false also proves that OnInitDialog has run.
    bool m_bVisibleAtInit = true;
    using CWnd::m_hWnd;

    // Only records and never takes a message, so the dialog manager still gets every key that
    // comes this far.
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN) {
            m_log.push_back(pMsg->hwnd == m_hWnd ? "dialog sees its key" : "dialog sees a child's key");
        }
        return FALSE;
    }

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_bVisibleAtInit = ::IsWindowVisible(m_hWnd) != FALSE;
        if (m_onInit) {
            m_onInit(*this);
        }
        // TRUE leaves it to the dialog manager to set the initial focus.
        return TRUE;
    }
    void OnOK() override {
        m_log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        m_log.push_back("cancel");
        CDialog::OnCancel();
    }
};

// Takes the Enter key for itself, as a hosted control does for a page's form.
class CKeyEatingChild : public CWnd {
  public:
    Events* m_pLog = nullptr;
    // TRUE ends the handling of the message: neither the dialog's own PreTranslateMessage nor the
    // dialog manager sees it, and it is not dispatched.
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
            m_pLog->push_back("child takes Enter");
            return TRUE;
        }
        return FALSE;
    }
};

} // namespace

TEST(CDialogLoop, KeysGoToTheTargetAndItsAncestorsBeforeTheDialogManager) {
    CKeyDialog dlg;
    CKeyEatingChild child;
    child.m_pLog = &dlg.m_log;
    dlg.m_onInit = [&](CKeyDialog& d) {
        HWND hOk = GetDlgItem(d.m_hWnd, IDOK);
        ASSERT_TRUE(child.SubclassWindow(hOk));
        // Both keys are posted, not sent, because only messages taken from the queue pass through
        // PreTranslateMessage. They wait there until the modal loop starts.
        PostMessageW(hOk, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(hOk, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    };
    // Esc is what closes the dialog. If Enter had reached the dialog manager first, the result
    // would have been IDOK.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Enter never became IDOK; Esc went past the child and the dialog to the dialog manager.
    EXPECT_EQ(dlg.m_log, (Events{"child takes Enter", "dialog sees a child's key", "cancel"}));
}

TEST(CDialogLoop, AHiddenDialogIsShownWhenTheLoopFirstGoesIdle) {
    CKeyDialog dlg; // template 100 has no WS_VISIBLE
    bool visibleWhenIdle = false;
    // Windows produces WM_TIMER only when no other message is waiting, so the loop has had the
    // chance to go idle before the hook looks.
    dlg.m_onInit = [&](CKeyDialog& d) { SetTimer(d.m_hWnd, 1, 50, nullptr); };
    struct CTimerHook : CWnd {
        bool* pVisible = nullptr;
        CDialog* pDlg = nullptr;
        // Sits on top of the dialog's own object and takes the timer message, notes whether the
        // window is visible at that moment and then ends the dialog.
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg == WM_TIMER) {
                KillTimer(m_hWnd, 1);
                *pVisible = ::IsWindowVisible(m_hWnd) != FALSE;
                pDlg->EndDialog(IDOK);
                return 0;
            }
            return CWnd::WindowProc(msg, wParam, lParam);
        }
    } hook;
    hook.pVisible = &visibleWhenIdle;
    hook.pDlg = &dlg;
    // Copied, because the assignment below replaces m_onInit. Calling dlg.m_onInit from inside the
    // new handler would call itself without end.
    auto init = dlg.m_onInit;
    dlg.m_onInit = [&](CKeyDialog& d) {
        // The hook must be on the window before the timer is started by the call below.
        hook.SubclassWindow(d.m_hWnd);
        init(d);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.m_bVisibleAtInit);
    EXPECT_TRUE(visibleWhenIdle);
}

TEST(CDialogLoop, AQuitMessageEndsTheLoopAndIsPostedAgainForTheOuterOne) {
    CKeyDialog dlg;
    dlg.m_onInit = [](CKeyDialog&) { PostQuitMessage(3); };
    // No button ended the dialog, so the result is -1 and neither IDOK nor IDCANCEL.
    EXPECT_EQ(dlg.DoModal(), -1);
    MSG msg{};
    // Besides checking the repeated message, this takes it out of the queue. Left there, it would
    // end the loop of the next test that runs one.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(CDialogLoop, AnExceptionInInitialisationLeavesAWorkingDialog) {
    CKeyDialog dlg;
    dlg.m_onInit = [](CKeyDialog& d) {
        // Posted before the exception so that the loop has something to end it. If the dialog
        // survives, the command reaches OnOK in the normal way.
        PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0);
        throw std::runtime_error("initialisation failed half way");
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_log, (Events{"ok"}));
}

namespace {

// Freed memory is filled and kept, so a write after delete shows.
unsigned char* g_poisoned = nullptr;
std::size_t g_poisonedSize = 0;

// Adds nothing to CWnd but its own allocation, so that the memory can still be inspected after the
// framework has deleted the object.
class CClosingObject : public CWnd {
  public:
    static void* operator new(std::size_t n) { return ::operator new(n); }
    // Called after the destructors have run. As CWnd's destructor is virtual, n is the size of the
    // whole object even when it is deleted through a CWnd pointer.
    static void operator delete(void* p, std::size_t n) {
        std::memset(p, 0xDD, n);
        g_poisoned = static_cast<unsigned char*>(p); // kept, not freed, for the check
        g_poisonedSize = n;
    }
};

} // namespace

TEST(CWndObjectClass, AnObjectWhoseHandlerClosesItsOwnWindowIsDeletedOnlyAfterTheHandler) {
    ASSERT_TRUE(CWnd::RegisterObjectClass<CClosingObject>(L"TavoroFrameworkTestClosingClass"));
    HWND hWnd = CreateWindowExW(0, L"TavoroFrameworkTestClosingClass", L"c", WS_OVERLAPPED, 0, 0, 50, 50,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hWnd, nullptr);
    // Cleared so that a pointer found below can come only from this window's object.
    g_poisoned = nullptr;
    // The default processing of WM_CLOSE destroys the window from inside the object's handler.
    SendMessageW(hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hWnd));
    ASSERT_NE(g_poisoned, nullptr) << "the object was not deleted";
    // SendMessageW has returned, so the framework's code that was still running around the handler
    // has finished too. Had it written to the object after deleting it, some byte would no longer
    // hold the fill value.
    for (std::size_t i = 0; i < g_poisonedSize; ++i) {
        ASSERT_EQ(g_poisoned[i], 0xDD) << "written " << i << " bytes into the deleted object";
    }
    ::operator delete(g_poisoned);
}

TEST(CWndObjectClass, ANameThatBelongsToAnotherProcedureIsRefused) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavoroFrameworkTestTakenName";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // The name exists but leads to DefWindowProcW, so windows of that class would never get an
    // object. Contrast this with registering an object class twice, which succeeds.
    EXPECT_FALSE(CWnd::RegisterObjectClass<CClassObject>(L"TavoroFrameworkTestTakenName"));
}

TEST(CWndDefault, AHandlerThatThrowsAfterDefaultGetsNoSecondDefault) {
    g_original.clear();
    HWND hWnd = OriginalWindow();
    CAnswerWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    wnd.m_onMessage = [](CAnswerWnd& w, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_APP) {
            return -12345;
        }
        // The default runs once here, so OriginalProc has recorded the message and given 5 before
        // the exception. The framework must remember this and return that 5; running the default
        // again would add a second entry to the record.
        w.Default();
        throw std::runtime_error("after the default");
    };
    EXPECT_EQ(SendMessageW(hWnd, WM_APP, 3, 0), 5); // the default's own result
    const std::vector<std::pair<UINT, WPARAM>> expected{{WM_APP, 3}};
    EXPECT_EQ(g_original, expected);
    wnd.m_onMessage = nullptr;
    wnd.DestroyWindow();
}

TEST(CWndDefault, AHandlerThatLetsGoOfItsWindowStillHandsTheMessageOn) {
    for (bool withSecondObject : {false, true}) {
        SCOPED_TRACE(withSecondObject ? "another object below" : "alone on the window");
        g_original.clear();
        HWND hWnd = OriginalWindow();
        // Answers 11, so that the object below can be told from the window's own procedure, which
        // gives 5.
        CAnswerWnd below(11);
        if (withSecondObject) {
            ASSERT_TRUE(below.SubclassWindow(hWnd));
        }
        CAnswerWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(hWnd));
        wnd.m_onMessage = [](CAnswerWnd& w, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg != WM_APP) {
                return -12345;
            }
            // The object is off the window before it asks for the default. The message being
            // handled must still travel on to whatever was below, although m_hWnd is already null.
            w.UnsubclassWindow();
            return w.Default();
        };
        EXPECT_EQ(SendMessageW(hWnd, WM_APP, 4, 0), withSecondObject ? 11 : 5);
        EXPECT_EQ(wnd.m_hWnd, nullptr);
        // With a second object, WM_APP ends there with 11 and does not reach OriginalProc, so
        // there is nothing to compare.
        if (!withSecondObject) {
            const std::vector<std::pair<UINT, WPARAM>> expected{{WM_APP, 4}};
            EXPECT_EQ(g_original, expected);
        }
        DestroyWindow(hWnd);
    }
}

TEST(CWndReflection, EveryObjectOnTheControlIsAskedAndTheParentReflectsOnce) {
    Events log;
    CParentWnd parent;
    parent.m_pLog = &log;
    ASSERT_TRUE(parent.CreateEx(0, L"parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    // Both objects see each notification that reaches the parent. If each of them reflected it,
    // the button would hear one click twice.
    CAnswerWnd parentWrapper; // a second object on the parent, above its class object
    ASSERT_TRUE(parentWrapper.SubclassWindow(parent.m_hWnd));
    CAutoDestroyWnd<CSelfDrawingButton> button;
    button.m_pLog = &log;
    ASSERT_TRUE(button.CreateEx(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                RECT{10, 10, 90, 40}, parent.m_hWnd, 77));
    // This one is attached last and does not handle notifications. The framework must go on to the
    // drawing object below it and not stop at the newest.
    CAnswerWnd helper; // e.g. a tooltip helper on top of the drawing object
    ASSERT_TRUE(helper.SubclassWindow(button.m_hWnd));
    // Drops what was drawn during creation, before the helper was in place.
    log.clear();
    RedrawWindow(button.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageW(button.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_GE(std::count(log.begin(), log.end(), "button draws itself"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "parent draws"), 0);
    // Exactly one entry on each side: the click is reflected once, and as the button does not keep
    // it, the parent then handles it once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "button hears its click"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "parent hears the click"), 1);
    helper.UnsubclassWindow();
    button.DestroyWindow();
    parentWrapper.UnsubclassWindow();
    parent.DestroyWindow();
}

namespace {

DWORD WINAPI DestroyFromAnotherThread(void* p) {
    // Gives the dialog time to finish its initialisation and reach the point where its loop waits.
    Sleep(300);
    // Handled inside the dialog thread's wait for messages.
    SendMessageW(static_cast<HWND>(p), WM_APP + 1, 0, 0);
    return 0;
}

class CDestroyableDialog : public CKeyDialog {
  protected:
    // Destroys the window directly and does not go through EndDialog, so the loop is given no
    // result and has to notice by itself that its window is gone.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP + 1) {
            ::DestroyWindow(m_hWnd);
            return 0;
        }
        return CKeyDialog::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

// A message sent from another thread is handled inside the wait and is not returned to the loop as
// a queued message. A loop that simply waited for the next one could stay there for good after its
// window had gone.
TEST(CDialogLoop, ADialogDestroyedWhileTheLoopWaitsEndsTheLoop) {
    CAnswerWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, L"owner", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    struct COwned : CDestroyableDialog {
        HWND hOwner;
        // The parent has to be set before DoModal, which creates the dialog with it as owner.
        explicit COwned(HWND h) : hOwner(h) { m_hWndParent = h; }
    } dlg(owner.m_hWnd);
    HANDLE hThread = nullptr;
    dlg.m_onInit = [&](CKeyDialog& d) {
        hThread = CreateThread(nullptr, 0, &DestroyFromAnotherThread, d.m_hWnd, 0, nullptr);
    };
    EXPECT_EQ(dlg.DoModal(), -1);
    ASSERT_NE(hThread, nullptr);
    WaitForSingleObject(hThread, 5000);
    CloseHandle(hThread);
    // A modal dialog disables its owner while it runs. The owner must be usable again even when
    // the dialog ends in this unusual way.
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    owner.DestroyWindow();
}

TEST(CDialogLoop, AThrowingPreTranslateLosesNoMessage) {
    struct CThrowingDialog : CKeyDialog {
        BOOL PreTranslateMessage(MSG* pMsg) override {
            if (pMsg->message == WM_COMMAND) {
                // Thrown before the command has been dispatched, so the framework must treat the
                // message as not taken and carry on with it. If it were dropped, nothing would
                // close the dialog.
                throw std::runtime_error("pre-translate");
            }
            return FALSE;
        }
    } dlg;
    // Posted so that it passes through the loop. A sent message would go straight to the window
    // procedure and skip PreTranslateMessage.
    dlg.m_onInit = [](CKeyDialog& d) { PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(dlg.DoModal(), IDOK); // the posted command was still dispatched
    EXPECT_EQ(dlg.m_log, (Events{"ok"}));
}
