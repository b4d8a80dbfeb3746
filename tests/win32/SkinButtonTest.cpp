// The skinned button on a window of its own, driven by real input (SendInput) and by its
// messages: kinds, hover, the pressed look following the pointer, releases outside, the
// space bar, radio groups, check messages, its shape and the pixels it paints, and the name
// it gives a screen reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccessibleQuery.h"
#include "RealInput.h"
#include "TestText.h"
#include "controls/SkinButton.h"
#include "core/Image.h"
#include "skin/SkinGdi.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

constexpr COLORREF kKeyRef = RGB(255, 0, 255);
const Pixel kKey = MakePixel(255, 0, 255);
const Pixel kParentColour = MakePixel(40, 40, 40);

void Settle(int ms = 150) {
    PumpFor(ms);
}

// ---- bitmaps ------------------------------------------------------------------------------

// A look whose every pixel tells where it is, in one colour channel per look, with the key
// colour cut out where the shape has holes: rounded corners, a hole inside, a lone key pixel
// in the last column and a lone non-key pixel after a key pixel there.
enum class Channel { red, green, blue };

CImage MakeLook(int w, int h, Channel c) {
    CImage img = CImage::Filled(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto v = std::uint8_t(60 + (x * 7 + y * 13) % 190);
            const auto u = std::uint8_t(20 + (x * 3) % 60);
            img.At(x, y) = c == Channel::red     ? MakePixel(v, u, 30)
                           : c == Channel::green ? MakePixel(30, v, u)
                                                 : MakePixel(u, 30, v);
        }
    }
    return img;
}

// The normal look defines the shape; the other looks keep their colours everywhere.
CImage MakeShapedNormal(int w, int h) {
    CImage img = MakeLook(w, h, Channel::red);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool corner = (x + y < 4) || ((w - 1 - x) + y < 4) || (x + (h - 1 - y) < 4) ||
                                ((w - 1 - x) + (h - 1 - y) < 4);
            const bool hole = x >= w / 2 - 3 && x < w / 2 + 3 && y >= h / 2 - 3 && y < h / 2 + 3;
            if (corner || hole) {
                img.At(x, y) = kKey;
            }
        }
    }
    img.At(w - 1, 8) = kKey;  // a key pixel in the last column after a run
    img.At(w - 2, 10) = kKey; // a lone non-key pixel in the last column after a key pixel
    return img;
}

struct CLooks {
    CImage normal, down, over;
    CBitmap bmpNormal, bmpDown, bmpOver;

    CLooks(CImage n, CImage d, CImage o) : normal(std::move(n)), down(std::move(d)), over(std::move(o)) {
        bmpNormal = CreateSkinBitmap(normal);
        bmpDown = CreateSkinBitmap(down);
        bmpOver = CreateSkinBitmap(over);
    }
    static CLooks Shaped(int w = 48, int h = 26) {
        return CLooks(MakeShapedNormal(w, h), MakeLook(w, h, Channel::green), MakeLook(w, h, Channel::blue));
    }
    static CLooks Solid(int w, int h, Pixel n, Pixel d, Pixel o) {
        return CLooks(CImage::Filled(w, h, n), CImage::Filled(w, h, d), CImage::Filled(w, h, o));
    }
};

// Whether pixel (x, y) of a look lies inside the shape its normal look cuts.
bool InShape(const CImage& normal, int x, int y) {
    return x < normal.width && y < normal.height && normal.At(x, y) != kKey;
}

// ---- the windows --------------------------------------------------------------------------

// A top-level window of the framework (which reflects owner-draw requests to the button's
// object) that notes every command its buttons send, with the button's check state then.
class CTestParent : public CWnd {
  public:
    struct CNote {
        UINT id;
        UINT code;
        LRESULT check;
    };
    std::vector<CNote> m_notes;

    bool Create(int x, int y, int cx, int cy) {
        return CreateEx(0, L"skin button test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                        {x, y, x + cx, y + cy}, nullptr);
    }
    int Count(UINT code) const {
        return int(
            std::count_if(m_notes.begin(), m_notes.end(), [&](const CNote& n) { return n.code == code; }));
    }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        m_notes.push_back({LOWORD(wParam), HIWORD(wParam),
                           ::SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0)});
        return TRUE;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ERASEBKGND) {
            RECT rc{};
            GetClientRect(m_hWnd, &rc);
            HBRUSH brush = CreateSolidBrush(
                RGB(PixelRed(kParentColour), PixelGreen(kParentColour), PixelBlue(kParentColour)));
            FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
            DeleteObject(brush);
            return TRUE;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

using CButton = CAutoDestroyWnd<CxSkinButton>;

// How many pixels inside the shape differ from the look; the first one described.
int DifferencesInShape(const CImage& screen, const CImage& look, const CImage& normal,
                       std::string* first = nullptr) {
    int n = 0;
    for (int y = 0; y < std::min(screen.height, look.height); ++y) {
        for (int x = 0; x < std::min(screen.width, look.width); ++x) {
            if (InShape(normal, x, y) && screen.At(x, y) != look.At(x, y)) {
                if (n++ == 0 && first != nullptr) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "first at (%d,%d): screen %06X, look %06X", x, y,
                                  unsigned(screen.At(x, y)), unsigned(look.At(x, y)));
                    *first = buf;
                }
            }
        }
    }
    return n;
}

