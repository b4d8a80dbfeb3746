// The skinned frame with GDI: its pixels against the portable renderer, and the main window's
// shape, hit-testing and outline drag-resize driven through its messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GdiHeadroom.h"
#include "MessageBoxWatcher.h"
#include "SkinRender.h"
#include "browser/BrowserHost.h"
#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "skin/SkinLoader.h"
#include "core/FrameGeometry.h"
#include "core/HitTest.h"
#include "core/SkinButtonLogic.h"
#include "core/SkinObject.h"
#include "core/SkinScale.h"
#include "mainwnd/FramePainter.h"
#include "mainwnd/QuillamDlg.h"
#include "skin/SkinGdi.h"

using namespace tavoro;
using tavoro::test::CountCreatableGdiObjects;

namespace {

CSkinObject BuiltInSkin() {
    CSkinObject skin;
    EXPECT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), skin).has_value());
    return skin;
}

// A 32-bit top-down DIB section selected into a memory DC of its own, cleared to the
// renderer's "unpainted" colour so untouched pixels compare equal.
class CDibCanvas {
public:
    CDibCanvas(int cx, int cy) : m_cx(cx), m_cy(cy), m_hDC(CreateCompatibleDC(nullptr)) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = cx;
        bi.bmiHeader.biHeight = -cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hDib = CreateDIBSection(m_hDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pBits = static_cast<std::uint32_t*>(bits);
        if (m_pBits != nullptr) {
            std::fill(m_pBits, m_pBits + std::size_t(cx) * std::size_t(cy), kUnpaintedPixel);
        }
        m_hOld = SelectObject(m_hDC, m_hDib);
    }
    CDibCanvas(const CDibCanvas&) = delete;
    CDibCanvas& operator=(const CDibCanvas&) = delete;
    ~CDibCanvas() {
        SelectObject(m_hDC, m_hOld);
        DeleteObject(m_hDib);
        DeleteDC(m_hDC);
    }
    bool Ok() const { return m_pBits != nullptr && m_hDC != nullptr; }
    HDC DC() const { return m_hDC; }
    Pixel At(int x, int y) const {
        GdiFlush();
        return m_pBits[std::size_t(y) * std::size_t(m_cx) + std::size_t(x)] & 0xFFFFFF;
    }

private:
    int m_cx, m_cy;
    HDC m_hDC;
    HBITMAP m_hDib = nullptr;
    HGDIOBJ m_hOld = nullptr;
    std::uint32_t* m_pBits = nullptr;
};

// Variants of the built-in skin that reach the frame's less common paths.
enum class Variant { builtIn, noBottomLeftCorner, noRightEdge, tallTopEdge, bottomRightTallerThanBottomLeft };

CSkinObject MakeVariant(Variant v) {
    CSkinObject skin = BuiltInSkin();
    // The renderer draws caption buttons; the frame painter leaves them to their windows.
    skin.m_arrButtons.clear();
    switch (v) {
    case Variant::builtIn:
        break;
    case Variant::noBottomLeftCorner:
        skin.m_bmpBottomLeft = CImage();
        break;
    case Variant::noRightEdge:
        skin.m_bmpRight = CImage();
        break;
    case Variant::tallTopEdge: {
        // A top edge taller than the top-left corner, with a pattern that shows any misalignment.
        CImage tall = CImage::Filled(7, skin.m_bmpTopLeft.height + 13, 0);
        for (int y = 0; y < tall.height; ++y) {
            for (int x = 0; x < tall.width; ++x) {
                tall.At(x, y) = MakePixel(std::uint8_t(40 * x), std::uint8_t(9 * y), std::uint8_t(x * y));
            }
        }
        skin.m_bmpTop = tall;
        break;
    }
    case Variant::bottomRightTallerThanBottomLeft: {
        CImage br =
            CImage::Filled(skin.m_bmpBottomRight.width, skin.m_bmpBottomLeft.height + 17, MakePixel(1, 2, 3));
        for (int y = 0; y < br.height; ++y) {
            br.At(y % br.width, y) = MakePixel(250, 0, 0);
        }
        skin.m_bmpBottomRight = br;
        break;
    }
    }
    return skin;
}

} // namespace

