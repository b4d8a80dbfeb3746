// The main window with the real browser control under a stream of open-URL requests.
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>

#include <string>

#include "GdiHeadroom.h"
#include "MessageBoxWatcher.h"
#include "app/Settings.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "browser/OleInit.h"
#include "mainwnd/QuillamDlg.h"

using namespace tavoro;
using tavoro::test::CMessageBoxWatcher;
using tavoro::test::GdiHeadroom;

namespace {

constexpr UINT_PTR kSoakTimer = 7;

class CSoakDlg : public CQuillamDlg {
  public:
    CSoakDlg() : CQuillamDlg({L"TavoroSoak" + std::to_wstring(GetCurrentProcessId()), L"", ResolveSkinPath(GetModuleDirectory())}) {}
    using CQuillamDlg::m_browser;
    using CWnd::m_hWnd;

    int m_nRequests = 10000;
    int m_nNotOne = 0;
    int m_nHeadroomBefore = 0;
    int m_nHeadroomAfter = 0;
    bool m_bControlAlive = false;
    std::wstring m_strLocation;

  protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kSoakTimer, 200, nullptr);
        return result;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kSoakTimer) {
            KillTimer(m_hWnd, kSoakTimer);
            Soak();
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }

  private:
    void Settle() {
        MSG msg;
        for (int i = 0; i < 50; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(10);
        }
    }
    void Request(const wchar_t* pszUrl) {
        const ATOM atom = GlobalAddAtomW(pszUrl);
        if (::SendMessageW(m_hWnd, WM_OPENURL, 0, atom) != 1) {
            ++m_nNotOne;
        }
        GlobalDeleteAtom(atom);
    }
    void Soak() {
        // The control makes what it needs on its first navigations; count from after those.
        for (int i = 0; i < 50; ++i) {
            Request(L"  about:blank  ");
        }
        Settle();
        m_nHeadroomBefore = GdiHeadroom();
        for (int i = 0; i < m_nRequests; ++i) {
            Request(i % 2 == 0 ? L"  about:blank  " : L"\tabout:blank");
            // Requests come from other processes while the loop runs: let each one settle.
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        Settle();
        m_nHeadroomAfter = GdiHeadroom();
        IUnknown* pControl = m_browser.GetControlUnknown();
        IWebBrowser2* pBrowser = nullptr;
        if (pControl != nullptr &&
            SUCCEEDED(pControl->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&pBrowser)))) {
            BSTR url = nullptr;
            m_bControlAlive = SUCCEEDED(pBrowser->get_LocationURL(&url));
            m_strLocation = url != nullptr ? url : L"";
            SysFreeString(url);
            pBrowser->Release();
        }
        ::SendMessageW(m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
    }
};

} // namespace

TEST(OpenUrlSoak, TenThousandRequestsLeaveNoGdiObjectsAndTheControlAlive) {
    COleInitializer ole;
    ASSERT_TRUE(ole.Succeeded());
    UnregisterClassW(kBrowserControlClass, GetModuleHandleW(nullptr));
    ASSERT_TRUE(CBrowserHost::RegisterWindowClass());
    CMessageBoxWatcher watcher; // no Skins folder beside the test program: one message box
    CSoakDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nNotOne, 0);
    ASSERT_GT(dlg.m_nHeadroomBefore, 1000);
    EXPECT_GE(dlg.m_nHeadroomAfter, dlg.m_nHeadroomBefore)
        << "GDI objects in use grew by " << dlg.m_nHeadroomBefore - dlg.m_nHeadroomAfter << " over "
        << dlg.m_nRequests << " requests";
    EXPECT_TRUE(dlg.m_bControlAlive);
    EXPECT_EQ(dlg.m_strLocation, L"about:blank");
}