::testing::AssertionResult Shows(HWND hButton, const CImage& look, const CImage& normal, const char* name) {
    std::string first;
    const CImage screen = ScreenImage(hButton);
    const int n = DifferencesInShape(screen, look, normal, &first);
    if (n == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << n << " pixels in the shape differ from the " << name << " look; " << first;
}

class SkinButtonTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_parent.Create(100, 100, 360, 200));
        SetForegroundWindow(m_parent.m_hWnd);
        Settle();
        // A pointer left over the test's window by an earlier test would count as a hover.
        MoveTo({5, 5});
    }
    void TearDown() override {
        MoveTo({5, 5});
        m_buttons.clear();
        m_parent.DestroyWindow();
        Settle(50);
    }
    CxSkinButton& Add(DWORD type, int x = 20, int y = 20, int cx = 60, int cy = 30, const wchar_t* text = L"",
                      DWORD extraStyle = 0) {
        auto b = std::make_unique<CButton>();
        const RECT rc{x, y, x + cx, y + cy};
        EXPECT_TRUE(b->Create(text, WS_CHILD | WS_VISIBLE | BS_NOTIFY | extraStyle | type, rc,
                              m_parent.m_hWnd, UINT(1100 + m_buttons.size())));
        m_buttons.push_back(std::move(b));
        return *m_buttons.back();
    }
    // Waits until the parent has had n clicks in all.
    // A click over the button that the button saw pressed. Under load a stale replayed move
    // (see MoveToUntil) can take the pointer away just before the press, which then lands
    // elsewhere and clicks nothing: such a press is made again, at most twice.
    bool ClickOver(const CxSkinButton& b, POINT pt, int clicksThen) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            AfterDoubleClickTime();
            MoveTo(pt);
            LeftDown();
            const bool pressed = PumpUntil([&] { return b.IsMouseDown(); }, 1000);
            LeftUp();
            if (pressed) {
                return WaitForClicks(clicksThen);
            }
        }
        return false;
    }
    bool WaitForClicks(int n) {
        const bool reached = PumpUntil([&] { return m_parent.Count(BN_CLICKED) >= n; });
        Settle(100); // and no more
        return reached && m_parent.Count(BN_CLICKED) == n;
    }
    static bool Pushed(const CxSkinButton& b) {
        return (SendMessageW(b.m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    }
    static LRESULT Check(const CxSkinButton& b) { return SendMessageW(b.m_hWnd, BM_GETCHECK, 0, 0); }

    CAutoDestroyWnd<CTestParent> m_parent;
    std::vector<std::unique_ptr<CButton>> m_buttons;
};

const char* KindName(SkinButtonKind k) {
    return k == SkinButtonKind::push ? "push" : k == SkinButtonKind::check ? "check" : "radio";
}

} // namespace

