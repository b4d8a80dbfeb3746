// The second-start side of the single-instance rule: the instance name, finding the marked
// window among the top-level windows, and bringing it (and an open popup of it) to the front.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <thread>
#include <vector>

#include "TestText.h"
#include "platform/SingleInstance.h"

using namespace tavoro;

using tavoro::test::Pump;

namespace {

// A top-level window of a plain class, destroyed at the end of the test.
class CTopWindow {
public:
    explicit CTopWindow(DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr) {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TavoroSingleInstanceTest";
            return RegisterClassExW(&wc);
        }();
        m_hWnd = CreateWindowExW(0, MAKEINTATOM(atom), L"test", style, 100, 100, 300, 200, owner, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~CTopWindow() { DestroyWindow(m_hWnd); }
    operator HWND() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

std::wstring UniqueName(const wchar_t* stem) {
    return stem + std::to_wstring(GetCurrentProcessId());
}

} // namespace

TEST(InstanceNameOf, IsTheFileNameWithoutItsExtension) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"C:\\Apps\\Video\\video.exe", L"video"},
        {L"C:\\Apps\\Video\\my.video.exe", L"my.video"},
        {L"C:\\Apps\\Video\\Video.EXE", L"Video"},
        {L"C:\\Apps.v2\\video", L"video"},
        {L"C:\\Apps\\my video.exe", L"my video"},
        {L"video.exe", L"video"},
        {L"", L""},
        {L"C:\\\u6dd8 \u89c6\u9891\\\u6dd8 \u89c6\u9891.exe", L"\u6dd8 \u89c6\u9891"},
        {L"C:\\\u6dd8.\u89c6\u9891\\\u6dd8 \u89c6\u9891", L"\u6dd8 \u89c6\u9891"},
        // Beyond MAX_PATH: the base name is still the last component's.
        {L"C:\\" + std::wstring(300, L'\u5c42') + L"\\\u6dd8 \u89c6\u9891.exe", L"\u6dd8 \u89c6\u9891"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(InstanceNameOf(path), expected);
    }
}

TEST(InstanceNameOf, OfThisProcessMatchesItsFile) {
    EXPECT_EQ(GetInstanceName(), L"tavoro_win_tests");
}

TEST(FindInstanceWindow, FindsTheMarkedWindowHiddenOrNot) {
    const std::wstring name = UniqueName(L"TavoroFindTest");
    CTopWindow plain, marked, other;
    ASSERT_NE(HWND(marked), nullptr);
    EXPECT_EQ(FindInstanceWindow(name), nullptr);

    SetPropW(marked, name.c_str(), reinterpret_cast<HANDLE>(1));
    SetPropW(other, (name + L"x").c_str(), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(FindInstanceWindow(name), HWND(marked)); // hidden windows count: the tray case

    ShowWindow(marked, SW_SHOWNOACTIVATE);
    EXPECT_EQ(FindInstanceWindow(name), HWND(marked));

    RemovePropW(marked, name.c_str());
    EXPECT_EQ(FindInstanceWindow(name), nullptr);
    EXPECT_EQ(FindInstanceWindow(L""), nullptr);
}

TEST(FindInstanceWindow, MatchesAChineseNameWithSpacesExactly) {
    const std::wstring name = UniqueName(L"\u6dd8 \u89c6\u9891 ");
    CTopWindow marked;
    SetPropW(marked, name.c_str(), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(FindInstanceWindow(name), HWND(marked));
    EXPECT_EQ(FindInstanceWindow(UniqueName(L"\u6dd8\u89c6\u9891 ")), nullptr);
    EXPECT_EQ(FindInstanceWindow(UniqueName(L"\u6dd8 \u89c6 ")), nullptr);
}

TEST(FindInstanceWindow, TakesTheTopmostOfTwoMarkedWindows) {
    const std::wstring name = UniqueName(L"TavoroOrderTest");
    CTopWindow lower, upper;
    SetPropW(lower, name.c_str(), reinterpret_cast<HANDLE>(1));
    SetPropW(upper, name.c_str(), reinterpret_cast<HANDLE>(1));
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(FindInstanceWindow(name), HWND(upper));
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(FindInstanceWindow(name), HWND(lower));
}

TEST(ActivateInstanceWindow, ShowsAHiddenWindowInFront) {
    CTopWindow window;
    ASSERT_FALSE(IsWindowVisible(window));
    ActivateInstanceWindow(window);
    Pump();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), HWND(window));
}

