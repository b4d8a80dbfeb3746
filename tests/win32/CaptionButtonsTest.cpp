// The main window's caption buttons in this process: made from the skin's descriptions, the
// tabs and window buttons clicked for real, the pages they open, the commands they answer,
// their names for a screen reader, their end when the program quits, and a long run of clicks
// and maximises that must keep no GDI object.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AccessibleQuery.h"
#include "MessageBoxWatcher.h"
#include "RealInput.h"
#include "RecordingBrowser.h"
#include "SkinSourceOf.h"
#include "TempFolder.h"
#include "TestText.h"
#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "browser/OleInit.h"
#include "core/CaptionButtonRules.h"
#include "core/FrameGeometry.h"
#include "core/SkinWriter.h"
#include "platform/WideString.h"
#include "mainwnd/QuillamDlg.h"
#include "skin/SkinLoader.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

constexpr UINT_PTR kCheckTimer = 1;

std::wstring InstanceName() {
    return L"TavoroCaptionTest" + std::to_wstring(GetCurrentProcessId());
}

// The real main dialog with its buttons in view; `m_check` runs once the modal loop is idle
// and must end the dialog.
class CCaptionDlg : public CQuillamDlg {
  public:
    explicit CCaptionDlg(std::wstring skinPath) : CQuillamDlg({InstanceName(), L"", std::move(skinPath)}) {}

    using CQuillamDlg::m_captionButtons;
    using CQuillamDlg::m_skin;
    using CQuillamDlg::m_skinBitmaps;
    using CWnd::m_hWnd;

    std::function<void(CCaptionDlg&)> m_check;
    // What was left of the buttons when the window went.
    bool m_bListEmptyAtDestroy = false;
    std::vector<HWND> m_buttonWindows;
    int m_nButtonWindowsAtDestroy = -1;
    bool m_bPropertyAtDestroy = true;

    HWND Button(std::size_t i) const { return GetDlgItem(m_hWnd, int(IDC_CAPTION_BUTTON_FIRST + i)); }
    // The middle of button i on the screen.
    POINT Centre(std::size_t i) const {
        RECT rc{};
        GetWindowRect(Button(i), &rc);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    std::vector<LRESULT> Checks() const {
        std::vector<LRESULT> out;
        for (std::size_t i = 0; i < m_skin.m_arrButtons.size(); ++i) {
            out.push_back(::SendMessageW(Button(i), BM_GETCHECK, 0, 0));
        }
        return out;
    }
    std::size_t IndexOf(const char16_t* name) const {
        for (std::size_t i = 0; i < m_skin.m_arrButtons.size(); ++i) {
            if (m_skin.m_arrButtons[i].m_strName == name) {
                return i;
            }
        }
        ADD_FAILURE() << "the skin has no button " << Narrow(ToWide(name));
        return 0;
    }
    HBITMAP Look(std::size_t i, std::size_t k) const { return m_skinBitmaps.m_buttons[i][k].Get(); }
    // The URL button i opens, in the form the recorded navigations are compared in.
    std::string PageOf(std::size_t i) const { return Narrow(ToWide(m_skin.m_arrButtons[i].m_strUrl)); }

  protected:
    BOOL OnInitDialog() override {
        BOOL result = CQuillamDlg::OnInitDialog();
        for (std::size_t i = 0; i < m_skin.m_arrButtons.size(); ++i) {
            m_buttonWindows.push_back(Button(i));
        }
        SetTimer(m_hWnd, kCheckTimer, 200, nullptr);
        return result;
    }
    void OnDestroy() override {
        m_bListEmptyAtDestroy = m_captionButtons.empty();
        m_nButtonWindowsAtDestroy = 0;
        for (HWND h : m_buttonWindows) {
            m_nButtonWindowsAtDestroy += IsWindow(h) ? 1 : 0;
        }
        m_bPropertyAtDestroy = GetPropW(m_hWnd, InstanceName().c_str()) != nullptr;
        CQuillamDlg::OnDestroy();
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

CSkinObject BuiltInSkin() {
    CSkinObject skin;
    EXPECT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), skin).has_value());
    return skin;
}

// A skin file like the built-in one with other buttons: each entry takes the looks of the
// built-in button of that name (the first one for names it lacks).
struct CButtonPlan {
    std::u16string name, type, caption, lookOf;
};

// Button i opens http://127.0.0.1:9/<name>, or the URL `urls` gives for i.
std::vector<std::uint8_t> SkinWithButtons(const std::vector<CButtonPlan>& plans,
                                          const std::map<std::size_t, std::u16string>& urls = {}) {
    const CSkinObject base = BuiltInSkin();
    CSkinSource src = FrameSourceOf(base);
    int x = 150;
    for (const CButtonPlan& plan : plans) {
        const CButtonInfo* from = &base.m_arrButtons[0];
        for (const CButtonInfo& b : base.m_arrButtons) {
            if (b.m_strName == plan.lookOf) {
                from = &b;
            }
        }
        CButtonSource b;
        b.name = plan.name;
        b.type = plan.type;
        b.caption = plan.caption;
        const auto url = urls.find(src.buttons.size());
        b.url = url != urls.end() ? url->second : u"http://127.0.0.1:9/" + plan.name;
        const int w = from->m_pBitmaps[0].width, h = from->m_pBitmaps[0].height;
        b.rect = {x, 4, x + w, 4 + h};
        x += w + 4;
        b.key = from->m_crTransparent;
        for (std::size_t k = 0; k < from->DrawnLooks(); ++k) {
            b.bitmaps.push_back(EncodeBmp(from->m_pBitmaps[k]));
        }
        src.buttons.push_back(std::move(b));
    }
    return WriteSkin(src);
}