TEST(FramePainterTest, PaintsTheSamePixelsAsThePortableRendererOutsideTheBrowser) {
    const CSkinObject builtIn = BuiltInSkin();
    ASSERT_FALSE(builtIn.m_bmpTopLeft.IsNull());
    // Narrower than the two top corners together: the top edge is empty and the corners overlap.
    const int narrow = std::max(1, builtIn.m_bmpTopLeft.width + builtIn.m_bmpTopRight.width - 5);

    struct Case {
        const char* name;
        Variant variant;
        int cx, cy;
        FramePaint expected;
    };
    const Case cases[] = {
        {"built-in 1000x680", Variant::builtIn, 1000, 680, FramePaint::painted},
        {"built-in 700x450", Variant::builtIn, 700, 450, FramePaint::painted},
        {"built-in narrower than the top corners", Variant::builtIn, narrow, 300, FramePaint::painted},
        {"built-in 1x1", Variant::builtIn, 1, 1, FramePaint::painted},
        {"no bottom-left corner", Variant::noBottomLeftCorner, 640, 480, FramePaint::noCorner},
        {"no right edge", Variant::noRightEdge, 640, 480, FramePaint::painted},
        {"top edge taller than the corner", Variant::tallTopEdge, 733, 401, FramePaint::painted},
        {"bottom-right taller than bottom-left", Variant::bottomRightTallerThanBottomLeft, 517, 389,
         FramePaint::painted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSkinObject skin = MakeVariant(c.variant);
        CSkinBitmaps bitmaps;
        bitmaps.Build(skin);

        CDibCanvas canvas(c.cx, c.cy);
        ASSERT_TRUE(canvas.Ok());
        EXPECT_EQ(PaintFrame(canvas.DC(), bitmaps, c.cx, c.cy), c.expected);

        const CSkinRendering want = RenderSkin(skin, c.cx, c.cy);
        const CRect browser = BrowserRect(c.cx, c.cy, skin.m_rcBrowserMargins);
        int compared = 0, differing = 0;
        std::string first;
        for (int y = 0; y < c.cy; ++y) {
            for (int x = 0; x < c.cx; ++x) {
                if (browser.Contains({x, y})) {
                    continue;
                }
                ++compared;
                const Pixel got = canvas.At(x, y), exp = want.image.At(x, y) & 0xFFFFFF;
                if (got != exp && differing++ == 0) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "first at (%d,%d): got %06X, want %06X", x, y, unsigned(got),
                                  unsigned(exp));
                    first = buf;
                }
            }
        }
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differing, 0) << first;
    }
}

namespace {

constexpr UINT_PTR kCheckTimer = 1;

// The real main dialog with its sizing state in view; `m_check` runs once the modal loop is
// idle and must end the dialog.
class CFrameDlg : public CQuillamDlg {
public:
    CFrameDlg()
        : CQuillamDlg({L"TavoroFrameTest" + std::to_wstring(GetCurrentProcessId()), L"",
                       ResolveSkinPath(GetModuleDirectory())}) {}

    using CQuillamDlg::m_bQuitting;
    using CQuillamDlg::m_bSizing;
    using CQuillamDlg::m_nSizingHit;
    using CQuillamDlg::m_rcSizing;
    using CQuillamDlg::m_skin;
    using CWnd::m_hWnd;

    std::function<void(CFrameDlg&)> m_check;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kCheckTimer, 200, nullptr);
        return result;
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

LPARAM PointParam(int x, int y) { return MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))); }