TEST_F(SkinButtonTest, EveryButtonTypeGivesItsKindAndBecomesOwnerDrawn) {
    const SkinButtonKind P = SkinButtonKind::push, C = SkinButtonKind::check, R = SkinButtonKind::radio;
    const SkinButtonKind want[16] = {P, P, P, C, P, P, P, C, P, R, P, C, P, R, P, C};
    for (DWORD type = 0; type < 16; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        CxSkinButton& b = Add(type, 10 + int(type % 8) * 40, 10 + int(type / 8) * 40, 36, 30);
        ASSERT_NE(b.m_hWnd, nullptr);
        EXPECT_STREQ(KindName(b.GetKind()), KindName(want[type]));
        EXPECT_EQ(GetWindowLongPtrW(b.m_hWnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
        SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_EQ(Check(b), want[type] == P ? BST_UNCHECKED : BST_CHECKED);
    }
    Settle();
    EXPECT_TRUE(m_parent.m_notes.empty()) << "BM_SETCHECK notified the parent";

    // A button made elsewhere and taken over later gets its kind the same way.
    HWND plain = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 100, 40, 20,
                                 m_parent.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    {
        CxSkinButton taken;
        ASSERT_TRUE(taken.SubclassWindow(plain));
        EXPECT_STREQ(KindName(taken.GetKind()), "check");
        EXPECT_EQ(GetWindowLongPtrW(plain, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    }
    DestroyWindow(plain);
}

TEST_F(SkinButtonTest, ShapeIsTheNormalBitmapsNonKeyPixelsAndTheWindowTakesItsSize) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_PUSHBUTTON, 20, 20, 90, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    RECT rc{};
    GetWindowRect(b.m_hWnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 48);
    EXPECT_EQ(rc.bottom - rc.top, 26);

    // The region the window carries, pixel for pixel against the bitmap.
    auto expected = [](const CImage& normal, bool keyed) {
        HRGN want = CreateRectRgn(0, 0, 0, 0);
        for (int y = 0; y < normal.height; ++y) {
            for (int x = 0; x < normal.width; ++x) {
                if (!keyed || normal.At(x, y) != kKey) {
                    HRGN px = CreateRectRgn(x, y, x + 1, y + 1);
                    CombineRgn(want, want, px, RGN_OR);
                    DeleteObject(px);
                }
            }
        }
        return want;
    };
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(b.m_hWnd, got), COMPLEXREGION);
    HRGN want = expected(looks.normal, true);
    EXPECT_TRUE(EqualRgn(got, want));
    EXPECT_FALSE(PtInRegion(got, 47, 8)) << "a key pixel in the last column";
    EXPECT_TRUE(PtInRegion(got, 47, 10)) << "a lone non-key pixel in the last column";
    DeleteObject(want);

    // A key whose fourth byte is set matches nothing: the whole bitmap.
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, 0x01000000 | kKeyRef);
    ASSERT_NE(GetWindowRgn(b.m_hWnd, got), ERROR);
    want = expected(looks.normal, false);
    EXPECT_TRUE(EqualRgn(got, want));
    DeleteObject(want);

    // No normal bitmap: the shape and size stay as they were.
    SetWindowPos(b.m_hWnd, nullptr, 0, 0, 70, 33, SWP_NOMOVE | SWP_NOZORDER);
    b.SetSkin(nullptr, looks.bmpDown, looks.bmpOver, kKeyRef);
    GetWindowRect(b.m_hWnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 70);
    EXPECT_EQ(rc.bottom - rc.top, 33);
    HRGN still = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(b.m_hWnd, still);
    EXPECT_TRUE(EqualRgn(still, got));
    DeleteObject(still);
    DeleteObject(got);

    // The bitmaps are borrowed: neither a new skin nor the button's end deletes them.
    m_buttons.clear();
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(looks.bmpNormal, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(GetObjectW(looks.bmpDown, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(GetObjectW(looks.bmpOver, sizeof bm, &bm), int(sizeof bm));
}

TEST_F(SkinButtonTest, AnAllKeyBitmapMakesAButtonThatCannotBeSeenOrClicked) {
    CLooks looks(CImage::Filled(30, 20, kKey), CImage::Filled(30, 20, MakePixel(0, 200, 0)),
                 CImage::Filled(30, 20, MakePixel(0, 0, 200)));
    CxSkinButton& b = Add(BS_OWNERDRAW, 40, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    HRGN got = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetWindowRgn(b.m_hWnd, got), NULLREGION);
    DeleteObject(got);
    const POINT centre = ScreenPoint(b.m_hWnd, 15, 10);
    EXPECT_EQ(WindowFromPoint(centre), m_parent.m_hWnd);
    ClickAt(centre);
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 0);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
}

TEST_F(SkinButtonTest, PaintsEachLookUnscaledFromItsTopLeftInsideTheShape) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 30, 30);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    EXPECT_TRUE(Shows(b.m_hWnd, looks.normal, looks.normal, "normal"));
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(Shows(b.m_hWnd, looks.down, looks.normal, "down (checked)"));
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_TRUE(Shows(b.m_hWnd, looks.normal, looks.normal, "normal again"));

    // Missing looks are drawn in the face colour.
    const Pixel face = ColorRefToPixel(GetSysColor(COLOR_BTNFACE));
    const CImage faceImage = CImage::Filled(48, 26, face);
    b.SetSkin(looks.bmpNormal, nullptr, nullptr, kKeyRef);
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(Shows(b.m_hWnd, faceImage, looks.normal, "face colour for a missing down"));
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(b.m_hWnd, FALSE);
    EXPECT_TRUE(Shows(b.m_hWnd, faceImage, looks.normal, "face colour while disabled"));
}

TEST_F(SkinButtonTest, AResizedButtonShowsItsLookUnscaledAtTheTopLeftAndTheFaceColourBeyond) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 30, 30);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    const Pixel face = ColorRefToPixel(GetSysColor(COLOR_BTNFACE));
    struct Case {
        const char* what;
        int cx, cy;
    };
    const Case cases[] = {{"larger both ways", 90, 44},
                          {"wider, as tall", 70, 26},
                          {"taller, as wide", 48, 40},
                          {"smaller both ways", 30, 15},
                          {"wider and shorter", 64, 12}};
    for (const Case& c : cases) {
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (checked ? ", checked" : ", normal"));
            const CImage& look = checked ? looks.down : looks.normal;
            SendMessageW(b.m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
            // The shape back (the window takes the look's size), then the size of the case.
            b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
            SetWindowPos(b.m_hWnd, nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER);
            // With its shape, the part of the look that fits, pixel for pixel, from the corner.
            CImage screen = ScreenImage(b.m_hWnd);
            ASSERT_EQ(screen.width, c.cx);
            ASSERT_EQ(screen.height, c.cy);
            std::string first;
            EXPECT_EQ(DifferencesInShape(screen, look, looks.normal, &first), 0) << first;

            // Without a shape the whole rectangle is painted: the look where it reaches, the
            // face colour beyond it.
            SetWindowRgn(b.m_hWnd, nullptr, TRUE);
            screen = ScreenImage(b.m_hWnd);
            int wrong = 0;
            first.clear();
            for (int y = 0; y < c.cy; ++y) {
                for (int x = 0; x < c.cx; ++x) {
                    const Pixel want = x < look.width && y < look.height ? look.At(x, y) : face;
                    if (screen.At(x, y) != want && wrong++ == 0) {
                        char buf[96];
                        std::snprintf(buf, sizeof buf, "first at (%d,%d): screen %06X, want %06X", x, y,
                                      unsigned(screen.At(x, y)), unsigned(want));
                        first = buf;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << first;
        }
    }
}

TEST_F(SkinButtonTest, EraseBackgroundPaintsNothingAndSaysItErased) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 30, 30);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    // A memory context filled beforehand: whatever the erase painted would show in it.
    const Pixel before = MakePixel(12, 34, 56);
    const int cx = 64, cy = 40;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ old = SelectObject(mem, dib);
    auto* p = static_cast<std::uint32_t*>(bits);
    std::fill(p, p + cx * cy, before);
    GdiFlush();
    EXPECT_NE(SendMessageW(b.m_hWnd, WM_ERASEBKGND, WPARAM(mem), 0), 0) << "the erase is not reported done";
    GdiFlush();
    EXPECT_EQ(std::count(p, p + cx * cy, before), cx * cy) << "the erase painted";
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
}

