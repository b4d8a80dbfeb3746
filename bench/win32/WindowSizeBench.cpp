// One full size change of the real main window (WM_SIZE through shape, layout and repaint),
// against the same window that skips the window shape, measured in one run.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/BrowserPlaceholder.h"
#include "app/Settings.h"
#include "mainwnd/QuillamDlg.h"

using namespace tavoro;

namespace {

constexpr UINT_PTR kStartTimer = 1;
constexpr int kChanges = 200;

struct CResult {
    int cx, cy;
    double skinned, plain; // microseconds per size change
};

class CBenchDlg : public CQuillamDlg {
public:
    CBenchDlg() : CQuillamDlg({L"TavoroWindowBench", L"", ResolveSkinPath(GetModuleDirectory())}) {}

    std::vector<CResult> m_results;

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
        if (msg == WM_SIZE && m_bPlain) {
            // The baseline: default processing, placement and repaint, but no window shape.
            LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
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
        for (auto [cx, cy] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
            CResult r{cx, cy, 0, 0};
            // Interleave the two variants so drift in the machine's load hits both alike.
            for (int round = 0; round < 3; ++round) {
                m_bPlain = false;
                r.skinned += Measure(cx, cy) / 3;
                m_bPlain = true;
                r.plain += Measure(cx, cy) / 3;
            }
            m_bPlain = false;
            m_results.push_back(r);
        }
    }

    bool m_bPlain = false;
};

} // namespace

int wmain() {
    RegisterBrowserPlaceholder(GetModuleHandleW(nullptr));
    CBenchDlg dlg;
    dlg.DoModal();
    std::printf("%-28s %12s %12s %8s\n", "size change of the window", "skinned us", "no shape us", "ratio");
    for (const CResult& r : dlg.m_results) {
        std::printf("%4d x %-21d %12.0f %12.0f %8.2f\n", r.cx, r.cy, r.skinned, r.plain, r.skinned / r.plain);
    }
    return dlg.m_results.size() == 2 ? 0 : 1;
}