RECT WindowRectOf(HWND h) {
    RECT rc{};
    GetWindowRect(h, &rc);
    return rc;
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (EqualRect(&a, &b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                         << ") != (" << b.left << "," << b.top << "," << b.right << "," << b.bottom
                                         << ")";
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

// The pixels of a screen rectangle, read through the screen DC.
std::vector<std::uint32_t> ScreenPixels(const RECT& rc) {
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    CDibCanvas canvas(cx, cy);
    std::vector<std::uint32_t> out;
    if (!canvas.Ok()) {
        return out;
    }
    HDC screen = GetDC(nullptr);
    BitBlt(canvas.DC(), 0, 0, cx, cy, screen, rc.left, rc.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            out.push_back(canvas.At(x, y));
        }
    }
    return out;
}

// The screen pixels under the four sides of an outline rectangle, once the screen has settled:
// windows of other processes (the desktop) repaint what a move uncovered in their own time.
std::vector<std::uint32_t> SettledOutlinePixels(const RECT& rc) {
    const RECT sides[] = {
        {rc.left, rc.top, rc.right, rc.top + 1},
        {rc.left, rc.bottom - 1, rc.right, rc.bottom},
        {rc.left, rc.top, rc.left + 1, rc.bottom},
        {rc.right - 1, rc.top, rc.right, rc.bottom},
    };
    auto read = [&] {
        std::vector<std::uint32_t> all;
        for (const RECT& side : sides) {
            const std::vector<std::uint32_t> part = ScreenPixels(side);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    std::vector<std::uint32_t> last = read();
    for (int i = 0; i < 50; ++i) {
        PumpMessages();
        Sleep(40);
        std::vector<std::uint32_t> now = read();
        if (now == last) {
            break;
        }
        last = std::move(now);
    }
    return last;
}

std::size_t CountDifferences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i];
    }
    return n;
}

class MainWindowFrameTest : public testing::Test {
protected:
    void SetUp() override {
        CBrowserHost::RegisterWindowClass();
    }
    // Runs `body` on the shown main window, then ends the dialog.
    void RunWithWindow(const std::function<void(CFrameDlg&)>& body) {
        CFrameDlg dlg;
        dlg.m_check = [&](CFrameDlg& d) {
            PumpMessages();
            body(d);
            PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    tavoro::test::CMessageBoxWatcher m_watcher; // the test program has no Skins folder
};

} // namespace

TEST_F(MainWindowFrameTest, WindowShapeIsTheSkinRegionForEverySize) {
    RunWithWindow([](CFrameDlg& d) {
        const SIZE sizes[] = {{1000, 680}, {641, 421}, {900, 500}, {777, 555}};
        for (const SIZE& s : sizes) {
            SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
            SetWindowPos(d.m_hWnd, nullptr, 10, 10, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client{};
            GetClientRect(d.m_hWnd, &client);
            ASSERT_EQ(client.right, s.cx);
            ASSERT_EQ(client.bottom, s.cy);
            HRGN got = CreateRectRgn(0, 0, 0, 0);
            ASSERT_EQ(GetWindowRgn(d.m_hWnd, got), COMPLEXREGION);
            const CRgn want = CreateRegionHandle(d.m_skin.BuildWindowRegion(s.cy, s.cx));
            EXPECT_TRUE(EqualRgn(got, want));
            DeleteObject(got);

            // The browser sits inside the frame by the skin's margins.
            HWND browser = GetDlgItem(d.m_hWnd, IDC_EXPLORER1);
            ASSERT_NE(browser, nullptr);
            RECT rb{};
            GetWindowRect(browser, &rb);
            MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&rb), 2);
            const CRect want_b = BrowserRect(s.cx, s.cy, d.m_skin.m_rcBrowserMargins);
            EXPECT_TRUE(SameRect(rb, {want_b.left, want_b.top, want_b.right, want_b.bottom}));
        }
    });
}

TEST_F(MainWindowFrameTest, EraseMessagePaintsTheFrameUnlessQuitting) {
    RunWithWindow([](CFrameDlg& d) {
        const int cx = 811, cy = 533;
        SetWindowPos(d.m_hWnd, nullptr, 20, 20, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        CSkinObject frameOnly = d.m_skin;
        frameOnly.m_arrButtons.clear();
        const CSkinRendering want = RenderSkin(frameOnly, cx, cy);
        const CRect browser = BrowserRect(cx, cy, d.m_skin.m_rcBrowserMargins);
        auto differing = [&](const CDibCanvas& canvas) {
            int n = 0;
            for (int y = 0; y < cy; ++y) {
                for (int x = 0; x < cx; ++x) {
                    n += !browser.Contains({x, y}) && canvas.At(x, y) != (want.image.At(x, y) & 0xFFFFFF);
                }
            }
            return n;
        };
        {
            CDibCanvas canvas(cx, cy);
            ASSERT_TRUE(canvas.Ok());
            EXPECT_EQ(SendMessageW(d.m_hWnd, WM_ERASEBKGND, WPARAM(canvas.DC()), 0), TRUE);
            EXPECT_EQ(differing(canvas), 0);
        }
        {
            d.m_bQuitting = TRUE;
            CDibCanvas canvas(cx, cy);
            EXPECT_EQ(SendMessageW(d.m_hWnd, WM_ERASEBKGND, WPARAM(canvas.DC()), 0), TRUE);
            d.m_bQuitting = FALSE;
            int painted = 0;
            for (int y = 0; y < cy; ++y) {
                for (int x = 0; x < cx; ++x) {
                    painted += canvas.At(x, y) != kUnpaintedPixel;
                }
            }
            EXPECT_EQ(painted, 0);
        }
    });
}

TEST_F(MainWindowFrameTest, MaximisedWindowCoversTheWorkAreaWithItsShape) {
    RunWithWindow([](CFrameDlg& d) {
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        MINMAXINFO mmi{};
        mmi.ptMaxTrackSize = {12345, 6789};
        SendMessageW(d.m_hWnd, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
        EXPECT_EQ(mmi.ptMaxPosition.x, work.left);
        EXPECT_EQ(mmi.ptMaxPosition.y, work.top);
        EXPECT_EQ(mmi.ptMaxSize.x, work.right - work.left);
        EXPECT_EQ(mmi.ptMaxSize.y, work.bottom - work.top);
        EXPECT_EQ(mmi.ptMaxTrackSize.x, 12345) << "tracking sizes are left alone";

        ShowWindow(d.m_hWnd, SW_MAXIMIZE);
        PumpMessages();
        EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), work));
        HRGN got = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(d.m_hWnd, got);
        CRgn want = CreateRegionHandle(d.m_skin.BuildWindowRegion(work.bottom - work.top, work.right - work.left));
        EXPECT_TRUE(EqualRgn(got, want));
        DeleteObject(got);
        ShowWindow(d.m_hWnd, SW_RESTORE);
        PumpMessages();

        // Minimising sizes the shape down too; restoring brings back the full one.
        SetWindowPos(d.m_hWnd, nullptr, 30, 30, 700, 450, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(d.m_hWnd, SW_MINIMIZE);
        PumpMessages();
        ShowWindow(d.m_hWnd, SW_RESTORE);
        PumpMessages();
        RECT client{};
        GetClientRect(d.m_hWnd, &client);
        EXPECT_EQ(client.right, 700);
        EXPECT_EQ(client.bottom, 450);
        got = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(d.m_hWnd, got), COMPLEXREGION);
        want = CreateRegionHandle(d.m_skin.BuildWindowRegion(450, 700));
        EXPECT_TRUE(EqualRgn(got, want));
        DeleteObject(got);
    });
}