TEST_F(SkinButtonTest, CaptionCentredInTheTextColourMovedByOneWhenPressedAndEmbossedWhenDisabled) {
    const Pixel n = MakePixel(200, 210, 220), d = MakePixel(150, 160, 170);
    CLooks looks = CLooks::Solid(80, 30, n, d, n);
    CxSkinButton& b = Add(BS_OWNERDRAW, 30, 30, 80, 30, L"WM");
    const COLORREF ink = RGB(10, 20, 120);
    b.SetTextColor(ink);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);

    // The caption's pixels: those that differ from the look's colour.
    auto textMask = [](const CImage& img, Pixel fill) {
        std::vector<std::pair<int, int>> mask;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (img.At(x, y) != fill) {
                    mask.push_back({x, y});
                }
            }
        }
        return mask;
    };
    const CImage normal = ScreenImage(b.m_hWnd);
    const auto plain = textMask(normal, n);
    ASSERT_FALSE(plain.empty()) << "no caption drawn";
    int inked = 0, minX = 80, maxX = 0, minY = 30, maxY = 0;
    for (auto [x, y] : plain) {
        inked += normal.At(x, y) == ColorRefToPixel(ink);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    EXPECT_GT(inked, 0) << "the caption is not in the text colour";
    EXPECT_LE(std::abs((minX + maxX) - 79), 3) << "not centred across: " << minX << ".." << maxX;
    EXPECT_LE(std::abs((minY + maxY) - 29), 3) << "not centred down: " << minY << ".." << maxY;

    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    const auto pressed = textMask(ScreenImage(b.m_hWnd), d);
    std::vector<std::pair<int, int>> shifted;
    for (auto [x, y] : plain) {
        shifted.push_back({x + 1, y + 1});
    }
    EXPECT_EQ(pressed, shifted) << "the pressed caption is not the normal one moved by (1,1)";

    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(b.m_hWnd, FALSE);
    const Pixel face = ColorRefToPixel(GetSysColor(COLOR_BTNFACE));
    const Pixel grey = ColorRefToPixel(GetSysColor(COLOR_GRAYTEXT));
    const Pixel light = ColorRefToPixel(GetSysColor(COLOR_3DHILIGHT));
    ASSERT_NE(light, face);
    ASSERT_NE(light, grey);
    // Embossed: the caption in the highlight colour, and over it the same caption in grey one
    // pixel up and to the left; a checked button's pair sits one pixel further down-right.
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "disabled and checked" : "disabled");
        SendMessageW(b.m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        const CImage disabled = ScreenImage(b.m_hWnd);
        const int shift = checked ? 1 : 0;
        std::vector<std::pair<int, int>> greyPass, lightPass;
        for (auto [x, y] : plain) {
            greyPass.push_back({x - 1 + shift, y - 1 + shift});
            lightPass.push_back({x + shift, y + shift});
        }
        int greyPixels = 0, lightPixels = 0, wrong = 0;
        std::string first;
        for (int y = 0; y < disabled.height; ++y) {
            for (int x = 0; x < disabled.width; ++x) {
                const bool inGrey =
                    std::find(greyPass.begin(), greyPass.end(), std::pair{x, y}) != greyPass.end();
                const bool inLight =
                    std::find(lightPass.begin(), lightPass.end(), std::pair{x, y}) != lightPass.end();
                const Pixel got = disabled.At(x, y);
                greyPixels += got == grey;
                lightPixels += got == light;
                // Outside both passes only the face colour; the top pass's pixels never show
                // the highlight, and pixels only the first pass covers never show grey.
                const bool bad = (!inGrey && !inLight && got != face) || (inGrey && got == light) ||
                                 (inLight && !inGrey && got == grey);
                if (bad && wrong++ == 0) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "first at (%d,%d): %06X", x, y, unsigned(got));
                    first = buf;
                }
            }
        }
        EXPECT_GT(greyPixels, 0) << "no grey caption";
        EXPECT_GT(lightPixels, 0) << "no highlight under the grey caption";
        EXPECT_EQ(wrong, 0) << first;
    }
}

TEST_F(SkinButtonTest, HoverShowsTheOverLookUntilThePointerLeaves) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 40, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    const POINT inside = ScreenPoint(b.m_hWnd, 8, 6), away = ScreenPoint(m_parent.m_hWnd, 300, 150);
    const POINT inside2 = ScreenPoint(b.m_hWnd, 9, 7), away2 = ScreenPoint(m_parent.m_hWnd, 301, 151);
    ASSERT_TRUE(MoveToUntil(inside, inside2, [&] { return b.IsMouseOver(); })) << "no hover";
    EXPECT_TRUE(Shows(b.m_hWnd, looks.over, looks.normal, "over"));
    ASSERT_TRUE(MoveToUntil(away, away2, [&] { return !b.IsMouseOver(); })) << "no leave";
    EXPECT_TRUE(Shows(b.m_hWnd, looks.normal, looks.normal, "normal after leaving"));

    // A checked button keeps its pressed look under the pointer.
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(MoveToUntil(inside, inside2, [&] { return b.IsMouseOver(); }));
    EXPECT_TRUE(Shows(b.m_hWnd, looks.down, looks.normal, "down while checked and hovered"));
}