class CaptionButtonsTest : public testing::Test {
  protected:
    // Refused when an earlier test of the process left its own class under the control's name.
    void SetUp() override { ASSERT_TRUE(CBrowserHost::RegisterWindowClass()); }
    void TearDown() override { MoveTo({2, 2}); }

    // Runs `body` on the shown main window of the built-in skin (or of the given skin file),
    // then ends the dialog through the tray's close command.
    void RunWithWindow(const std::function<void(CCaptionDlg&)>& body, std::wstring skinPath = L"") {
        const bool builtIn = skinPath.empty();
        if (builtIn) {
            skinPath = ResolveSkinPath(GetModuleDirectory()); // not there: the built-in skin
        }
        CMessageBoxWatcher watcher;
        CCaptionDlg dlg(skinPath);
        EXPECT_EQ(watcher.Texts().size(), builtIn ? 1u : 0u) << "the skin did not load as meant";
        dlg.m_check = [&](CCaptionDlg& d) {
            SetForegroundWindow(d.m_hWnd);
            PumpFor(100);
            body(d);
            PostMessageW(d.m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        m_lastListEmpty = dlg.m_bListEmptyAtDestroy;
        m_lastButtonWindows = dlg.m_nButtonWindowsAtDestroy;
        m_lastPropertyAtDestroy = dlg.m_bPropertyAtDestroy;
    }

    bool m_lastListEmpty = false;
    int m_lastButtonWindows = -1;
    bool m_lastPropertyAtDestroy = true;
};

// The region a bitmap's non-key pixels make, pixel by pixel.
HRGN PixelRegion(const CImage& img, COLORREF key) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const Pixel k = ColorRefToPixel(key);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if ((img.At(x, y) & 0xFFFFFF) != k) {
                HRGN px = CreateRectRgn(x, y, x + 1, y + 1);
                CombineRgn(rgn, rgn, px, RGN_OR);
                DeleteObject(px);
            }
        }
    }
    return rgn;
}

// Where button i's caption may leave ink: its text extent in the button's font, centred in the
// text rectangle (the button narrowed by 2 on each side) as the button centres it, moved by
// (1, 1) when pressed, and widened by a margin for anti-aliased edges and rounding.
RECT CaptionBox(HWND hButton, const std::wstring& caption, bool pressed) {
    RECT rc{};
    GetClientRect(hButton, &rc);
    SIZE extent{};
    HDC hdc = GetDC(hButton);
    const auto hFont = HFONT(SendMessageW(hButton, WM_GETFONT, 0, 0));
    HGDIOBJ old = hFont != nullptr ? SelectObject(hdc, hFont) : nullptr;
    GetTextExtentPoint32W(hdc, caption.c_str(), int(caption.size()), &extent);
    if (old != nullptr) {
        SelectObject(hdc, old);
    }
    ReleaseDC(hButton, hdc);
    constexpr int kMargin = 2;
    const int shift = pressed ? 1 : 0;
    const int left = 2 + (rc.right - 4 - extent.cx) / 2 + shift;
    const int top = (rc.bottom - extent.cy) / 2 + shift;
    return {left - kMargin, top - kMargin, left + extent.cx + kMargin, top + extent.cy + kMargin};
}

// What is wrong with button i on the screen against look k inside its shape; empty when
// nothing is. A button with a caption may differ from its look only inside its caption's box,
// and must differ there.
std::string LookFault(CCaptionDlg& d, std::size_t i, std::size_t k) {
    const CButtonInfo& info = d.m_skin.m_arrButtons[i];
    const CImage& normal = info.m_pBitmaps[k < 3 ? 0 : 3]; // the shape of the looks worn
    const CImage& look = info.m_pBitmaps[k];
    const CImage screen = ScreenImage(d.Button(i));
    const Pixel key = ColorRefToPixel(info.m_crTransparent);
    const std::wstring caption = ToWide(info.m_strCaption);
    const RECT box = caption.empty() ? RECT{} : CaptionBox(d.Button(i), caption, k == 1 || k == 4);
    int inBox = 0, outside = 0;
    std::string first;
    for (int y = 0; y < std::min(screen.height, look.height); ++y) {
        for (int x = 0; x < std::min(screen.width, look.width); ++x) {
            if ((normal.At(x, y) & 0xFFFFFF) == key || screen.At(x, y) == (look.At(x, y) & 0xFFFFFF)) {
                continue;
            }
            if (PtInRect(&box, POINT{x, y})) {
                ++inBox;
            } else if (outside++ == 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "; first at (%d,%d): screen %06X, look %06X", x, y,
                              unsigned(screen.At(x, y)), unsigned(look.At(x, y) & 0xFFFFFF));
                first = buf;
            }
        }
    }
    const std::string where = " (look " + std::to_string(k) + ")";
    if (outside != 0) {
        std::string what = std::to_string(outside) + " pixels differ from the look";
        if (!caption.empty()) {
            what += " outside the caption's box " + std::to_string(box.left) + "," + std::to_string(box.top) +
                    ".." + std::to_string(box.right) + "," + std::to_string(box.bottom);
        }
        return what + first + where;
    }
    if (!caption.empty() && inBox == 0) {
        return "no caption drawn" + where;
    }
    return "";
}

} // namespace

