// Long runs of what a user and other programs do to the main window, in one process with the
// real browser control: size changes, tab clicks, hiding and showing, open-URL requests. Each
// run is counted against what the process holds before and after it: GDI and USER objects by
// how many more of them the system's tables still take (GetGuiResources reads 0 under Wine),
// and private bytes. The control keeps memory of its own for every page it opens (Wine's keeps
// about 2 KB, whoever hosts it), so runs that navigate are held to the growth of a bare host of
// the control over as many navigations, measured in the same process afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BareBrowserSite.h"
#include "GdiHeadroom.h"
#include "RecordingBrowser.h"
#include "MessageBoxWatcher.h"
#include "SkinSourceOf.h"
#include "TempFolder.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "browser/OleInit.h"
#include "core/SkinWriter.h"
#include "mainwnd/QuillamDlg.h"
#include "skin/SkinLoader.h"

using namespace tavoro;
using tavoro::test::CBareBrowserSite;
using tavoro::test::CMessageBoxWatcher;
using tavoro::test::CTempFolder;
using tavoro::test::FrameSourceOf;
using tavoro::test::GdiHeadroom;

namespace {

constexpr UINT_PTR kSoakTimer = 7;
// Growth in private bytes a run may show beyond the control's own: heaps grow in steps.
constexpr std::int64_t kPrivateBytesSlack = 1 << 20;

// How many more USER objects can be made; each one held anywhere in the session makes it one
// smaller. Menus are the cheapest USER object. Wine keeps one table for the whole session, so
// this counts exactly while no other program makes or frees USER objects: the test prefix runs
// none meanwhile.
int UserHeadroom() {
    std::vector<HMENU> made;
    made.reserve(70000);
    while (HMENU h = CreatePopupMenu()) {
        made.push_back(h);
        if (made.size() > 200000) {
            break; // not a bounded table: nothing can be counted this way
        }
    }
    for (HMENU h : made) {
        DestroyMenu(h);
    }
    return int(made.size());
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) {
        out.append(buf, got);
    }
    CloseHandle(h);
    return out;
}

// This process's id as the Unix kernel knows it under Wine, or -1 elsewhere. Wine's server
// opens files on behalf of programs, so /proc/self would be the server: the process is found
// instead as the one that maps a file only it has mapped.
int UnixProcessId() {
    static const int pid = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::string name = "tavoro-soak-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64()) + ".marker";
        const std::wstring path = temp + std::wstring(name.begin(), name.end());
        HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            return -1;
        }
        const std::vector<char> page(4096, 'm');
        DWORD written = 0;
        WriteFile(hFile, page.data(), DWORD(page.size()), &written, nullptr);
        HANDLE hMapping = CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* view = hMapping != nullptr ? MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        int found = -1;
        WIN32_FIND_DATAW fd;
        HANDLE hFind = view != nullptr ? FindFirstFileW(L"Z:\\proc\\*", &fd) : INVALID_HANDLE_VALUE;
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring dir = fd.cFileName;
                if (!dir.empty() && dir.find_first_not_of(L"0123456789") == std::wstring::npos &&
                    ReadWholeFile(L"Z:\\proc\\" + dir + L"\\maps").find(name) != std::string::npos) {
                    found = std::stoi(dir);
                }
            } while (found < 0 && FindNextFileW(hFind, &fd));
            FindClose(hFind);
        }
        if (view != nullptr) {
            UnmapViewOfFile(view);
        }
        if (hMapping != nullptr) {
            CloseHandle(hMapping);
        }
        CloseHandle(hFile);
        return found;
    }();
    return pid;
}

// The system's count of private bytes; under Wine, which reports 0, the process's anonymous
// resident memory plus swap as the kernel counts them. -1 when neither can be read.
std::int64_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                             sizeof(pmc)) &&
        pmc.PrivateUsage != 0) {
        return std::int64_t(pmc.PrivateUsage);
    }
    const int pid = UnixProcessId();
    if (pid < 0) {
        return -1;
    }
    const std::string text = ReadWholeFile(L"Z:\\proc\\" + std::to_wstring(pid) + L"\\status");
    std::int64_t total = 0;
    bool found = false;
    for (const char* field : {"RssAnon:", "VmSwap:"}) {
        const std::size_t at = text.find(field);
        long long kb = 0;
        if (at != std::string::npos &&
            std::sscanf(text.c_str() + at + std::strlen(field), "%lld", &kb) == 1) {
            total += kb * 1024;
            found = true;
        }
    }
    return found ? total : -1;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Settle() {
    for (int i = 0; i < 50; ++i) {
        Pump();
        Sleep(10);
    }
}

struct CCounts {
    std::int64_t privateBytes = -1;
    int gdi = 0;
    int user = 0;
};

