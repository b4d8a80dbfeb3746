// The browser host with the system's real WebBrowser control (Wine's, without an HTML engine:
// it activates, takes properties and navigates, but loads no documents).
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <string>
#include <thread>

#include "TestText.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "browser/BrowserSite.h"
#include "browser/Explorer1.h"
#include "browser/OleInit.h"

using namespace tavoro;
using tavoro::test::Pump;

namespace {

constexpr int kHostId = 1002;

HWND FindChildOfClass(HWND hParent, const wchar_t* pszClass) {
    for (HWND h = GetWindow(hParent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (std::wstring(name) == pszClass) {
            return h;
        }
    }
    return nullptr;
}

RECT ClientRect(HWND h) {
    RECT rc{};
    GetClientRect(h, &rc);
    return rc;
}

// Other tests of this process may have registered the name for a class of their own.
void TakeClassName() {
    UnregisterClassW(kBrowserControlClass, GetModuleHandleW(nullptr));
    ASSERT_TRUE(CBrowserHost::RegisterWindowClass());
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class BrowserHostTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_ole.Succeeded());
        TakeClassName();
        m_hParent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                    40, 40, 500, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_hParent, nullptr);
        m_hHost = CreateWindowExW(0, kBrowserControlClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 20, 300, 200,
                                  m_hParent, reinterpret_cast<HMENU>(kHostId), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_hHost, nullptr);
        Pump();
    }
    void TearDown() override {
        if (m_hParent != nullptr) {
            DestroyWindow(m_hParent);
        }
        Pump();
    }
    IWebBrowser2* Browser() {
        auto* pHost = CWnd::FromHandleOf<CBrowserHost>(m_hHost);
        IUnknown* pControl = pHost != nullptr ? pHost->GetControlUnknown() : nullptr;
        IWebBrowser2* pBrowser = nullptr;
        if (pControl != nullptr) {
            pControl->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&pBrowser));
        }
        return pBrowser;
    }

    COleInitializer m_ole;
    HWND m_hParent = nullptr;
    HWND m_hHost = nullptr;
};

} // namespace