TEST_F(CaptionButtonsTest, OneButtonPerDescriptionAsTheSkinDescribesIt) {
    RunWithWindow([](CCaptionDlg& d) {
        const std::vector<CButtonInfo>& infos = d.m_skin.m_arrButtons;
        ASSERT_GE(infos.size(), 5u) << "the built-in skin has two tabs and three window buttons";
        ASSERT_EQ(d.m_captionButtons.size(), infos.size());
        EXPECT_EQ(d.Button(infos.size()), nullptr) << "one button too many";
        RECT client{};
        GetClientRect(d.m_hWnd, &client);
        const auto hFont = HFONT(SendMessageW(d.m_hWnd, WM_GETFONT, 0, 0));
        for (std::size_t i = 0; i < infos.size(); ++i) {
            const CButtonInfo& info = infos[i];
            SCOPED_TRACE(Narrow(ToWide(info.m_strName)));
            HWND h = d.Button(i);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h, d.m_captionButtons[i]->m_hWnd);
            wchar_t cls[16] = {}, text[64] = {};
            GetClassNameW(h, cls, 16);
            GetWindowTextW(h, text, 64);
            EXPECT_EQ(_wcsicmp(cls, L"Button"), 0);
            EXPECT_EQ(Narrow(text), Narrow(ToWide(info.m_strCaption)));
            const auto style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
            EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | BS_NOTIFY), DWORD(WS_CHILD | WS_VISIBLE | BS_NOTIFY));
            EXPECT_EQ(d.m_captionButtons[i]->GetKind(),
                      info.IsTab() ? SkinButtonKind::check : SkinButtonKind::push);
            EXPECT_EQ(HFONT(SendMessageW(h, WM_GETFONT, 0, 0)), hFont);
            // Only the first tab starts checked.
            EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0),
                      i == 0 && info.IsTab() ? BST_CHECKED : BST_UNCHECKED);
            // In its anchored place, shaped by its normal look.
            RECT rc{};
            GetWindowRect(h, &rc);
            MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
            const CRect want = AnchorButtonRect(info, client.right, client.bottom);
            EXPECT_EQ(rc.left, want.left);
            EXPECT_EQ(rc.top, want.top);
            EXPECT_EQ(rc.right, want.right);
            EXPECT_EQ(rc.bottom, want.bottom);
            EXPECT_EQ(d.m_captionButtons[i]->GetNormalBitmap(), d.Look(i, 0));
            HRGN got = CreateRectRgn(0, 0, 0, 0);
            ASSERT_NE(GetWindowRgn(h, got), ERROR);
            HRGN expected = PixelRegion(info.m_pBitmaps[0], info.m_crTransparent);
            EXPECT_TRUE(EqualRgn(got, expected));
            DeleteObject(got);
            DeleteObject(expected);
            const std::size_t worn = i == 0 && info.IsTab() ? 1 : 0;
            EXPECT_EQ(LookFault(d, i, worn), "");
            // The check tells the looks apart: against the look not worn it finds a fault.
            EXPECT_NE(LookFault(d, i, 1 - worn), "");
        }
    });
}

namespace {

// The first two buttons (both tabs) checked as given, and no window button checked.
void ExpectTabChecks(const CCaptionDlg& d, LRESULT first, LRESULT second) {
    const std::vector<LRESULT> checks = d.Checks();
    ASSERT_GE(checks.size(), 2u);
    EXPECT_EQ(checks[0], first);
    EXPECT_EQ(checks[1], second);
    for (std::size_t i = 2; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i], BST_UNCHECKED) << "a window button is checked";
    }
}

} // namespace