TEST_F(SkinButtonTest, ThePressedLookFollowsThePointerAndAReleaseOutsideDoesNothing) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 40, 40); // the check kind: a release must not toggle it
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    const POINT inside = ScreenPoint(b.m_hWnd, 8, 6), inside2 = ScreenPoint(b.m_hWnd, 9, 7);
    const POINT off = ScreenPoint(m_parent.m_hWnd, 300, 150), off2 = ScreenPoint(m_parent.m_hWnd, 301, 151);
    // Inside the rectangle, outside the shape.
    const POINT hole = ScreenPoint(b.m_hWnd, 24, 13), hole2 = ScreenPoint(b.m_hWnd, 23, 12);
    ASSERT_EQ(WindowFromPoint(hole), m_parent.m_hWnd);
    ASSERT_EQ(WindowFromPoint(hole2), m_parent.m_hWnd);

    AfterDoubleClickTime();
    MoveTo(inside);
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return b.IsMouseDown(); })) << "the press did not arrive";
    EXPECT_EQ(GetCapture(), b.m_hWnd);
    EXPECT_TRUE(Pushed(b));
    EXPECT_FALSE(b.IsMouseOver()) << "a press ends the hover";
    EXPECT_TRUE(Shows(b.m_hWnd, looks.down, looks.normal, "down while pressed"));

    struct Step {
        const char* where;
        POINT pt, nudge;
        bool pushed;
    };
    const Step steps[] = {{"dragged off", off, off2, false},
                          {"back on", inside, inside2, true},
                          {"into the hole", hole, hole2, false},
                          {"back on again", inside, inside2, true},
                          {"off again", off, off2, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        const bool answered = MoveToUntil(s.pt, s.nudge, [&] { return Pushed(b) == s.pushed; });
        POINT now{};
        GetCursorPos(&now);
        EXPECT_TRUE(answered) << "pressed: " << Pushed(b) << "; pointer at " << now.x << "," << now.y
                              << ", asked for " << s.pt.x << "," << s.pt.y;
        EXPECT_EQ(GetCapture(), b.m_hWnd);
        EXPECT_TRUE(Shows(b.m_hWnd, s.pushed ? looks.down : looks.normal, looks.normal, s.where));
    }
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !b.IsMouseDown(); })) << "the release did not arrive";
    EXPECT_NE(GetCapture(), b.m_hWnd);
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 0) << "a release outside clicked";
    EXPECT_EQ(Check(b), BST_UNCHECKED) << "a release outside toggled";

    // Released in the hole, inside the rectangle: still outside the button.
    AfterDoubleClickTime();
    MoveTo(inside);
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return b.IsMouseDown(); })) << "the press did not arrive";
    // Until the button has seen the pointer in the hole: a stale replayed move (see
    // MoveToUntil) could otherwise put it back over the button for the release.
    ASSERT_TRUE(MoveToUntil(hole, hole2, [&] { return !Pushed(b); }));
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !b.IsMouseDown(); })) << "the release did not arrive";
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 0) << "a release in the hole clicked";
    EXPECT_EQ(Check(b), BST_UNCHECKED);

    // Released over it: toggled first, so the parent sees the new state with the click.
    ASSERT_TRUE(ClickOver(b, inside, 1));
    EXPECT_EQ(m_parent.m_notes.back().check, BST_CHECKED);
    ASSERT_TRUE(ClickOver(b, inside, 2));
    EXPECT_EQ(m_parent.m_notes.back().check, BST_UNCHECKED);
}

TEST_F(SkinButtonTest, LosingTheFocusWhileHeldReleasesTheCaptureAndEndsTheFollow) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 40, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    CxSkinButton& other = Add(BS_OWNERDRAW, 200, 40);
    other.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    const POINT inside = ScreenPoint(b.m_hWnd, 8, 6);
    AfterDoubleClickTime();
    MoveTo(inside);
    LeftDown();
    ASSERT_EQ(GetCapture(), b.m_hWnd);
    SetFocus(other.m_hWnd);
    Settle();
    EXPECT_NE(GetCapture(), b.m_hWnd);
    EXPECT_FALSE(b.IsMouseDown());
    MoveTo(ScreenPoint(m_parent.m_hWnd, 300, 150));
    MoveTo(inside);
    EXPECT_FALSE(Pushed(b)) << "the pressed state still follows the pointer";
    LeftUp();
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 0);
}