TEST_F(BrowserHostTest, TheControlIsActiveInPlaceAndFillsTheWindowAtEverySize) {
    HWND hEmbedding = FindChildOfClass(m_hHost, L"Shell Embedding");
    ASSERT_NE(hEmbedding, nullptr) << "the control's window is not a child of the host";
    EXPECT_TRUE(SameRect(ClientRect(hEmbedding), ClientRect(m_hHost)));
    for (auto [cx, cy] : {std::pair{420, 260}, std::pair{1, 1}, std::pair{0, 0}, std::pair{333, 77}}) {
        MoveWindow(m_hHost, 5, 5, cx, cy, TRUE);
        Pump();
        RECT rc{};
        GetWindowRect(hEmbedding, &rc);
        MapWindowPoints(nullptr, m_hHost, reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_TRUE(SameRect(rc, ClientRect(m_hHost)))
            << cx << "x" << cy << ": control at " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
}

namespace {

// What the window's background erase leaves on a memory bitmap filled with a marker colour.
COLORREF ErasedColour(HWND hWnd) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    const RECT rc{0, 0, 8, 8};
    HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(mem, &rc, marker);
    DeleteObject(marker);
    SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    const COLORREF colour = GetPixel(mem, 4, 4);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return colour;
}

} // namespace

TEST_F(BrowserHostTest, NothingIsPaintedUnderTheControl) {
    EXPECT_NE(GetWindowLongPtrW(m_hHost, GWL_STYLE) & WS_CLIPCHILDREN, 0);
    EXPECT_EQ(ErasedColour(m_hHost), RGB(1, 2, 3)) << "the class brush was painted under the control";
}

TEST_F(BrowserHostTest, LateBoundSilentAndNavigateReachTheControl) {
    CExplorer1 browser;
    ASSERT_TRUE(browser.BindDlgItem(kHostId, m_hParent));
    IWebBrowser2* pBrowser = Browser();
    ASSERT_NE(pBrowser, nullptr);
    for (BOOL bSilent : {TRUE, FALSE, TRUE}) {
        browser.SetSilent(bSilent);
        VARIANT_BOOL v = 7;
        ASSERT_EQ(pBrowser->get_Silent(&v), S_OK);
        EXPECT_EQ(v, bSilent ? VARIANT_TRUE : VARIANT_FALSE);
    }
    browser.Navigate(L"about:blank", nullptr, nullptr, nullptr, nullptr);
    Pump();
    BSTR url = nullptr;
    ASSERT_EQ(pBrowser->get_LocationURL(&url), S_OK);
    EXPECT_EQ(std::wstring(url != nullptr ? url : L""), L"about:blank");
    SysFreeString(url);
    pBrowser->Release();
}

TEST_F(BrowserHostTest, TheWrapperReachesTheControlThroughTheHostAndPutsNothingOnItsWindow) {
    auto* pHost = CWnd::FromHandleOf<CBrowserHost>(m_hHost);
    ASSERT_NE(pHost, nullptr);
    CExplorer1 browser;
    ASSERT_TRUE(browser.BindDlgItem(kHostId, m_hParent));
    EXPECT_EQ(browser.m_hWnd, m_hHost);
    EXPECT_EQ(CWnd::FromHandle(m_hHost), pHost) << "the wrapper put an object of its own on the window";
    ASSERT_NE(browser.GetControlUnknown(), nullptr);
    EXPECT_EQ(browser.GetControlUnknown(), pHost->GetControlUnknown());

    // The window goes with its object; the wrapper then reaches nothing and every call does
    // nothing, rather than touching the object that is gone.
    DestroyWindow(m_hHost);
    Pump();
    EXPECT_EQ(browser.GetControlUnknown(), nullptr);
    browser.SetSilent(TRUE);
    browser.Navigate(L"about:blank", nullptr, nullptr, nullptr, nullptr);
    browser.CloseControl();
    EXPECT_FALSE(browser.BindDlgItem(kHostId, m_hParent));
    EXPECT_EQ(CBrowserSite::LiveCount(), 0);
}

TEST_F(BrowserHostTest, DestroyingTheWindowLeavesNoReferenceBehind) {
    IWebBrowser2* pBrowser = Browser();
    ASSERT_NE(pBrowser, nullptr);
    EXPECT_EQ(CBrowserSite::LiveCount(), 1);
    DestroyWindow(m_hHost);
    Pump();
    EXPECT_EQ(CBrowserSite::LiveCount(), 0) << "the control kept its site";
    // This test's own reference is the last one.
    EXPECT_EQ(pBrowser->Release(), 0u);
}

TEST_F(BrowserHostTest, AClosedControlTakesNoMoreCalls) {
    CExplorer1 browser;
    ASSERT_TRUE(browser.BindDlgItem(kHostId, m_hParent));
    ASSERT_NE(browser.GetControlUnknown(), nullptr);
    browser.CloseControl();
    EXPECT_EQ(browser.GetControlUnknown(), nullptr);
    EXPECT_EQ(FindChildOfClass(m_hHost, L"Shell Embedding") != nullptr && IsWindowVisible(FindChildOfClass(m_hHost, L"Shell Embedding")), false);
    browser.SetSilent(TRUE);
    browser.Navigate(L"about:blank", nullptr, nullptr, nullptr, nullptr);
    browser.CloseControl();
    DestroyWindow(m_hHost);
    EXPECT_EQ(CBrowserSite::LiveCount(), 0);
}

TEST_F(BrowserHostTest, KeysForThePageGoToThePageNotToTheDialog) {
    HWND hEmbedding = FindChildOfClass(m_hHost, L"Shell Embedding");
    ASSERT_NE(hEmbedding, nullptr);
    HWND hDeepest = hEmbedding;
    while (HWND hChild = GetWindow(hDeepest, GW_CHILD)) {
        hDeepest = hChild;
    }
    for (UINT msg : {UINT(WM_KEYDOWN), UINT(WM_CHAR), UINT(WM_KEYUP), UINT(WM_SYSKEYDOWN)}) {
        MSG m{hDeepest, msg, VK_RETURN, 0, 0, {}};
        EXPECT_TRUE(CWnd::WalkPreTranslateTree(m_hParent, &m)) << "message " << msg;
    }
    // Not keys, or keys for other windows, are left to the dialog.
    MSG click{hDeepest, WM_LBUTTONDOWN, 0, 0, 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(m_hParent, &click));
    MSG hostKey{m_hHost, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(m_hParent, &hostKey));
    MSG parentKey{m_hParent, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(m_hParent, &parentKey));
}

TEST_F(BrowserHostTest, FocusOnTheHostGoesIntoTheControl) {
    SetActiveWindow(m_hParent);
    SetFocus(m_hHost);
    Pump();
    HWND hFocus = GetFocus();
    EXPECT_TRUE(hFocus != m_hHost && IsChild(m_hHost, hFocus)) << "focus on " << hFocus;
}

TEST(BrowserHostWithoutOle, TheWindowStaysAndCallsDoNothing) {
    TakeClassName();
    // A thread that never initialised COM: the control cannot be created there.
    bool bCreated = false;
    IUnknown* pControl = reinterpret_cast<IUnknown*>(1);
    HWND hEmbedding = reinterpret_cast<HWND>(1);
    COLORREF erased = CLR_INVALID;
    std::thread worker([&] {
        HWND hParent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        HWND hHost = CreateWindowExW(0, kBrowserControlClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, hParent,
                                     reinterpret_cast<HMENU>(kHostId), GetModuleHandleW(nullptr), nullptr);
        bCreated = hHost != nullptr;
        CExplorer1 browser;
        if (browser.BindDlgItem(kHostId, hParent)) {
            pControl = browser.GetControlUnknown();
            browser.SetSilent(TRUE);
            browser.Navigate(L"about:blank", nullptr, nullptr, nullptr, nullptr);
            browser.CloseControl();
        }
        hEmbedding = GetWindow(hHost, GW_CHILD);
        erased = ErasedColour(hHost);
        DestroyWindow(hParent);
    });
    worker.join();
    EXPECT_TRUE(bCreated);
    EXPECT_EQ(pControl, nullptr);
    EXPECT_EQ(hEmbedding, nullptr);
    // No control: the empty page's colour.
    EXPECT_EQ(erased, GetSysColor(COLOR_WINDOW));
}