TEST_F(CaptionButtonsTest, TabsMoveByRealClicksAsAUserExpects) {
    CRecordedNavigations pages;
    RunWithWindow([&](CCaptionDlg& d) {
        const std::size_t home = 0, tv = 1;
        ASSERT_TRUE(d.m_skin.m_arrButtons[home].IsTab() && d.m_skin.m_arrButtons[tv].IsTab());
        const std::string H = d.PageOf(home), T = d.PageOf(tv);
        ASSERT_NE(H, T);
        ASSERT_EQ(pages.Urls(), (std::vector<std::string>{"about:blank", H}))
            << "the first tab's page at start";
        const LRESULT C = BST_CHECKED, U = BST_UNCHECKED;
        struct Step {
            const char* what;
            std::function<void()> act;
            LRESULT home, tv;
            std::vector<std::string> opened;
        };
        const Step steps[] = {
            {"click on the other tab", [&] { ClickAt(d.Centre(tv)); }, U, C, {T}},
            {"click on the selected tab", [&] { ClickAt(d.Centre(tv)); }, U, C, {}},
            {"double-click on the other tab", [&] { DoubleClickAt(d.Centre(home)); }, C, U, {H, H}},
            {"double-click on the selected tab", [&] { DoubleClickAt(d.Centre(home)); }, C, U, {H}},
            {"a window button leaves the tabs alone",
             [&] { ClickAt(d.Centre(d.IndexOf(u"BUTTON_MINIMIZE"))); },
             C,
             U,
             {}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            std::vector<std::string> want = pages.Urls();
            want.insert(want.end(), s.opened.begin(), s.opened.end());
            s.act();
            PumpFor(100);
            if (IsIconic(d.m_hWnd)) {
                ShowWindow(d.m_hWnd, SW_RESTORE);
                PumpFor(200);
            }
            ExpectTabChecks(d, s.home, s.tv);
            // The selected tab shows its pressed look, the other its normal one.
            EXPECT_EQ(LookFault(d, home, s.home == C ? 1 : 0), "");
            EXPECT_EQ(pages.Urls(), want) << "the pages opened";
        }
    });
}

TEST_F(CaptionButtonsTest, TheSpaceBarOnATabActsAsAClick) {
    CRecordedNavigations pages;
    RunWithWindow([&](CCaptionDlg& d) {
        const std::size_t home = 0, tv = 1;
        ASSERT_TRUE(d.m_skin.m_arrButtons[home].IsTab() && d.m_skin.m_arrButtons[tv].IsTab());
        const std::string H = d.PageOf(home), T = d.PageOf(tv);
        const LRESULT C = BST_CHECKED, U = BST_UNCHECKED;
        MoveTo({2, 2}); // no hover, no pointer on a button
        struct Step {
            const char* what;
            std::size_t tab;
            LRESULT home, tv;
            std::vector<std::string> opened;
        };
        // The key-up makes the click, which toggles the tab; repeated key-downs do nothing.
        struct HeldStep {
            Step step;
            int keyDowns;
        };
        const HeldStep held[] = {
            {{"space on the other tab", tv, U, C, {T}}, 1},
            {{"space on the selected tab", tv, U, C, {}}, 1},
            {{"space held on the first tab", home, C, U, {H}}, 3},
            {{"space held on the selected tab", home, C, U, {}}, 2},
            {{"space held on the other tab", tv, U, C, {T}}, 2},
        };
        std::vector<Step> steps;
        std::vector<int> keyDowns;
        for (const HeldStep& h : held) {
            steps.push_back(h.step);
            keyDowns.push_back(h.keyDowns);
        }
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            SCOPED_TRACE(s.what);
            std::vector<std::string> want = pages.Urls();
            want.insert(want.end(), s.opened.begin(), s.opened.end());
            SetFocus(d.Button(s.tab));
            PumpFor(50);
            ASSERT_EQ(GetFocus(), d.Button(s.tab));
            for (int i = 0; i < keyDowns[k]; ++i) {
                SendKey(VK_SPACE, false);
                PumpFor(100);
            }
            SendKey(VK_SPACE, true);
            PumpFor(200);
            ExpectTabChecks(d, s.home, s.tv);
            EXPECT_EQ(pages.Urls(), want) << "the pages opened";
            EXPECT_EQ(LookFault(d, tv, s.tv == C ? 1 : 0), "");
        }
    });
}

TEST_F(CaptionButtonsTest, WindowButtonsMaximiseRestoreMinimiseAndHideByRealClicks) {
    bool stillMarked = false;
    RunWithWindow([&](CCaptionDlg& d) {
        const std::size_t max = d.IndexOf(u"BUTTON_MAXIMIZE"), min = d.IndexOf(u"BUTTON_MINIMIZE"),
                          exit = d.IndexOf(u"BUTTON_EXIT");
        ClickAt(d.Centre(max));
        ASSERT_TRUE(PumpUntil([&] { return IsZoomed(d.m_hWnd) != FALSE; })) << "not maximised";
        EXPECT_EQ(d.m_captionButtons[max]->GetNormalBitmap(), d.Look(max, 3));
        MoveTo({2, 2}); // no hover over the button for the pixels
        EXPECT_EQ(LookFault(d, max, 3), "") << "the restore looks";
        ClickAt(d.Centre(max)); // it moved with the window's right edge
        ASSERT_TRUE(PumpUntil([&] { return IsZoomed(d.m_hWnd) == FALSE; })) << "not restored";
        EXPECT_EQ(d.m_captionButtons[max]->GetNormalBitmap(), d.Look(max, 0));
        MoveTo({2, 2});
        EXPECT_EQ(LookFault(d, max, 0), "") << "the maximise looks";

        // Maximised another way, the button still shows what a click on it would do.
        ShowWindow(d.m_hWnd, SW_MAXIMIZE);
        PumpFor(150);
        EXPECT_EQ(d.m_captionButtons[max]->GetNormalBitmap(), d.Look(max, 3));
        ShowWindow(d.m_hWnd, SW_RESTORE);
        PumpFor(150);
        EXPECT_EQ(d.m_captionButtons[max]->GetNormalBitmap(), d.Look(max, 0));

        ClickAt(d.Centre(min));
        EXPECT_TRUE(PumpUntil([&] { return IsIconic(d.m_hWnd) != FALSE; })) << "not minimised";
        ShowWindow(d.m_hWnd, SW_RESTORE);
        PumpFor(200);
        ASSERT_FALSE(IsIconic(d.m_hWnd));

        ClickAt(d.Centre(exit));
        EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(d.m_hWnd); })) << "not hidden";
        stillMarked = IsWindow(d.m_hWnd) && GetPropW(d.m_hWnd, InstanceName().c_str()) != nullptr;
        EXPECT_EQ(d.m_captionButtons.size(), d.m_skin.m_arrButtons.size()) << "hiding keeps the buttons";
    });
    EXPECT_TRUE(stillMarked);
}