// Thousands of real paints and reshapes under Wine: a soak, with a soak's time limit.
class MainWindowFrameSoak : public MainWindowFrameTest {};

TEST_F(MainWindowFrameSoak, PaintingAndReshapingAThousandTimesLeaksNoGdiObject) {
    constexpr int kCap = 70000;
    int before = 0, after = 0;
    RunWithWindow([&](CFrameDlg& d) {
        auto resize = [&](int i) {
            SetWindowPos(d.m_hWnd, nullptr, 5 + i % 7, 5 + i % 5, 640 + (i * 37) % 300, 420 + (i * 53) % 200,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            UpdateWindow(d.m_hWnd);
        };
        // Whatever the system caches on first use is made before the first count.
        for (int i = 0; i < 20; ++i) {
            resize(i);
        }
        PumpMessages();
        before = CountCreatableGdiObjects(kCap);
        for (int i = 0; i < 1000; ++i) {
            resize(i);
        }
        PumpMessages();
        after = CountCreatableGdiObjects(kCap);
    });
    EXPECT_LT(before, kCap) << "the handle table never filled up, so nothing was counted";
    EXPECT_GT(before, 1000);
    EXPECT_EQ(after, before);
}

TEST_F(MainWindowFrameTest, HitTestAnswersZonesBandsAndCaptionInScreenCoordinates) {
    RunWithWindow([](CFrameDlg& d) {
        SetWindowPos(d.m_hWnd, nullptr, 120, 80, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        const CSkinObject& skin = d.m_skin;
        ASSERT_FALSE(skin.IsFixedSize());
        ASSERT_FALSE(skin.m_rcTopLeft.IsEmpty());
        ASSERT_FALSE(skin.m_rcTopRight.IsEmpty());
        POINT origin{0, 0};
        ClientToScreen(d.m_hWnd, &origin);
        const int W = 800, H = 600;
        const CRect tl = skin.m_rcTopLeft, tr = skin.m_rcTopRight;
        struct Probe {
            const char* name;
            int x, y; // client coordinates
            LRESULT expected;
        };
        const Probe probes[] = {
            {"top-left zone", tl.left, tl.top, HTTOPLEFT},
            {"top-left zone, last pixel", tl.right - 1, tl.bottom - 1, HTTOPLEFT},
            {"top-right zone", W - tr.Width() + tr.left, tr.top, HTTOPRIGHT},
            {"top-right zone, last pixel", W - tr.Width() + tr.right - 1, tr.bottom - 1, HTTOPRIGHT},
            {"left band", 9, H / 2, HTLEFT},
            {"just inside the left band", 10, H / 2, HTCAPTION},
            {"right band", W - 9, H / 2, HTRIGHT},
            {"just inside the right band", W - 10, H / 2, HTCAPTION},
            {"top band", W / 2, 9, HTTOP},
            {"just below the top band", W / 2, 10, HTCAPTION},
            {"bottom band", W / 2, H - 9, HTBOTTOM},
            {"just above the bottom band", W / 2, H - 10, HTCAPTION},
            {"frame below the top band", W / 2, 20, HTCAPTION},
        };
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(SendMessageW(d.m_hWnd, WM_NCHITTEST, 0, PointParam(origin.x + p.x, origin.y + p.y)),
                      p.expected);
        }
        // The bottom zones are the skin's own tests; the window asks them with the client in
        // screen coordinates.
        const CRect client{origin.x, origin.y, origin.x + W, origin.y + H};
        for (int y = H - 40; y < H; y += 3) {
            for (int x : {0, 5, 20, W - 20, W - 5, W - 1}) {
                const CPoint p{origin.x + x, origin.y + y};
                const LRESULT hit = SendMessageW(d.m_hWnd, WM_NCHITTEST, 0, PointParam(p.x, p.y));
                if (skin.PtInBottomLeftZone(client, p)) {
                    EXPECT_EQ(hit, HTBOTTOMLEFT) << x << "," << y;
                } else if (skin.PtInBottomRightZone(client, p)) {
                    EXPECT_EQ(hit, HTBOTTOMRIGHT) << x << "," << y;
                } else {
                    EXPECT_TRUE(hit != HTBOTTOMLEFT && hit != HTBOTTOMRIGHT) << x << "," << y;
                }
            }
        }
    });
}

TEST_F(MainWindowFrameTest, OutlineDragResizesOnReleaseByTheTwentyPixelRule) {
    RunWithWindow([](CFrameDlg& d) {
        const RECT start{150, 100, 150 + 800, 100 + 600};
        const CSize min = d.m_skin.m_sizeMin;
        ASSERT_GT(min.cx, 0);
        struct Drag {
            const char* name;
            LRESULT hit;
            POINT press, release; // screen coordinates
            RECT expected;
        };
        const Drag drags[] = {
            {"left edge 15 pixels: stays", HTLEFT, {151, 400}, {136, 410}, start},
            {"left edge 25 pixels: follows", HTLEFT, {151, 400}, {126, 410}, {126, 100, 950, 700}},
            {"left edge 25 pixels inwards", HTLEFT, {151, 400}, {176, 410}, {176, 100, 950, 700}},
            {"right edge 21 pixels", HTRIGHT, {948, 300}, {971, 300}, {150, 100, 971, 700}},
            {"bottom edge 20 pixels: stays", HTBOTTOM, {500, 698}, {500, 720}, start},
            {"top edge up 30", HTTOP, {500, 101}, {500, 70}, {150, 70, 950, 700}},
            {"bottom-right corner 4 inside, no move", HTBOTTOMRIGHT, {946, 696}, {946, 696}, {150, 100, 946, 696}},
            {"top-left corner past the minimum", HTTOPLEFT, {151, 101}, {900, 650},
             {950 - min.cx, 700 - min.cy, 950, 700}},
            {"bottom-left corner", HTBOTTOMLEFT, {151, 699}, {100, 750}, {100, 100, 950, 750}},
        };
        for (const Drag& g : drags) {
            SCOPED_TRACE(g.name);
            MoveWindow(d.m_hWnd, start.left, start.top, start.right - start.left, start.bottom - start.top, TRUE);
            PumpMessages();
            POINT client0{0, 0};
            ClientToScreen(d.m_hWnd, &client0);
            SendMessageW(d.m_hWnd, WM_NCLBUTTONDOWN, WPARAM(g.hit), PointParam(g.press.x, g.press.y));
            EXPECT_TRUE(d.m_bSizing);
            EXPECT_EQ(d.m_nSizingHit, int(g.hit));
            EXPECT_EQ(GetCapture(), d.m_hWnd);
            // The window does not change while dragging; only the outline follows.
            const POINT mid{(g.press.x + g.release.x) / 2, (g.press.y + g.release.y) / 2};
            for (POINT p : {mid, g.release}) {
                SendMessageW(d.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x - client0.x, p.y - client0.y));
            }
            EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), start));
            EXPECT_TRUE(SameRect(d.m_rcSizing, g.expected));
            SendMessageW(d.m_hWnd, WM_LBUTTONUP, 0, PointParam(g.release.x - client0.x, g.release.y - client0.y));
            EXPECT_FALSE(d.m_bSizing);
            EXPECT_EQ(d.m_nSizingHit, 20);
            EXPECT_TRUE(IsRectEmpty(&d.m_rcSizing));
            EXPECT_EQ(GetCapture(), nullptr);
            EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), g.expected));
        }
        // Outside a drag, moves and releases change nothing.
        MoveWindow(d.m_hWnd, start.left, start.top, 800, 600, TRUE);
        SendMessageW(d.m_hWnd, WM_LBUTTONUP, 0, PointParam(10, 10));
        SendMessageW(d.m_hWnd, WM_MOUSEMOVE, 0, PointParam(300, 300));
        EXPECT_FALSE(d.m_bSizing);
        EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), start));
    });
}