TEST_F(SkinButtonTest, TheSpaceBarTogglesOnlyOnTheKeyUpThatClicksHoweverLongItIsHeld) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& check = Add(BS_OWNERDRAW, 40, 40);
    CxSkinButton& push = Add(BS_PUSHBUTTON, 200, 40);
    CxSkinButton& elsewhere = Add(BS_PUSHBUTTON, 120, 100);
    for (CxSkinButton* b : {&check, &push, &elsewhere}) {
        b->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    }
    SetForegroundWindow(m_parent.m_hWnd);
    Settle();

    struct Case {
        CxSkinButton* button;
        int keyDowns;    // the first one and its auto-repeats
        bool focusLoss;  // the focus goes elsewhere before the key-up
        LRESULT checkAfter;
    };
    const Case cases[] = {
        {&check, 1, false, BST_CHECKED},   {&check, 2, false, BST_UNCHECKED},
        {&check, 3, false, BST_CHECKED},   {&check, 3, true, BST_CHECKED},
        {&check, 1, true, BST_CHECKED},    {&push, 3, false, BST_UNCHECKED},
    };
    int clicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.button == &check ? "check" : "push") << ", " << c.keyDowns
                                          << " key-downs" << (c.focusLoss ? ", focus lost" : ""));
        SetFocus(c.button->m_hWnd);
        Settle();
        ASSERT_EQ(GetFocus(), c.button->m_hWnd);
        for (int i = 0; i < c.keyDowns; ++i) {
            SendKey(VK_SPACE, false);
            Settle(40);
            EXPECT_EQ(m_parent.Count(BN_CLICKED), clicks) << "a key-down clicked";
        }
        if (c.focusLoss) {
            SetFocus(elsewhere.m_hWnd);
            Settle(40);
        }
        SendKey(VK_SPACE, true);
        clicks += c.focusLoss ? 0 : 1;
        EXPECT_TRUE(WaitForClicks(clicks));
        EXPECT_EQ(Check(*c.button), c.checkAfter);
        if (!c.focusLoss) {
            EXPECT_EQ(m_parent.m_notes.back().check, c.checkAfter) << "the click reports the new state";
        }
        EXPECT_FALSE(Pushed(*c.button));
    }
}

TEST_F(SkinButtonTest, BmClickAndTheDefaultActionClickOnceWhereverThePointerIsAndWhateverCoversTheButton) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CLooks looks = CLooks::Shaped(48, 26);
        CxSkinButton& check = Add(BS_OWNERDRAW, 40, 40);
        CxSkinButton& push = Add(BS_PUSHBUTTON, 200, 40);
        for (CxSkinButton* b : {&check, &push}) {
            b->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
            b->SetAccessibleRole(b == &check ? kRolePageTab : kRolePushButton, L"act");
        }
        // BM_CLICK presses at (0,0): a key-colour corner, outside the shape.
        ASSERT_NE(WindowFromPoint(ScreenPoint(check.m_hWnd, 0, 0)), check.m_hWnd);
        CAutoDestroyWnd<CTestParent> cover;

        struct Case {
            const char* what;
            std::function<void()> setUp;
            bool byScreenReader;
        };
        const Case cases[] = {
            {"the pointer away", [&] { MoveTo({5, 5}); }, false},
            {"the pointer in a hole of the shape", [&] { MoveTo(ScreenPoint(check.m_hWnd, 24, 13)); }, false},
            {"another window over the button",
             [&] {
                 RECT rc{};
                 GetWindowRect(check.m_hWnd, &rc);
                 ASSERT_TRUE(cover.Create(rc.left - 5, rc.top - 5, 80, 40));
                 SetWindowPos(cover.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                 Settle();
                 ASSERT_EQ(WindowFromPoint(ScreenPoint(check.m_hWnd, 10, 10)), cover.m_hWnd);
             },
             false},
            {"the window hidden",
             [&] {
                 cover.DestroyWindow();
                 ShowWindow(m_parent.m_hWnd, SW_HIDE);
                 Settle();
             },
             false},
            {"the screen reader's default action, hidden", [] {}, true},
            {"the screen reader's default action, shown",
             [&] {
                 ShowWindow(m_parent.m_hWnd, SW_SHOW);
                 Settle();
             },
             true},
        };
        int clicks = 0;
        LRESULT checked = BST_UNCHECKED;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.setUp();
            for (CxSkinButton* b : {&check, &push}) {
                if (c.byScreenReader) {
                    EXPECT_EQ(DoDefaultAction(b->m_hWnd), S_OK);
                } else {
                    SendMessageW(b->m_hWnd, BM_CLICK, 0, 0);
                }
                ASSERT_TRUE(WaitForClicks(++clicks));
                if (b == &check) {
                    checked = checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
                }
                EXPECT_EQ(m_parent.m_notes.back().id, UINT(GetDlgCtrlID(b->m_hWnd)));
                EXPECT_EQ(Check(*b), b == &check ? checked : BST_UNCHECKED);
                EXPECT_EQ(m_parent.m_notes.back().check, Check(*b)) << "the click reports the new state";
                EXPECT_FALSE(Pushed(*b));
                EXPECT_FALSE(b->IsMouseDown()) << "BM_CLICK left a press that follows the pointer";
            }
        }
        cover.DestroyWindow();
        m_buttons.clear();
    }
    CoUninitialize();
}