TEST_F(CaptionButtonsTest, OnlyClicksAndDoubleClicksOfCaptionButtonsAct) {
    RunWithWindow([](CCaptionDlg& d) {
        const std::size_t n = d.m_skin.m_arrButtons.size(), max = d.IndexOf(u"BUTTON_MAXIMIZE");
        const std::vector<LRESULT> before = d.Checks();
        auto command = [&](unsigned id, unsigned code) {
            HWND from = id >= IDC_CAPTION_BUTTON_FIRST && id < IDC_CAPTION_BUTTON_FIRST + n
                            ? d.Button(id - IDC_CAPTION_BUTTON_FIRST)
                            : nullptr;
            SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(from));
            PumpFor(50);
        };
        // The second tab's id with other codes, and ids outside the buttons.
        for (unsigned code : {1u, 2u, 4u, 6u, 7u}) {
            command(IDC_CAPTION_BUTTON_FIRST + 1, code);
        }
        command(IDC_CAPTION_BUTTON_FIRST - 1, BN_CLICKED);
        command(unsigned(IDC_CAPTION_BUTTON_FIRST + n), BN_CLICKED);
        command(unsigned(IDC_CAPTION_BUTTON_FIRST + max), BN_SETFOCUS);
        EXPECT_EQ(d.Checks(), before);
        EXPECT_FALSE(IsZoomed(d.m_hWnd));
        EXPECT_TRUE(IsWindowVisible(d.m_hWnd));

        // A double-click on the maximise button: maximised by the click, restored by the
        // double-click's notification.
        command(unsigned(IDC_CAPTION_BUTTON_FIRST + max), BN_CLICKED);
        EXPECT_TRUE(IsZoomed(d.m_hWnd));
        command(unsigned(IDC_CAPTION_BUTTON_FIRST + max), BN_DOUBLECLICKED);
        EXPECT_FALSE(IsZoomed(d.m_hWnd));
        EXPECT_EQ(d.m_captionButtons[max]->GetNormalBitmap(), d.Look(max, 0));
    });
}