TEST(ActivateInstanceWindow, RestoresAMinimisedWindow) {
    CTopWindow window;
    ShowWindow(window, SW_SHOWMINIMIZED);
    Pump();
    ASSERT_TRUE(IsIconic(window));
    ActivateInstanceWindow(window);
    Pump();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST(ActivateInstanceWindow, BringsTheOpenPopupAboveItsOwner) {
    CTopWindow owner;
    ShowWindow(owner, SW_SHOW);
    CTopWindow popup(WS_POPUP | WS_CAPTION | WS_SYSMENU, owner);
    ShowWindow(popup, SW_SHOW);
    SetForegroundWindow(popup);
    Pump();
    // Something else comes to the front, then the owner is hidden to the tray.
    CTopWindow elsewhere;
    ShowWindow(elsewhere, SW_SHOW);
    SetForegroundWindow(elsewhere);
    ShowWindow(owner, SW_HIDE);
    Pump();
    ASSERT_NE(GetForegroundWindow(), HWND(popup));

    ActivateInstanceWindow(owner);
    Pump();
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_EQ(GetForegroundWindow(), HWND(popup));
}

namespace {

// A semaphore of the name, made with an access list given in SDDL; null when refused.
HANDLE MakeSemaphore(const std::wstring& name, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    HANDLE h = CreateSemaphoreW(&sa, 1, 1, name.c_str());
    LocalFree(sd);
    return h;
}

} // namespace

TEST(CreateInstanceSemaphore, TellsFirstFromRunningFromRefused) {
    const std::wstring name = UniqueName(L"TavoroSemaphoreTest");
    CHandle first;
    DWORD error = 1;
    ASSERT_EQ(CreateInstanceSemaphore(name, first, error), InstanceSemaphore::created);
    EXPECT_TRUE(first);
    EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(InstanceSemaphoreExists(name));

    // Made already: running, and the second start holds nothing that would outlive the first.
    CHandle second;
    EXPECT_EQ(CreateInstanceSemaphore(name, second, error), InstanceSemaphore::alreadyExists);
    EXPECT_FALSE(second);
    first.Reset();
    EXPECT_FALSE(InstanceSemaphoreExists(name));

    // Made by an account whose access list leaves this one out (here: nobody may open it).
    const std::wstring refused = UniqueName(L"TavoroRefusedSemaphoreTest");
    CHandle other(MakeSemaphore(refused, L"D:"));
    ASSERT_TRUE(other);
    CHandle third;
    EXPECT_EQ(CreateInstanceSemaphore(refused, third, error), InstanceSemaphore::accessDenied);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(third);
    EXPECT_TRUE(InstanceSemaphoreExists(refused));

    // A name the system cannot make: a failure of its own, reported with its code.
    CHandle bad;
    EXPECT_EQ(CreateInstanceSemaphore(L"NoSuchNamespace\\" + name, bad, error), InstanceSemaphore::failed);
    EXPECT_NE(error, DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(bad);
}

TEST(WaitForInstanceWindow, FindsAWindowMarkedWhileItWaits) {
    const std::wstring name = UniqueName(L"TavoroWaitTest");
    CHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, name.c_str()));
    ASSERT_TRUE(semaphore);
    CTopWindow window;
    // Another thread marks the window after the wait has begun, as a first instance still
    // starting does.
    std::thread marker([&] {
        Sleep(300);
        SetPropW(window, name.c_str(), reinterpret_cast<HANDLE>(1));
    });
    EXPECT_EQ(WaitForInstanceWindow(name, 60000, 50), HWND(window));
    marker.join();
}

TEST(WaitForInstanceWindow, GivesUpWhenTheFirstInstanceIsGoneOrTimeRunsOut) {
    const std::wstring name = UniqueName(L"TavoroGoneTest");
    // No semaphore: the first instance ended before it marked a window; this returns at once
    // rather than after the minute it was given.
    EXPECT_EQ(WaitForInstanceWindow(name, 60000, 50), nullptr);
    CHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, name.c_str()));
    EXPECT_EQ(WaitForInstanceWindow(name, 200, 50), nullptr);
}
