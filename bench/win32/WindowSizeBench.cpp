// One full size change of the real main window (WM_SIZE through shape, layout and repaint),
// against the same window that skips the window shape, measured in one run. Then the program's
// own share of a start: the real dialog timed from its construction to its first painted frame,
// and the pieces the skin adds (file load, device bitmaps, window shape, one frame paint) alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "browser/BrowserHost.h"
#include "browser/OleInit.h"
#include "mainwnd/FramePainter.h"
#include "mainwnd/QuillamDlg.h"
#include "skin/SkinGdi.h"
#include "skin/SkinLoader.h"

using namespace tavoro;

namespace {

// Shared by the three dialogs. CBenchDlg and CPiecesDlg set a real timer with this id, while
// CStartDlg only posts a WM_TIMER carrying it.
constexpr UINT_PTR kStartTimer = 1;
// Even, so Measure's last step (i = 199, d = 0) leaves the window at exactly the size it was asked
// for.
constexpr int kChanges = 200;
constexpr int kStarts = 6; // the first one is cold and not counted
constexpr int kPieceRounds = 50;

// Performance counter in microseconds, with the frequency read once. Only differences between two
// calls mean anything: at 10,000,000 ticks a second, 25 ticks apart gives 2.5.
double Now() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1e6 / double(freq.QuadPart);
}

struct CResult {
    int cx, cy;
    double skinned, plain; // microseconds per size change
    int reachedCx, reachedCy; // the window's size once settled: a size past the limits is cut
};

// The window's DPI as the system gives it (0 where the call does not exist).
UINT DpiOf(HWND hWnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return fn != nullptr ? fn(hWnd) : 0;
}

class CBenchDlg : public CQuillamDlg {
public:
    CBenchDlg() : CQuillamDlg({L"TavoroWindowBench", L"", ResolveSkinPath(GetModuleDirectory())}) {}

    std::vector<CResult> m_results;
    UINT m_dpi = 0;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kStartTimer, 200, nullptr);
        return result;
    }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kStartTimer) {
            // A timer set with SetTimer repeats, so it is stopped before the long run; otherwise a
            // later tick could start the measurement again.
            KillTimer(m_hWnd, kStartTimer);
            Run();
            m_bQuitting = TRUE;
            OnOK();
            return 0;
        }
        // SetWindowPos sends WM_SIZE before it returns, so m_bPlain as set by Run decides the path
        // for each change that Measure makes.
        if (msg == WM_SIZE && m_bPlain) {
            // The baseline: default processing, placement and repaint, but no window shape.
            LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
            // Calling CDialog directly passes over CQuillamDlg's own handling, so the controls
            // have to be placed and the window invalidated here for the baseline to do that work
            // too.
            LayoutControls();
            InvalidateRect(m_hWnd, nullptr, TRUE);
            return r;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }

private:
    double Measure(int cx, int cy) {
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        // Settle at the size first, then alternate by one pixel so every change is real.
        SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow(m_hWnd);
        GetWindowRect(m_hWnd, &m_reached);
        QueryPerformanceCounter(&t0);
        for (int i = 0; i < kChanges; ++i) {
            const int d = (i & 1) ? 0 : 1;
            SetWindowPos(m_hWnd, nullptr, 0, 0, cx - d, cy - d, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            UpdateWindow(m_hWnd);
        }
        QueryPerformanceCounter(&t1);
        return double(t1.QuadPart - t0.QuadPart) * 1e6 / double(freq.QuadPart) / kChanges;
    }

    void Run() {
        m_dpi = DpiOf(m_hWnd);
        for (auto [cx, cy] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
            CResult r{cx, cy, 0, 0, 0, 0};
            // Interleave the two variants so drift in the machine's load hits both alike.
            for (int round = 0; round < 3; ++round) {
                m_bPlain = false;
                r.skinned += Measure(cx, cy) / 3;
                m_bPlain = true;
                r.plain += Measure(cx, cy) / 3;
            }
            m_bPlain = false;
            r.reachedCx = m_reached.right - m_reached.left;
            r.reachedCy = m_reached.bottom - m_reached.top;
            m_results.push_back(r);
        }
    }

    bool m_bPlain = false;
    RECT m_reached{};
};