TEST_F(CaptionButtonsTest, SkinsWithOtherButtonRows) {
    struct Case {
        const char* name;
        std::vector<CButtonPlan> buttons;
        std::function<void(CCaptionDlg&)> check;
    };
    const Case cases[] = {
        {"no buttons: no caption windows",
         {},
         [](CCaptionDlg& d) {
             EXPECT_TRUE(d.m_captionButtons.empty());
             EXPECT_EQ(d.Button(0), nullptr);
         }},
        {"a first exit button starts unchecked and the window shown",
         {{u"BUTTON_EXIT", u"", u"", u"BUTTON_EXIT"}, {u"TAB", u"PUSHBUTTON", u"Tab", u"TAB_HOME"}},
         [](CCaptionDlg& d) {
             EXPECT_EQ(d.Checks(), (std::vector<LRESULT>{BST_UNCHECKED, BST_UNCHECKED}));
             EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
         }},
        {"a name that differs from BUTTON_EXIT in case is a page button",
         {{u"TAB", u"PUSHBUTTON", u"Tab", u"TAB_HOME"}, {u"button_exit", u"", u"", u"BUTTON_EXIT"}},
         [](CCaptionDlg& d) {
             ClickAt(d.Centre(1));
             PumpFor(200);
             EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
             EXPECT_EQ(d.Checks(), (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}));
         }},
        {"a tab type in other letters makes a plain button",
         {{u"A", u"PushButton", u"A", u"TAB_HOME"}, {u"B", u"PUSHBUTTON", u"B", u"TAB_TV"}},
         [](CCaptionDlg& d) {
             EXPECT_EQ(d.m_captionButtons[0]->GetKind(), SkinButtonKind::push);
             EXPECT_EQ(d.Checks(), (std::vector<LRESULT>{BST_UNCHECKED, BST_UNCHECKED}));
             ClickAt(d.Centre(0));
             EXPECT_EQ(d.Checks(), (std::vector<LRESULT>{BST_UNCHECKED, BST_UNCHECKED}));
             ClickAt(d.Centre(1));
             EXPECT_EQ(d.Checks(), (std::vector<LRESULT>{BST_UNCHECKED, BST_CHECKED}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        const std::wstring path = folder / L"case.skin";
        ASSERT_TRUE(CTempFolder::Write(path, SkinWithButtons(c.buttons)));
        RunWithWindow(c.check, path);
    }
}

TEST_F(CaptionButtonsTest, TheFirstButtonsPageOpensAtStartWhateverItsKindAndAnEmptyUrlGoesAsItIs) {
    const std::string site = "http://127.0.0.1:9/";
    struct Case {
        const char* name;
        std::vector<CButtonPlan> buttons;
        std::map<std::size_t, std::u16string> urls; // the others open site + name
        std::vector<std::string> atStart;           // after the window's own blank page
        std::size_t clicked;                        // then a real click on this button
        std::vector<std::string> byClick;
    };
    const Case cases[] = {
        {"a first exit button, and a page button without a URL",
         {{u"BUTTON_EXIT", u"", u"", u"BUTTON_EXIT"}, {u"PAGE", u"", u"", u"BUTTON_MINIMIZE"}},
         {{1, u""}},
         {site + "BUTTON_EXIT"},
         1,
         {""}},
        {"a first minimise button, and a tab",
         {{u"BUTTON_MINIMIZE", u"", u"", u"BUTTON_MINIMIZE"}, {u"TAB", u"PUSHBUTTON", u"Tab", u"TAB_HOME"}},
         {},
         {site + "BUTTON_MINIMIZE"},
         1,
         {site + "TAB"}},
        {"a first tab without a URL",
         {{u"TAB", u"PUSHBUTTON", u"Tab", u"TAB_HOME"}, {u"OTHER", u"PUSHBUTTON", u"Other", u"TAB_TV"}},
         {{0, u""}},
         {""},
         1,
         {site + "OTHER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        const std::wstring path = folder / L"case.skin";
        ASSERT_TRUE(CTempFolder::Write(path, SkinWithButtons(c.buttons, c.urls)));
        CRecordedNavigations pages;
        RunWithWindow(
            [&](CCaptionDlg& d) {
                std::vector<std::string> want{"about:blank"};
                want.insert(want.end(), c.atStart.begin(), c.atStart.end());
                EXPECT_EQ(pages.Urls(), want) << "at start";
                // A window button's page opens; its action does not run.
                EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
                EXPECT_FALSE(IsIconic(d.m_hWnd));
                EXPECT_EQ(d.Checks()[0], d.m_skin.m_arrButtons[0].IsTab() ? BST_CHECKED : BST_UNCHECKED);
                ClickAt(d.Centre(c.clicked));
                PumpFor(200);
                want.insert(want.end(), c.byClick.begin(), c.byClick.end());
                EXPECT_EQ(pages.Urls(), want) << "after a click on button " << c.clicked;
            },
            path);
    }
}

TEST_F(CaptionButtonsTest, QuittingDeletesEveryButtonBeforeTheWindowGoes) {
    RunWithWindow([](CCaptionDlg& d) { EXPECT_FALSE(d.m_buttonWindows.empty()); });
    EXPECT_TRUE(m_lastListEmpty);
    EXPECT_EQ(m_lastButtonWindows, 0);
    EXPECT_FALSE(m_lastPropertyAtDestroy);
}

TEST_F(CaptionButtonsTest, EveryButtonTellsAScreenReaderWhatItIsAndDoes) {
    RunWithWindow([](CCaptionDlg& d) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const std::size_t max = d.IndexOf(u"BUTTON_MAXIMIZE");
        const std::wstring kSwitch = L"\u5207\u6362", kPress = L"\u6309\u4E0B";
        // The first tab selected, then the second, and the focus on each button in turn.
        for (const std::size_t selected : {std::size_t(0), std::size_t(1)}) {
            SendMessageW(d.Button(selected), BM_CLICK, 0, 0);
            ASSERT_EQ(SendMessageW(d.Button(selected), BM_GETCHECK, 0, 0), BST_CHECKED);
            for (std::size_t i = 0; i < d.m_skin.m_arrButtons.size(); ++i) {
                const CButtonInfo& info = d.m_skin.m_arrButtons[i];
                SCOPED_TRACE(Narrow(ToWide(info.m_strName)) + ", tab " + std::to_string(selected) + " selected");
                SetFocus(d.Button(i));
                const CAccessibleFacts facts = AskAccessible(d.Button(i));
                ASSERT_TRUE(facts.ok);
                std::wstring want = ToWide(info.m_strCaption);
                if (want.empty()) {
                    want = info.m_strName == u"BUTTON_EXIT"       ? L"\u5173\u95ED\u7A97\u53E3"
                           : info.m_strName == u"BUTTON_MINIMIZE" ? L"\u6700\u5C0F\u5316"
                           : info.m_strName == u"BUTTON_MAXIMIZE" ? L"\u6700\u5927\u5316"
                                                                  : L"";
                }
                if (!want.empty()) {
                    EXPECT_EQ(Narrow(facts.name), Narrow(want));
                } else {
                    // A page button without a caption: by its page, never its internal name.
                    EXPECT_EQ(Narrow(facts.name), Narrow(ToWide(PageNameOfUrl(info.m_strUrl))));
                }
                EXPECT_EQ(facts.name.find(ToWide(info.m_strName)), std::wstring::npos);
                EXPECT_EQ(facts.role, info.IsTab() ? ROLE_SYSTEM_PAGETAB : ROLE_SYSTEM_PUSHBUTTON);
                EXPECT_EQ(Narrow(facts.defaultAction), Narrow(info.IsTab() ? kSwitch : kPress));
                EXPECT_TRUE(facts.state & STATE_SYSTEM_FOCUSABLE);
                EXPECT_TRUE(facts.state & STATE_SYSTEM_FOCUSED);
                EXPECT_FALSE(facts.state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE));
                EXPECT_EQ((facts.state & STATE_SYSTEM_SELECTED) != 0, i == selected) << std::hex << facts.state;
                EXPECT_EQ((facts.state & STATE_SYSTEM_SELECTABLE) != 0, info.IsTab());
                // Unfocused, it says so.
                SetFocus(d.m_hWnd);
                EXPECT_FALSE(AskAccessible(d.Button(i)).state & STATE_SYSTEM_FOCUSED);
            }
        }
        // The parent stays the system's dialog object.
        const CAccessibleFacts dialog = AskAccessible(d.m_hWnd);
        EXPECT_TRUE(dialog.role == ROLE_SYSTEM_CLIENT || dialog.role == ROLE_SYSTEM_WINDOW ||
                    dialog.role == ROLE_SYSTEM_DIALOG)
            << dialog.role;
        ShowWindow(d.m_hWnd, SW_MAXIMIZE);
        PumpFor(150);
        EXPECT_EQ(Narrow(AskAccessible(d.Button(max)).name), Narrow(L"\u8FD8\u539F"));
        ShowWindow(d.m_hWnd, SW_RESTORE);
        PumpFor(150);
        EXPECT_EQ(Narrow(AskAccessible(d.Button(max)).name), Narrow(L"\u6700\u5927\u5316"));
        CoUninitialize();
    });
}

TEST_F(CaptionButtonsTest, BmClickAndTheDefaultActionOnATabDoWhatAMouseClickDoes) {
    CRecordedNavigations pages;
    RunWithWindow([&](CCaptionDlg& d) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const std::size_t home = 0, tv = 1;
        ASSERT_TRUE(d.m_skin.m_arrButtons[home].IsTab() && d.m_skin.m_arrButtons[tv].IsTab());
        const LRESULT C = BST_CHECKED, U = BST_UNCHECKED;
        const char* const kinds[] = {"BM_CLICK", "the default action"};
        auto act = [&](int kind, std::size_t i) {
            if (kind == 0) {
                SendMessageW(d.Button(i), BM_CLICK, 0, 0);
            } else {
                EXPECT_EQ(DoDefaultAction(d.Button(i)), S_OK);
            }
            PumpFor(150);
        };
        struct Case {
            std::size_t start, clicked; // the tab selected first, the tab clicked
        };
        const Case cases[] = {{home, tv}, {tv, home}, {home, home}, {tv, tv}};
        for (int kind = 0; kind < 2; ++kind) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << kinds[kind] << " on tab " << c.clicked << ", tab " << c.start
                                                  << " selected");
                // The start state by a click on the start tab (none when it is selected).
                act(0, c.start);
                ExpectTabChecks(d, c.start == home ? C : U, c.start == tv ? C : U);
                std::vector<std::string> want = pages.Urls();
                if (c.clicked != c.start) {
                    want.push_back(d.PageOf(c.clicked));
                }
                act(kind, c.clicked);
                ExpectTabChecks(d, c.clicked == home ? C : U, c.clicked == tv ? C : U);
                EXPECT_EQ(pages.Urls(), want) << "the pages opened";
                EXPECT_EQ(LookFault(d, c.clicked, 1), "") << "the selected tab's look";
            }
        }
        // A window button's default action is its click too.
        EXPECT_EQ(DoDefaultAction(d.Button(d.IndexOf(u"BUTTON_MAXIMIZE"))), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return IsZoomed(d.m_hWnd) != FALSE; })) << "not maximised";
        CoUninitialize();
    });
}