// Private bytes first: counting handles makes and frees tens of thousands of objects, and the
// memory they took stays with the process. That memory is in place, from a first count, before
// any figure is taken.
CCounts Count() {
    Settle();
    CCounts c;
    c.privateBytes = PrivateBytes();
    c.gdi = GdiHeadroom();
    c.user = UserHeadroom();
    return c;
}

// The real main dialog; once it is shown it runs a warm-up, the counts, the soak and the counts
// again, then quits through the tray's close command.
class CSoakDlg : public CQuillamDlg {
  public:
    CSoakDlg(std::wstring skinPath, std::function<void(CSoakDlg&, int)> step, int warmUp, int steps,
             std::function<void(CSoakDlg&)> after)
        : CQuillamDlg({L"TavoroSoak" + std::to_wstring(GetCurrentProcessId()), L"", std::move(skinPath)}),
          m_step(std::move(step)), m_after(std::move(after)), m_nWarmUp(warmUp), m_nSteps(steps) {}

    using CQuillamDlg::m_browser;
    using CQuillamDlg::m_captionButtons;
    using CWnd::m_hWnd;

    CCounts m_countsBefore, m_countsAfter;
    bool m_bRan = false;

  protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kSoakTimer, 200, nullptr);
        return result;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The modal loop shows the window when it first runs dry; the soak starts after that.
        if (msg == WM_TIMER && wParam == kSoakTimer && ::IsWindowVisible(m_hWnd)) {
            KillTimer(m_hWnd, kSoakTimer);
            Run();
            ::PostMessageW(m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }

  private:
    void Run() {
        Count(); // the counts' own memory, in place before anything is measured
        // Whatever the system and the control make on first use is made before the counts.
        for (int i = 0; i < m_nWarmUp; ++i) {
            m_step(*this, i);
            Pump();
        }
        m_countsBefore = Count();
        for (int i = 0; i < m_nSteps; ++i) {
            m_step(*this, i);
            Pump();
        }
        m_countsAfter = Count();
        if (m_after) {
            m_after(*this);
        }
        m_bRan = true;
    }

    std::function<void(CSoakDlg&, int)> m_step;
    std::function<void(CSoakDlg&)> m_after; // looks at the window once the soak is counted
    int m_nWarmUp, m_nSteps;
};

// The baseline for memory kept per navigation: the WebBrowser control in a plain window with
// the least of a container (client site, in-place site, frame without tools), and nothing of
// the program's.
class CBareControl final {
  public:
    CBareControl() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavoroSoakBareHost";
        RegisterClassW(&wc); // fails harmlessly when it is there already
        m_site.m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                        600, nullptr, nullptr, wc.hInstance, nullptr);
        if (m_site.m_hWnd == nullptr ||
            FAILED(CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&m_pControl)))) {
            return;
        }
        m_pControl->SetClientSite(&m_site);
        IPersistStreamInit* pInit = nullptr;
        if (SUCCEEDED(m_pControl->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pInit)))) {
            pInit->InitNew();
            pInit->Release();
        }
        RECT rc;
        GetClientRect(m_site.m_hWnd, &rc);
        m_pControl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &m_site, 0, m_site.m_hWnd, &rc);
        m_pControl->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&m_pBrowser));
    }
    ~CBareControl() {
        if (m_pBrowser != nullptr) {
            m_pBrowser->Release();
        }
        if (m_pControl != nullptr) {
            m_pControl->Close(OLECLOSE_NOSAVE);
            m_pControl->SetClientSite(nullptr);
            m_pControl->Release();
        }
        if (m_site.m_hWnd != nullptr) {
            DestroyWindow(m_site.m_hWnd);
        }
        Settle();
    }
    CBareControl(const CBareControl&) = delete;
    CBareControl& operator=(const CBareControl&) = delete;

    bool Navigate(const wchar_t* pszUrl) {
        BSTR url = SysAllocString(pszUrl);
        const bool ok =
            m_pBrowser != nullptr && SUCCEEDED(m_pBrowser->Navigate(url, nullptr, nullptr, nullptr, nullptr));
        SysFreeString(url);
        return ok;
    }

  private:
    CBareBrowserSite m_site; // lives as long as the control may call it
    IOleObject* m_pControl = nullptr;
    IWebBrowser2* m_pBrowser = nullptr;
};

// What the open-URL soak's requests ask for: a web address (the program opens no other for
// another process); the stand-in control there never fetches it.
constexpr wchar_t kSoakPage[] = L"http://127.0.0.1:9/soak";