// The real dialog, started as the program starts it; records when each stage ends and quits
// once its first paint is done.
class CStartDlg : public CQuillamDlg {
public:
    // The caller reads tStart before construction begins. The base class is constructed before the
    // members, so m_tConstructed is taken after the base constructor has finished its work.
    explicit CStartDlg(double tStart)
        : CQuillamDlg({L"TavoroStartBench", L"", ResolveSkinPath(GetModuleDirectory())}), m_tStart(tStart),
          m_tConstructed(Now()) {}

    // Points in time from Now(), except m_tErase, which is a duration. Zero means the stage has
    // not happened yet, and the handlers rely on that to record only the first one.
    double m_tStart, m_tConstructed, m_tInitBegin = 0, m_tInitEnd = 0, m_tErase = 0, m_tPainted = 0;

protected:
    BOOL OnInitDialog() override {
        m_tInitBegin = Now();
        BOOL result = CQuillamDlg::OnInitDialog();
        m_tInitEnd = Now();
        return result;
    }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ERASEBKGND && m_tErase == 0) {
            const double t0 = Now();
            LRESULT r = CQuillamDlg::WindowProc(msg, wParam, lParam);
            m_tErase = Now() - t0;
            return r;
        }
        // A WM_PAINT that arrives while the window is hidden does not count as the first frame.
        // The time is taken after the base class has handled the message, so the drawing is
        // included.
        if (msg == WM_PAINT && m_tPainted == 0 && ::IsWindowVisible(m_hWnd)) {
            LRESULT r = CQuillamDlg::WindowProc(msg, wParam, lParam);
            m_tPainted = Now();
            // Posted rather than handled at once, so the dialog closes from a later message, after
            // this paint has returned. No timer exists, hence no KillTimer in the branch below.
            PostMessageW(m_hWnd, WM_TIMER, kStartTimer, 0);
            return r;
        }
        if (msg == WM_TIMER && wParam == kStartTimer) {
            m_bQuitting = TRUE;
            OnOK();
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }
};

// The skin's pieces, each alone, in microseconds per call.
class CPiecesDlg : public CQuillamDlg {
public:
    CPiecesDlg() : CQuillamDlg({L"TavoroPiecesBench", L"", ResolveSkinPath(GetModuleDirectory())}) {}

    double m_skinLoad = 0, m_bitmaps = 0, m_shape = 0, m_frame = 0, m_plainFill = 0, m_redraw = 0;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kStartTimer, 200, nullptr);
        return result;
    }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kStartTimer) {
            KillTimer(m_hWnd, kStartTimer);
            Run();
            m_bQuitting = TRUE;
            OnOK();
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }

private:
    // The order matters: the skin left by the last load round is the one the bitmap and shape
    // rounds use. The frame rounds draw with the dialog's own m_skinBitmaps instead.
    void Run() {
        const std::wstring path = ResolveSkinPath(GetModuleDirectory());
        CSkinObject skin;
        double t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            // Each round loads into a fresh object, so nothing kept from the round before can
            // shorten or lengthen the load.
            skin = CSkinObject();
            LoadSkinFile(path, skin);
        }
        m_skinLoad = (Now() - t0) / kPieceRounds;
        t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            // Declared inside the loop, so the time covers destroying the bitmaps as well as
            // building them.
            CSkinBitmaps bitmaps;
            bitmaps.Build(skin);
        }
        m_bitmaps = (Now() - t0) / kPieceRounds;
        RECT rc;
        // The whole window's rectangle, not the client area, because a window region covers the
        // frame too. BuildWindowRegion takes the height first, then the width.
        GetWindowRect(m_hWnd, &rc);
        t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            (void)CreateRegionHandle(skin.BuildWindowRegion(rc.bottom - rc.top, rc.right - rc.left));
        }
        m_shape = (Now() - t0) / kPieceRounds;
        // The frame into the window, against the one-colour fill an unskinned window's erase
        // makes, and a whole repaint of the dialog (erase and paint, children untouched).
        UpdateWindow(m_hWnd);
        RECT client;
        GetClientRect(m_hWnd, &client);
        HDC hdc = GetDC(m_hWnd);
        t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            PaintFrame(hdc, m_skinBitmaps, client.right, client.bottom);
            // GDI may batch drawing calls; without the flush the clock could stop while some are
            // still queued. The plain fill flushes as well, to stay comparable.
            GdiFlush();
        }
        m_frame = (Now() - t0) / kPieceRounds;
        t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
            GdiFlush();
        }
        m_plainFill = (Now() - t0) / kPieceRounds;
        ReleaseDC(m_hWnd, hdc);
        t0 = Now();
        for (int i = 0; i < kPieceRounds; ++i) {
            // RDW_UPDATENOW has the erase and paint done before the call returns; otherwise the
            // loop would only time marking the window invalid.
            RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        m_redraw = (Now() - t0) / kPieceRounds;
    }
};

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 9 gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int wmain() {
    COleInitializer ole;
    CBrowserHost::RegisterWindowClass();
    CBenchDlg dlg;
    dlg.DoModal();
    std::printf("window DPI %u; system DPI %d\n", dlg.m_dpi, [] {
        HDC hdc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
        ReleaseDC(nullptr, hdc);
        return dpi;
    }());
    std::printf("%-28s %12s %12s %8s  %s\n", "size change of the window", "skinned us", "no shape us", "ratio",
                "size reached");
    for (const CResult& r : dlg.m_results) {
        std::printf("%4d x %-21d %12.0f %12.0f %8.2f  %d x %d\n", r.cx, r.cy, r.skinned, r.plain,
                    r.skinned / r.plain, r.reachedCx, r.reachedCy);
    }

    std::vector<double> construct, create, init, show, erase, total;
    for (int i = 0; i < kStarts; ++i) {
        CStartDlg start(Now());
        start.DoModal();
        if (i == 0 || start.m_tPainted == 0) {
            continue;
        }
        construct.push_back(start.m_tConstructed - start.m_tStart);
        create.push_back(start.m_tInitBegin - start.m_tConstructed);
        init.push_back(start.m_tInitEnd - start.m_tInitBegin);
        show.push_back(start.m_tPainted - start.m_tInitEnd);
        erase.push_back(start.m_tErase);
        total.push_back(start.m_tPainted - start.m_tStart);
    }
    std::printf("\nthe dialog's start, median of %zu warm starts in one process (us)\n", total.size());
    std::printf("  %-58s %10.0f\n", "construction: skin file, device bitmaps", Median(construct));
    std::printf("  %-58s %10.0f\n", "dialog and browser control created, to WM_INITDIALOG", Median(create));
    std::printf("  %-58s %10.0f\n", "OnInitDialog: browser, caption buttons, shape", Median(init));
    std::printf("  %-58s %10.0f\n", "to the first frame painted (first erase alone below)", Median(show));
    std::printf("  %-58s %10.0f\n", "first frame erase", Median(erase));
    std::printf("  %-58s %10.0f\n", "total", Median(total));

    CPiecesDlg pieces;
    pieces.DoModal();
    std::printf("\nthe skin's pieces alone, mean of %d (us)\n", kPieceRounds);
    std::printf("  %-58s %10.1f\n", "skin file read and decoded", pieces.m_skinLoad);
    std::printf("  %-58s %10.1f\n", "device bitmaps made", pieces.m_bitmaps);
    std::printf("  %-58s %10.1f\n", "window shape built for the window's size, as a region handle",
                pieces.m_shape);
    std::printf("  %-58s %10.1f\n", "frame painted into the window", pieces.m_frame);
    std::printf("  %-58s %10.1f\n", "the same area filled with one colour (an unskinned erase)",
                pieces.m_plainFill);
    std::printf("  %-58s %10.1f\n", "dialog repainted (erase and paint, children untouched)",
                pieces.m_redraw);
    return dlg.m_results.size() == 2 && !total.empty() ? 0 : 1;
}