namespace {

// Counts the screen-reader events of this process's windows while it lives.
class CWinEventCounter {
  public:
    CWinEventCounter() {
        s_self = this;
        m_hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr, &Callback,
                                 GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~CWinEventCounter() {
        if (m_hook != nullptr) {
            UnhookWinEvent(m_hook);
        }
        s_self = nullptr;
    }
    bool Hooked() const { return m_hook != nullptr; }
    int Count(DWORD event, HWND hWnd) const {
        return int(std::count(m_events.begin(), m_events.end(), std::make_pair(event, hWnd)));
    }
    void Clear() { m_events.clear(); }

  private:
    static void CALLBACK Callback(HWINEVENTHOOK, DWORD event, HWND hWnd, LONG idObject, LONG idChild, DWORD,
                                  DWORD) {
        if (s_self != nullptr && idObject == OBJID_CLIENT && idChild == CHILDID_SELF) {
            s_self->m_events.emplace_back(event, hWnd);
        }
    }
    static inline CWinEventCounter* s_self = nullptr;
    HWINEVENTHOOK m_hook = nullptr;
    std::vector<std::pair<DWORD, HWND>> m_events;
};

} // namespace

TEST_F(CaptionButtonsTest, ScreenReadersHearOfTabChangesMaximiseAndRestoreAndFocus) {
    RunWithWindow([](CCaptionDlg& d) {
        CWinEventCounter events;
        ASSERT_TRUE(events.Hooked());
        const std::size_t home = 0, tv = 1, max = d.IndexOf(u"BUTTON_MAXIMIZE");
        const HWND H = d.Button(home), T = d.Button(tv), M = d.Button(max);
        struct Step {
            const char* what;
            std::function<void()> act;
            std::vector<std::pair<DWORD, HWND>> want; // each once
            std::vector<std::pair<DWORD, HWND>> none;
        };
        const Step steps[] = {
            {"a click on the other tab",
             [&] { ClickAt(d.Centre(tv)); },
             {{EVENT_OBJECT_SELECTION, T}, {EVENT_OBJECT_STATECHANGE, T}, {EVENT_OBJECT_STATECHANGE, H}},
             {{EVENT_OBJECT_SELECTION, H}}},
            {"a click on the selected tab",
             [&] { ClickAt(d.Centre(tv)); },
             {},
             {{EVENT_OBJECT_SELECTION, T}, {EVENT_OBJECT_STATECHANGE, T}, {EVENT_OBJECT_STATECHANGE, H}}},
            {"BM_CLICK on the first tab",
             [&] { SendMessageW(H, BM_CLICK, 0, 0); },
             {{EVENT_OBJECT_SELECTION, H}, {EVENT_OBJECT_STATECHANGE, H}, {EVENT_OBJECT_STATECHANGE, T}},
             {{EVENT_OBJECT_SELECTION, T}}},
            {"maximised", [&] { ShowWindow(d.m_hWnd, SW_MAXIMIZE); }, {{EVENT_OBJECT_NAMECHANGE, M}}, {}},
            {"restored", [&] { ShowWindow(d.m_hWnd, SW_RESTORE); }, {{EVENT_OBJECT_NAMECHANGE, M}}, {}},
            {"resized", [&] { SetWindowPos(d.m_hWnd, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER); }, {},
             {{EVENT_OBJECT_NAMECHANGE, M}}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            PumpFor(50);
            events.Clear();
            s.act();
            PumpFor(300);
            for (const auto& [event, hWnd] : s.want) {
                EXPECT_EQ(events.Count(event, hWnd), 1) << "event " << std::hex << event;
            }
            for (const auto& [event, hWnd] : s.none) {
                EXPECT_EQ(events.Count(event, hWnd), 0) << "event " << std::hex << event;
            }
        }
        events.Clear();
        SetFocus(T);
        PumpFor(100);
        EXPECT_GE(events.Count(EVENT_OBJECT_FOCUS, T), 1) << "no focus event";
    });
}

namespace {

constexpr int kGdiCap = 70000;

// A click as the button gets it, at its middle, with the pointer there (the pressed state
// follows the pointer while drawing).
void ClickByMessages(CCaptionDlg& d, std::size_t i) {
    RECT rc{};
    GetWindowRect(d.Button(i), &rc);
    const POINT mid{(rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2};
    SetCursorPos(rc.left + mid.x, rc.top + mid.y);
    SendMessageW(d.Button(i), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mid.x, mid.y));
    SendMessageW(d.Button(i), WM_LBUTTONUP, 0, MAKELPARAM(mid.x, mid.y));
    UpdateWindow(d.m_hWnd);
}

// Maximised and restored again by the button's click.
void MaximiseCycle(CCaptionDlg& d, std::size_t max) {
    for (int k = 0; k < 2; ++k) {
        SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CAPTION_BUTTON_FIRST + max, BN_CLICKED),
                     LPARAM(d.Button(max)));
        UpdateWindow(d.m_hWnd);
    }
}

} // namespace