// How much private memory a bare host of the control gains over `navigations` navigations to
// `url`, after a warm-up like the soak's.
std::int64_t BareControlGrowth(int warmUp, int navigations, const wchar_t* url) {
    CBareControl bare;
    for (int i = 0; i < warmUp; ++i) {
        EXPECT_TRUE(bare.Navigate(url));
        Pump();
    }
    Settle();
    const std::int64_t before = PrivateBytes();
    for (int i = 0; i < navigations; ++i) {
        bare.Navigate(url);
        Pump();
    }
    Settle();
    return PrivateBytes() - before;
}

// The built-in skin with every caption button's page at about:blank: tab clicks then exercise
// the program, not the network.
std::vector<std::uint8_t> SkinWithBlankPages() {
    CSkinObject base;
    EXPECT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), base).has_value());
    CSkinSource src = FrameSourceOf(base);
    for (const CButtonInfo& info : base.m_arrButtons) {
        CButtonSource b;
        b.name = info.m_strName;
        b.type = info.m_strType;
        b.caption = info.m_strCaption;
        b.url = info.m_strUrl.empty() ? u"" : u"about:blank";
        b.rect = info.m_rcButton;
        b.anchorLeft = info.m_nAnchorLeft;
        b.anchorTop = info.m_nAnchorTop;
        b.anchorRight = info.m_nAnchorRight;
        b.anchorBottom = info.m_nAnchorBottom;
        b.key = info.m_crTransparent;
        for (std::size_t k = 0; k < info.DrawnLooks(); ++k) {
            b.bitmaps.push_back(EncodeBmp(info.m_pBitmaps[k]));
        }
        src.buttons.push_back(std::move(b));
    }
    return WriteSkin(src);
}

class WindowSoak : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_ole.Succeeded());
        UnregisterClassW(L"{8856F961-340A-11D0-A96B-00C04FD705A2}", GetModuleHandleW(nullptr));
        ASSERT_TRUE(CBrowserHost::RegisterWindowClass());
        ASSERT_TRUE(CTempFolder::Write(m_folder / L"soak.skin", SkinWithBlankPages()));
    }

    // Runs the soak and checks the three counts. Each step of a soak that navigates opens one
    // page; its memory is held to a bare host's growth over as many navigations.
    // navigatesTo: the page every step opens, which a bare host of the control then opens as
    // often for the memory baseline; null when the steps open no page.
    void Soak(const char* what, int warmUp, int steps, const wchar_t* navigatesTo,
              const std::function<void(CSoakDlg&, int)>& step,
              const std::function<void(CSoakDlg&)>& after = nullptr) {
        CCounts b, a;
        {
            CMessageBoxWatcher watcher;
            CSoakDlg dlg(m_folder / L"soak.skin", step, warmUp, steps, after);
            EXPECT_EQ(dlg.DoModal(), IDOK);
            EXPECT_TRUE(watcher.Texts().empty()) << "the soak's skin did not load";
            ASSERT_TRUE(dlg.m_bRan);
            b = dlg.m_countsBefore;
            a = dlg.m_countsAfter;
        }
        // Afterwards: memory the program's control gave back could only make the bare host's
        // growth look smaller, and the check stricter.
        const std::int64_t control = navigatesTo != nullptr ? BareControlGrowth(warmUp, steps, navigatesTo) : 0;
        EXPECT_GT(b.gdi, 1000);
        EXPECT_LT(b.gdi, 200000) << "the GDI table never filled up, so nothing was counted";
        EXPECT_GT(b.user, 1000);
        EXPECT_LT(b.user, 200000) << "the USER table never filled up, so nothing was counted";
        EXPECT_GE(a.gdi, b.gdi) << "GDI objects in use grew by " << b.gdi - a.gdi << " over " << steps << " "
                                << what;
        EXPECT_GE(a.user, b.user) << "USER objects in use grew by " << b.user - a.user << " over " << steps
                                  << " " << what;
        ASSERT_GT(b.privateBytes, 0) << "private bytes cannot be read";
        EXPECT_LE(a.privateBytes - b.privateBytes - control, kPrivateBytesSlack)
            << "private bytes grew from " << b.privateBytes << " to " << a.privateBytes << " over " << steps
            << " " << what << "; a bare host of the control grew by " << control
            << " over as many navigations";
        std::printf("%s: GDI headroom %d -> %d, USER headroom %d -> %d, private bytes %lld -> %lld "
                    "(a bare host of the control: %+lld)\n",
                    what, b.gdi, a.gdi, b.user, a.user, static_cast<long long>(b.privateBytes),
                    static_cast<long long>(a.privateBytes), static_cast<long long>(control));
    }

    COleInitializer m_ole;
    CTempFolder m_folder;
};

// A click by the messages a real one brings, at the button's middle.
void ClickButton(HWND hButton) {
    RECT rc{};
    GetClientRect(hButton, &rc);
    const LPARAM mid = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    ::SendMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, mid);
    ::SendMessageW(hButton, WM_LBUTTONUP, 0, mid);
}

} // namespace