TEST_F(SkinButtonTest, AnAmpersandInTheCaptionIsDrawnAndMakesNoMnemonic) {
    const Pixel n = MakePixel(200, 210, 220);
    CLooks looks = CLooks::Solid(90, 30, n, n, n);
    CxSkinButton& amp = Add(BS_OWNERDRAW, 10, 10, 90, 30, L"&W");
    CxSkinButton& plain = Add(BS_OWNERDRAW, 110, 10, 90, 30, L"W");
    for (CxSkinButton* b : {&amp, &plain}) {
        b->SetTextColor(RGB(0, 0, 0));
        b->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    }
    auto inkWidth = [&](const CxSkinButton& b) {
        const CImage img = ScreenImage(b.m_hWnd);
        int minX = img.width, maxX = -1;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (img.At(x, y) != n) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            }
        }
        return maxX - minX + 1;
    };
    SIZE ampSize{};
    HDC hdc = GetDC(amp.m_hWnd);
    GetTextExtentPoint32W(hdc, L"&", 1, &ampSize);
    ReleaseDC(amp.m_hWnd, hdc);
    ASSERT_GT(ampSize.cx, 2);
    EXPECT_GE(inkWidth(amp), inkWidth(plain) + ampSize.cx / 2) << "the '&' was not drawn";

    // The dialog manager finds a system button's mnemonic, and none of the skin button's.
    HWND system = CreateWindowExW(0, L"BUTTON", L"&Q", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 210, 10, 60, 30,
                                  m_parent.m_hWnd, HMENU(UINT_PTR(1300)), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(system, nullptr);
    for (const wchar_t key : {L'q', L'w'}) {
        for (const UINT msg : {WM_CHAR, WM_SYSCHAR}) {
            MSG m{m_parent.m_hWnd, msg, WPARAM(key), 0, 0, {}};
            IsDialogMessageW(m_parent.m_hWnd, &m);
        }
    }
    Settle();
    int systemClicks = 0;
    for (const CTestParent::CNote& note : m_parent.m_notes) {
        EXPECT_FALSE(note.id == UINT(GetDlgCtrlID(amp.m_hWnd)) && note.code == BN_CLICKED)
            << "the skin button was clicked as a mnemonic";
        systemClicks += note.id == 1300 && note.code == BN_CLICKED;
    }
    EXPECT_GE(systemClicks, 1) << "the dialog manager found no mnemonic at all";
    DestroyWindow(system);
}

TEST_F(SkinButtonTest, AFocusedButtonDrawsAFocusRectangleInsideItsShapeWhenCuesAreShown) {
    const Pixel n = MakePixel(200, 210, 220);
    CLooks looks = CLooks::Solid(60, 30, n, n, n);
    CxSkinButton& b = Add(BS_PUSHBUTTON, 40, 40, 60, 30);
    CxSkinButton& other = Add(BS_PUSHBUTTON, 200, 40, 60, 30);
    for (CxSkinButton* x : {&b, &other}) {
        x->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    }
    // (pixels off the look, of which outside the rectangle 3 pixels in)
    auto marks = [&] {
        const CImage img = ScreenImage(b.m_hWnd);
        std::pair<int, int> out{0, 0};
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (img.At(x, y) != n) {
                    ++out.first;
                    const bool onFrame = (x == 3 || x == 56 || y == 3 || y == 26) && x >= 3 && x <= 56 && y >= 3 &&
                                         y <= 26;
                    out.second += onFrame ? 0 : 1;
                }
            }
        }
        return out;
    };
    struct Step {
        const char* what;
        WORD cues; // UIS_CLEAR shows them, UIS_SET hides them, 0 leaves them
        HWND focus;
        bool drawn;
    };
    const Step steps[] = {
        {"focused, before any keyboard action", 0, b.m_hWnd, false},
        {"focused, cues shown", UIS_CLEAR, b.m_hWnd, true},
        {"not focused", UIS_CLEAR, other.m_hWnd, false},
        {"focused, cues hidden", UIS_SET, b.m_hWnd, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // What the system tells the children when the window's cues change.
        SendMessageW(b.m_hWnd, WM_UPDATEUISTATE, MAKEWPARAM(st.cues, UISF_HIDEFOCUS), 0);
        SetFocus(st.focus);
        Settle();
        ASSERT_EQ(GetFocus(), st.focus);
        InvalidateRect(b.m_hWnd, nullptr, TRUE);
        const auto [marked, strays] = marks();
        EXPECT_EQ(marked > 0, st.drawn) << marked << " pixels off the look";
        EXPECT_EQ(strays, 0) << "pixels off the look outside the focus rectangle";
    }
}