// Each soak runs in a process of its own under CTest, within its time limit.
TEST_F(CaptionButtonsTest, AThousandTabClicksKeepNoGdiObject) {
    int before = 0, after = 0, selected = 0;
    RunWithWindow([&](CCaptionDlg& d) {
        // Whatever the system caches on first use is made before the first count.
        for (int i = 0; i < 10; ++i) {
            ClickByMessages(d, std::size_t(i % 2));
        }
        PumpFor(100);
        before = CountCreatableGdiObjects(kGdiCap);
        for (int i = 0; i < 1000; ++i) {
            ClickByMessages(d, std::size_t(i % 2));
            selected += SendMessageW(d.Button(std::size_t(i % 2)), BM_GETCHECK, 0, 0) == BST_CHECKED;
        }
        PumpFor(100);
        after = CountCreatableGdiObjects(kGdiCap);
    });
    EXPECT_EQ(selected, 1000) << "not every click selected its tab";
    EXPECT_LT(before, kGdiCap) << "the handle table never filled up, so nothing was counted";
    EXPECT_GT(before, 1000);
    EXPECT_EQ(after, before);
}

TEST_F(CaptionButtonsTest, TwoHundredMaximiseCyclesKeepNoGdiObject) {
    int before = 0, after = 0;
    bool restoredLooks = false;
    RunWithWindow([&](CCaptionDlg& d) {
        const std::size_t max = d.IndexOf(u"BUTTON_MAXIMIZE");
        for (int i = 0; i < 5; ++i) {
            MaximiseCycle(d, max);
        }
        PumpFor(100);
        before = CountCreatableGdiObjects(kGdiCap);
        for (int i = 0; i < 200; ++i) {
            MaximiseCycle(d, max);
        }
        PumpFor(100);
        after = CountCreatableGdiObjects(kGdiCap);
        EXPECT_FALSE(IsZoomed(d.m_hWnd));
        restoredLooks = d.m_captionButtons[max]->GetNormalBitmap() == d.Look(max, 0);
    });
    EXPECT_TRUE(restoredLooks);
    EXPECT_LT(before, kGdiCap) << "the handle table never filled up, so nothing was counted";
    EXPECT_GT(before, 1000);
    EXPECT_EQ(after, before);
}