TEST_F(MainWindowFrameTest, LosingTheCaptureOrEscapeEndsADragWithoutMovingOrLeavingAnOutline) {
    RunWithWindow([](CFrameDlg& d) {
        const RECT start{100, 60, 800, 560};
        HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        using Interrupt = std::function<void()>;
        struct Case {
            const char* name;
            Interrupt interrupt;
        };
        const Case cases[] = {
            {"capture taken by another window", [&] { SetCapture(other); }},
            {"Esc key", [&] { SendMessageW(d.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0); }},
            {"Esc through the dialog's cancel", [&] { SendMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            MoveWindow(d.m_hWnd, start.left, start.top, 700, 500, TRUE);
            PumpMessages();
            const RECT outline{100, 60, 850, 610};
            const std::vector<std::uint32_t> clean = SettledOutlinePixels(outline);

            SendMessageW(d.m_hWnd, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, PointParam(798, 558));
            SendMessageW(d.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(700 + 50, 500 + 50));
            ASSERT_TRUE(d.m_bSizing);
            EXPECT_TRUE(SameRect(d.m_rcSizing, outline));
            EXPECT_GT(CountDifferences(SettledOutlinePixels(outline), clean), 0u) << "no outline was drawn";

            c.interrupt();
            EXPECT_FALSE(d.m_bSizing);
            EXPECT_EQ(d.m_nSizingHit, 20);
            EXPECT_TRUE(IsRectEmpty(&d.m_rcSizing));
            EXPECT_NE(GetCapture(), d.m_hWnd);
            EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
            EXPECT_EQ(CountDifferences(SettledOutlinePixels(outline), clean), 0u) << "the outline stayed on the screen";
            // A release that still arrives changes nothing.
            SendMessageW(d.m_hWnd, WM_LBUTTONUP, 0, PointParam(750, 550));
            EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), start));
            ReleaseCapture();
        }
        DestroyWindow(other);
    });
}