// The meters themselves: what this process holds must move them.
TEST(SoakMeters, PrivateBytesFollowMemoryThisProcessTouches) {
    const std::int64_t before = PrivateBytes();
    ASSERT_GT(before, 0);
    std::vector<char> block(8 << 20);
    for (std::size_t i = 0; i < block.size(); i += 4096) {
        block[i] = char(i);
    }
    const std::int64_t during = PrivateBytes();
    EXPECT_GE(during - before, 7 << 20) << before << " -> " << during;
    EXPECT_LE(during - before, 12 << 20) << before << " -> " << during;
}

TEST(SoakMeters, UserHeadroomCountsWindowsAndMenusHeld) {
    // A thread's first window brings the system's own per-thread windows with it.
    DestroyWindow(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    const int before = UserHeadroom();
    std::vector<HWND> windows;
    for (int i = 0; i < 10; ++i) {
        windows.push_back(
            CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    }
    HMENU hMenu = CreateMenu();
    const int during = UserHeadroom();
    DestroyMenu(hMenu);
    for (HWND h : windows) {
        DestroyWindow(h);
    }
    const int after = UserHeadroom();
    EXPECT_LE(during, before - 11);
    EXPECT_EQ(after, before);
}

// Each soak runs in a process of its own under CTest.
TEST_F(WindowSoak, TenThousandSizeChanges) {
    int applied = 0;
    // Every change reshapes the window, lays it out and repaints it, as a live drag would.
    Soak("size changes", 20, 10000, nullptr, [&](CSoakDlg& d, int i) {
        // Sizes a pixel apart and far apart, near the skin's smallest, where painting costs least.
        static const SIZE sizes[] = {{640, 420}, {641, 421}, {720, 470}, {660, 440}};
        const SIZE s = sizes[i % 4];
        SetWindowPos(d.m_hWnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rc{};
        GetWindowRect(d.m_hWnd, &rc);
        applied += rc.right - rc.left == s.cx && rc.bottom - rc.top == s.cy;
    });
    EXPECT_EQ(applied, 10020) << "not every size was taken: the soak did not change what it meant to";
}

TEST_F(WindowSoak, AThousandTabClicks) {
    int checked = 0;
    Soak("tab clicks", 10, 1000, L"about:blank", [&](CSoakDlg& d, int i) {
        // The skin's first two buttons are its tabs.
        ASSERT_GE(d.m_captionButtons.size(), 2u);
        HWND hTab = d.m_captionButtons[std::size_t(i % 2)]->m_hWnd;
        ClickButton(hTab);
        checked += ::SendMessageW(hTab, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
    EXPECT_EQ(checked, 1010) << "not every click selected its tab";
}

TEST_F(WindowSoak, AThousandHideShowCycles) {
    int shown = 0, hidden = 0;
    Soak("hide/show cycles", 10, 1000, nullptr, [&](CSoakDlg& d, int) {
        // Closed the ordinary way, which hides it (the dialog posts itself the cancel), and
        // shown again from the tray's menu.
        ::SendMessageW(d.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        hidden += !IsWindowVisible(d.m_hWnd);
        ::SendMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_OPENMAINPANEL, 0);
        UpdateWindow(d.m_hWnd);
        Pump();
        shown += IsWindowVisible(d.m_hWnd) != FALSE;
    });
    EXPECT_EQ(hidden, 1010);
    EXPECT_EQ(shown, 1010);
}

TEST_F(WindowSoak, TenThousandOpenUrlRequests) {
    // The program's own handling of the requests (atom, rules, the late-bound Navigate), with a
    // stand-in control that counts what it is asked. Wine's control keeps memory for every web
    // page it is sent to, by amounts that swing by hundreds of megabytes between runs, which
    // would drown the program's share; the requests may open web pages only.
    tavoro::test::CRecordedNavigations pages(false);
    int answered = 0;
    int navigations = 0;
    std::wstring location;
    Soak(
        "open-URL requests", 50, 10000, nullptr,
        [&](CSoakDlg& d, int i) {
            const std::wstring text = i % 2 == 0 ? L"  " + std::wstring(kSoakPage) + L"  " : L"\t" + std::wstring(kSoakPage);
            const ATOM atom = GlobalAddAtomW(text.c_str());
            answered += ::SendMessageW(d.m_hWnd, WM_OPENURL, 0, atom) == 1;
            GlobalDeleteAtom(atom);
        },
        [&](CSoakDlg&) {
            navigations = pages.Count();
            location = pages.Last();
        });
    EXPECT_EQ(answered, 10050);
    // Every request reached the control, after start-up's own two pages (about:blank and the
    // first tab's), and the last one trimmed.
    EXPECT_EQ(navigations, 2 + 10050);
    EXPECT_EQ(location, kSoakPage);
}