TEST_F(SkinButtonTest, ARadioButtonUnchecksTheOthersOfItsGroupOnly) {
    CLooks looks = CLooks::Shaped(30, 20);
    // Types 9 and 13 make radio buttons; the fourth button starts a group of its own.
    CxSkinButton& r1 = Add(BS_AUTORADIOBUTTON, 10, 10, 30, 20, L"", WS_GROUP);
    CxSkinButton& r2 = Add(BS_AUTORADIOBUTTON, 50, 10, 30, 20);
    CxSkinButton& r3 = Add(13, 90, 10, 30, 20);
    CxSkinButton& x = Add(BS_AUTORADIOBUTTON, 150, 10, 30, 20, L"", WS_GROUP);
    for (CxSkinButton* b : {&r1, &r2, &r3, &x}) {
        ASSERT_STREQ(KindName(b->GetKind()), "radio");
        b->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    }
    auto states = [&] {
        Settle();
        return std::vector<LRESULT>{Check(r1), Check(r2), Check(r3), Check(x)};
    };
    const LRESULT U = BST_UNCHECKED, C = BST_CHECKED;
    SendMessageW(r2.m_hWnd, BM_SETCHECK, C, 0);
    SendMessageW(x.m_hWnd, BM_SETCHECK, C, 0);
    EXPECT_EQ(states(), (std::vector<LRESULT>{U, C, U, C}));
    SendMessageW(r3.m_hWnd, BM_SETCHECK, C, 0);
    EXPECT_EQ(states(), (std::vector<LRESULT>{U, U, C, C}));
    // A click checks a radio button (a second click keeps it checked).
    ClickAt(ScreenPoint(r1.m_hWnd, 8, 4));
    ASSERT_TRUE(WaitForClicks(1));
    EXPECT_EQ(states(), (std::vector<LRESULT>{C, U, U, C}));
    ClickAt(ScreenPoint(r1.m_hWnd, 8, 4));
    ASSERT_TRUE(WaitForClicks(2));
    EXPECT_EQ(states(), (std::vector<LRESULT>{C, U, U, C}));
    SendMessageW(r1.m_hWnd, BM_SETCHECK, U, 0);
    EXPECT_EQ(states(), (std::vector<LRESULT>{U, U, U, C}));
    // Only the clicks notify (besides the focus they bring, as BS_NOTIFY asks).
    for (const CTestParent::CNote& n : m_parent.m_notes) {
        EXPECT_EQ(n.id, 1100u);
        EXPECT_TRUE(n.code == BN_CLICKED || n.code == BN_SETFOCUS || n.code == BN_KILLFOCUS) << n.code;
    }
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 2);
}

TEST_F(SkinButtonTest, APushButtonStaysUncheckedAndSetCheckNeverNotifies) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_PUSHBUTTON, 40, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    SendMessageW(b.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
    EXPECT_TRUE(Shows(b.m_hWnd, looks.normal, looks.normal, "normal"));
    EXPECT_TRUE(m_parent.m_notes.empty()) << "BM_SETCHECK notified the parent";
    ClickAt(ScreenPoint(b.m_hWnd, 8, 6));
    EXPECT_TRUE(WaitForClicks(1));
    EXPECT_EQ(Check(b), BST_UNCHECKED);
}

TEST_F(SkinButtonTest, ADoubleClickNotifiesOnceMoreWithoutASecondClick) {
    CLooks looks = CLooks::Shaped(48, 26);
    CxSkinButton& b = Add(BS_OWNERDRAW, 40, 40);
    b.SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
    const POINT inside = ScreenPoint(b.m_hWnd, 8, 6);
    DoubleClickAt(inside);
    EXPECT_TRUE(PumpUntil([&] { return m_parent.Count(BN_DOUBLECLICKED) == 1; }));
    EXPECT_EQ(m_parent.Count(BN_CLICKED), 1);
    EXPECT_EQ(m_parent.Count(BN_DOUBLECLICKED), 1);
    // Toggled by the click only: the second press pushes nothing, so its release clicks
    // nothing and toggles nothing.
    EXPECT_EQ(Check(b), BST_CHECKED);
}

TEST_F(SkinButtonTest, AScreenReaderHearsTheNameTheButtonIsGivenAndTheTextStays) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CLooks looks = CLooks::Shaped(48, 26);
        CxSkinButton& named = Add(BS_PUSHBUTTON, 20, 20, 48, 26, L"");
        CxSkinButton& captioned = Add(BS_OWNERDRAW, 120, 20, 48, 26, L"Caption");
        CxSkinButton& plain = Add(BS_PUSHBUTTON, 220, 20, 48, 26, L"");
        for (CxSkinButton* b : {&named, &captioned, &plain}) {
            b->SetSkin(looks.bmpNormal, looks.bmpDown, looks.bmpOver, kKeyRef);
        }
        std::wstring current = L"\u6700\u5927\u5316";
        named.SetAccessibleName([&] { return current; });
        captioned.SetAccessibleName([] { return std::wstring(L"Caption"); });

        const CAccessibleFacts system = AskAccessible(plain.m_hWnd);
        ASSERT_TRUE(system.ok) << "no accessible object for a button without a name of its own";
        EXPECT_EQ(Narrow(system.name), "") << "the system names it by its (empty) text";

        CAccessibleFacts facts = AskAccessible(named.m_hWnd);
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(Narrow(facts.name), Narrow(current));
        EXPECT_EQ(facts.role, system.role) << "everything but the name is the system's";
        // Asked again on every read: the name follows what it describes.
        current = L"\u8FD8\u539F";
        facts = AskAccessible(named.m_hWnd);
        EXPECT_EQ(Narrow(facts.name), Narrow(current));
        EXPECT_EQ(Narrow(AskAccessible(captioned.m_hWnd).name), "Caption");

        // The window text, which the button draws, is still the caption.
        wchar_t text[32] = {};
        GetWindowTextW(named.m_hWnd, text, 32);
        EXPECT_STREQ(text, L"");
        // Requests for other objects are left to the system, which answers none itself.
        EXPECT_EQ(SendMessageW(named.m_hWnd, WM_GETOBJECT, 0, LPARAM(DWORD(OBJID_WINDOW))), 0);
        EXPECT_NE(SendMessageW(named.m_hWnd, WM_GETOBJECT, 0, LPARAM(DWORD(OBJID_CLIENT))), 0);
        m_buttons.clear();
    }
    CoUninitialize();
}