// The window moved to a display of another scale: one WM_DPICHANGED makes everything for the
// new DPI (the skin's numbers and bitmaps, the shape, the buttons' places, looks and shapes,
// the bands, the caption font), and the window takes the rectangle the system suggests. Back at
// 96 DPI it is the window it was, and the round trips keep no GDI object.
TEST_F(MainWindowFrameTest, OneDpiChangeRebuildsTheWindowForTheNewScale) {
    RunWithWindow([](CFrameDlg& d) {
        const CSkinObject loaded = d.m_skin;
        ASSERT_FALSE(loaded.m_arrButtons.empty());
        const HWND first = GetDlgItem(d.m_hWnd, IDC_CAPTION_BUTTON_FIRST);
        ASSERT_NE(first, nullptr);
        LOGFONTW lf96{};
        ASSERT_EQ(GetObjectW(HFONT(SendMessageW(first, WM_GETFONT, 0, 0)), sizeof lf96, &lf96), int(sizeof lf96));
        ASSERT_LT(lf96.lfHeight, 0);

        auto change = [&](int dpi, const RECT& rc) {
            SendMessageW(d.m_hWnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&rc));
            PumpMessages();
        };
        struct Case {
            int dpi;
            RECT suggested;
        };
        const Case cases[] = {
            {144, {40, 30, 40 + 1051, 30 + 777}},
            {192, {10, 20, 10 + 1401, 20 + 1003}},
            {120, {60, 50, 60 + 877, 50 + 641}},
            {192, {12, 22, 12 + 1401, 22 + 1003}}, // the same size again: rebuilt all the same
            {96, {70, 60, 70 + 700, 60 + 520}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dpi);
            change(c.dpi, c.suggested);
            const int cx = c.suggested.right - c.suggested.left, cy = c.suggested.bottom - c.suggested.top;
            EXPECT_TRUE(SameRect(WindowRectOf(d.m_hWnd), c.suggested));
            const CSkinObject want = ScaleSkin(loaded, c.dpi);
            EXPECT_EQ(d.m_skin.m_sizeMin, want.m_sizeMin);
            EXPECT_EQ(d.m_skin.m_rcBrowserMargins, want.m_rcBrowserMargins);
            EXPECT_EQ(d.m_skin.m_rcTopLeft, want.m_rcTopLeft);

            HRGN got = CreateRectRgn(0, 0, 0, 0);
            ASSERT_EQ(GetWindowRgn(d.m_hWnd, got), COMPLEXREGION);
            const CRgn shape = CreateRegionHandle(want.BuildWindowRegion(cy, cx));
            EXPECT_TRUE(EqualRgn(got, shape)) << "the window's shape";
            DeleteObject(got);

            HWND browser = GetDlgItem(d.m_hWnd, IDC_EXPLORER1);
            RECT rb{};
            GetWindowRect(browser, &rb);
            MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&rb), 2);
            const CRect wantBrowser = BrowserRect(cx, cy, want.m_rcBrowserMargins);
            EXPECT_TRUE(SameRect(rb, {wantBrowser.left, wantBrowser.top, wantBrowser.right, wantBrowser.bottom}));

            for (std::size_t i = 0; i < want.m_arrButtons.size(); ++i) {
                SCOPED_TRACE(i);
                const CButtonInfo& info = want.m_arrButtons[i];
                const HWND button = GetDlgItem(d.m_hWnd, int(IDC_CAPTION_BUTTON_FIRST + i));
                ASSERT_NE(button, nullptr);
                RECT r{};
                GetWindowRect(button, &r);
                MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
                const CRect a = AnchorButtonRect(info, cx, cy);
                EXPECT_TRUE(SameRect(r, {a.left, a.top, a.right, a.bottom})) << "placed by the scaled description";
                const std::optional<CRegion> look = SkinButtonShape(info.m_pBitmaps[lookNormal], info.m_crTransparent);
                ASSERT_TRUE(look.has_value());
                HRGN buttonShape = CreateRectRgn(0, 0, 0, 0);
                GetWindowRgn(button, buttonShape);
                const CRgn wantShape = CreateRegionHandle(*look);
                EXPECT_TRUE(EqualRgn(buttonShape, wantShape)) << "shaped by the scaled normal look";
                DeleteObject(buttonShape);
                LOGFONTW lf{};
                ASSERT_EQ(GetObjectW(HFONT(SendMessageW(button, WM_GETFONT, 0, 0)), sizeof lf, &lf), int(sizeof lf));
                EXPECT_EQ(lf.lfHeight, MulDiv(lf96.lfHeight, c.dpi, 96)) << "the caption font at the new DPI";
                EXPECT_STREQ(lf.lfFaceName, lf96.lfFaceName);
            }

            // The bands are S(10) deep.
            POINT origin{0, 0};
            ClientToScreen(d.m_hWnd, &origin);
            const int band = ScaleLength(10, c.dpi);
            EXPECT_EQ(SendMessageW(d.m_hWnd, WM_NCHITTEST, 0, PointParam(origin.x + band - 1, origin.y + cy / 2)),
                      HTLEFT);
            EXPECT_EQ(SendMessageW(d.m_hWnd, WM_NCHITTEST, 0, PointParam(origin.x + band, origin.y + cy / 2)),
                      HTCAPTION);

            // The frame is the scaled skin's, pixel for pixel.
            CSkinObject frameOnly = want;
            frameOnly.m_arrButtons.clear();
            const CSkinRendering render = RenderSkin(frameOnly, cx, cy);
            CDibCanvas canvas(cx, cy);
            ASSERT_TRUE(canvas.Ok());
            ASSERT_EQ(SendMessageW(d.m_hWnd, WM_ERASEBKGND, WPARAM(canvas.DC()), 0), TRUE);
            int differing = 0;
            for (int y = 0; y < cy; ++y) {
                for (int x = 0; x < cx; ++x) {
                    differing += !wantBrowser.Contains({x, y}) && canvas.At(x, y) != (render.image.At(x, y) & 0xFFFFFF);
                }
            }
            EXPECT_EQ(differing, 0) << "frame pixels unlike the scaled skin's";
        }
        EXPECT_EQ(d.m_skin.m_bmpTopLeft.pixels, loaded.m_bmpTopLeft.pixels) << "back at 96 DPI: the skin as loaded";

        constexpr int kCap = 70000;
        const int before = CountCreatableGdiObjects(kCap);
        for (int i = 0; i < 10; ++i) {
            change(i % 2 == 0 ? 144 : 96, {70, 60, 70 + (i % 2 == 0 ? 1050 : 700), 60 + (i % 2 == 0 ? 780 : 520)});
        }
        const int after = CountCreatableGdiObjects(kCap);
        EXPECT_LT(before, kCap);
        EXPECT_EQ(after, before) << "GDI objects kept by changes of DPI";
    });
}
