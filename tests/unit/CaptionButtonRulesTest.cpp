// The main window's caption buttons: styles, actions by name, which commands count, the tab
// rules (alone and together with the button's own check toggling), looks and spoken names.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/CaptionButtonRules.h"
#include "core/SkinButtonLogic.h"

using namespace tavoro;

namespace {

CButtonInfo Button(std::u16string name, std::u16string type = u"", std::u16string caption = u"") {
    CButtonInfo b;
    b.m_strName = std::move(name);
    b.m_strType = std::move(type);
    b.m_strCaption = std::move(caption);
    return b;
}

CButtonInfo Page(std::u16string name, std::u16string url) {
    CButtonInfo b = Button(std::move(name), u"PUSHBUTTON");
    b.m_strUrl = std::move(url);
    return b;
}

const char* ActionName(CaptionAction a) {
    switch (a) {
    case CaptionAction::hideWindow:
        return "hide";
    case CaptionAction::minimize:
        return "minimise";
    case CaptionAction::maximizeOrRestore:
        return "maximise";
    case CaptionAction::openPage:
        return "page";
    }
    return "?";
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

TEST(CaptionButtonStyle, OnlyTheExactTypePushButtonMakesATabOfTheCheckKind) {
    struct Case {
        std::u16string type;
        std::uint32_t style;
        SkinButtonKind kind;
    };
    const Case cases[] = {
        {u"PUSHBUTTON", 0x5000400B, SkinButtonKind::check}, {u"pushbutton", 0x50004000, SkinButtonKind::push},
        {u"PUSHBUTTON ", 0x50004000, SkinButtonKind::push}, {u"", 0x50004000, SkinButtonKind::push},
        {u"BUTTON", 0x50004000, SkinButtonKind::push},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type \"" + Utf8(c.type) + "\"");
        const std::uint32_t style = CaptionButtonStyle(Button(u"X", c.type));
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(SkinButtonKindFromStyle(style), c.kind);
    }
}

TEST(CaptionButtonAction, ExactNamesMakeWindowButtonsAndEveryOtherNameOpensAPage) {
    struct Case {
        std::u16string name;
        const char* action;
    };
    const Case cases[] = {
        {u"BUTTON_EXIT", "hide"},
        {u"BUTTON_MINIMIZE", "minimise"},
        {u"BUTTON_MAXIMIZE", "maximise"},
        {u"button_exit", "page"},
        {u"Button_Minimize", "page"},
        {u"BUTTON_MAXIMIZE ", "page"},
        {u" BUTTON_EXIT", "page"},
        {u"BUTTON_RESTORE", "page"},
        {u"TAB_HOME", "page"},
        {u"", "page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + Utf8(c.name) + "\"");
        EXPECT_STREQ(ActionName(CaptionActionOf(Button(c.name))), c.action);
        // The type never changes the action: a tab may be a window button too.
        EXPECT_STREQ(ActionName(CaptionActionOf(Button(c.name, u"PUSHBUTTON"))), c.action);
    }
}

TEST(CaptionButtonIndex, OnlyClicksAndDoubleClicksOfTheButtonsIds) {
    struct Case {
        unsigned id, code;
        std::size_t count;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {1100, 0, 5, 0},
        {1104, 0, 5, 4},
        {1102, 5, 5, 2},
        {1105, 0, 5, std::nullopt}, // one past the last button
        {1099, 0, 5, std::nullopt}, // below the first
        {1, 0, 5, std::nullopt},    // IDOK
        {1100, 0, 0, std::nullopt}, // a skin without buttons
        {1100, 1, 5, std::nullopt}, // BN_PAINT and other codes
        {1100, 2, 5, std::nullopt},
        {1100, 4, 5, std::nullopt},
        {1100, 6, 5, std::nullopt}, // BN_SETFOCUS
        {1100, 7, 5, std::nullopt},
        {32777, 0, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " code " << c.code << " of " << c.count);
        EXPECT_EQ(CaptionButtonIndex(c.id, c.code, 1100, c.count), c.want);
    }
}

TEST(CaptionButtonClick, StepsByTypeCheckStateAndCode) {
    struct Case {
        const char* name;
        bool tab, checked;
        unsigned code;
        CCaptionClickStep want;
    };
    const Case cases[] = {
        {"click left a tab unchecked: it was the selected one", true, false, 0, {true, false, false}},
        {"click checked a tab: it is selected now", true, true, 0, {std::nullopt, true, true}},
        // The second press of a double-click makes no click, so the tab is checked here.
        {"double-click on an unchecked tab", true, false, 5, {true, true, true}},
        {"double-click on a checked tab", true, true, 5, {true, true, true}},
        {"click on a plain button", false, false, 0, {std::nullopt, false, true}},
        {"double-click on a plain button", false, false, 5, {std::nullopt, false, true}},
        {"a plain button reads as checked (never happens)", false, true, 0, {std::nullopt, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CCaptionClickStep got = DecideCaptionClick(c.tab, c.checked, c.code);
        EXPECT_EQ(got.setOwnCheck, c.want.setOwnCheck);
        EXPECT_EQ(got.bUncheckOthers, c.want.bUncheckOthers);
        EXPECT_EQ(got.bAct, c.want.bAct);
    }
}

namespace {

// A row of caption buttons as the window sees them: each keeps its own check state as the
// skin button does, and the window applies the click steps. Counts the actions per button.
class CTabRow {
  public:
    explicit CTabRow(std::vector<bool> tabs)
        : m_tabs(std::move(tabs)), m_checked(m_tabs.size()), m_acts(m_tabs.size()) {}

    void SetCheck(std::size_t i, bool b) { m_checked[i] = CheckStateAfterRequest(Kind(i), b); }
    // A click on button i (the mouse, the space bar or BM_CLICK): the button toggles itself
    // on the release that reports it.
    void Click(std::size_t i) {
        Activate(i);
        Notify(i, kNotifyClicked);
    }
    // Two clicks in quick succession: the second press is the double-click, which does not
    // press the button, so its release neither reports a click nor toggles.
    void DoubleClick(std::size_t i) {
        Click(i);
        Notify(i, kNotifyDoubleClicked);
    }

    std::vector<std::size_t> Checked() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < m_checked.size(); ++i) {
            if (m_checked[i]) {
                out.push_back(i);
            }
        }
        return out;
    }
    int Acts(std::size_t i) const { return m_acts[i]; }
    void ResetActs() { std::fill(m_acts.begin(), m_acts.end(), 0); }

  private:
    SkinButtonKind Kind(std::size_t i) const {
        return SkinButtonKindFromStyle(m_tabs[i] ? kTabButtonStyle : kPlainButtonStyle);
    }
    void Activate(std::size_t i) {
        if (const auto request = CheckRequestOnActivate(Kind(i), m_checked[i])) {
            SetCheck(i, *request);
        }
    }
    void Notify(std::size_t i, unsigned code) {
        const CCaptionClickStep step = DecideCaptionClick(m_tabs[i], m_checked[i], code);
        if (step.setOwnCheck) {
            SetCheck(i, *step.setOwnCheck);
        }
        if (step.bUncheckOthers) {
            for (std::size_t j = 0; j < m_checked.size(); ++j) {
                if (j != i && m_checked[j]) {
                    SetCheck(j, false);
                }
            }
        }
        m_acts[i] += step.bAct ? 1 : 0;
    }

    std::vector<bool> m_tabs;
    std::vector<bool> m_checked;
    std::vector<int> m_acts;
};

} // namespace

TEST(CaptionButtonClick, TheUserActionsOnTabsGiveTheirResults) {
    // Two tabs, then a minimise and an exit button; the first tab selected at creation.
    struct Case {
        const char* name;
        void (*act)(CTabRow&);
        std::vector<std::size_t> checked;
        std::vector<int> acts;
    };
    const Case cases[] = {
        {"click on a tab that is not selected", [](CTabRow& r) { r.Click(1); }, {1}, {0, 1, 0, 0}},
        {"click on the selected tab", [](CTabRow& r) { r.Click(0); }, {0}, {0, 0, 0, 0}},
        {"double-click on a tab that is not selected",
         [](CTabRow& r) { r.DoubleClick(1); },
         {1},
         {0, 2, 0, 0}},
        {"double-click on the selected tab", [](CTabRow& r) { r.DoubleClick(0); }, {0}, {1, 0, 0, 0}},
        {"click on a window button", [](CTabRow& r) { r.Click(2); }, {0}, {0, 0, 1, 0}},
        {"double-click on a window button", [](CTabRow& r) { r.DoubleClick(3); }, {0}, {0, 0, 0, 2}},
        {"second tab, then back to the first",
         [](CTabRow& r) {
             r.Click(1);
             r.Click(0);
         },
         {0},
         {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTabRow row({true, true, false, false});
        row.SetCheck(0, true);
        row.SetCheck(2, true); // BM_SETCHECK 1 on a push-kind button leaves it unchecked
        ASSERT_EQ(row.Checked(), std::vector<std::size_t>{0});
        c.act(row);
        EXPECT_EQ(row.Checked(), c.checked);
        for (std::size_t i = 0; i < c.acts.size(); ++i) {
            EXPECT_EQ(row.Acts(i), c.acts[i]) << "button " << i;
        }
    }
}

TEST(CaptionButtonClick, AnyClickSequenceLeavesTheLastClickedTabTheOnlyCheckedOne) {
    CTabRow row({true, false, true, true, false});
    row.SetCheck(0, true);
    const std::size_t sequence[] = {2, 2, 1, 3, 0, 0, 4, 3, 2, 1};
    std::size_t lastTab = 0;
    for (std::size_t k = 0; k < std::size(sequence); ++k) {
        const std::size_t i = sequence[k];
        if (k % 3 == 1) {
            row.DoubleClick(i);
        } else {
            row.Click(i);
        }
        if (i != 1 && i != 4) {
            lastTab = i;
        }
        EXPECT_EQ(row.Checked(), std::vector<std::size_t>{lastTab}) << "after step " << k;
    }
}

TEST(CaptionButtonLooks, TheMaximiseButtonWearsLooksThreeToFiveWhileMaximised) {
    const CButtonInfo max = Button(u"BUTTON_MAXIMIZE"), min = Button(u"BUTTON_MINIMIZE"),
                      page = Button(u"TAB", u"PUSHBUTTON"), lower = Button(u"button_maximize");
    EXPECT_EQ(CaptionButtonFirstLook(max, false), 0u);
    EXPECT_EQ(CaptionButtonFirstLook(max, true), 3u);
    for (const CButtonInfo* b : {&min, &page, &lower}) {
        EXPECT_EQ(CaptionButtonFirstLook(*b, false), 0u);
        EXPECT_EQ(CaptionButtonFirstLook(*b, true), 0u);
    }
}

TEST(CaptionButtonAccessibleName, TheCaptionOrANameFromTheAction) {
    struct Case {
        CButtonInfo info;
        bool zoomed;
        std::u16string want;
    };
    const Case cases[] = {
        {Button(u"TAB_HOME", u"PUSHBUTTON", u"\u9996\u9875"), false, u"\u9996\u9875"},
        {Button(u"BUTTON_EXIT", u"", u"Close"), false, u"Close"}, // a caption always wins
        {Button(u"BUTTON_EXIT"), false, u"\u5173\u95ED\u7A97\u53E3"},
        {Button(u"BUTTON_MINIMIZE"), false, u"\u6700\u5C0F\u5316"},
        {Button(u"BUTTON_MINIMIZE"), true, u"\u6700\u5C0F\u5316"},
        {Button(u"BUTTON_MAXIMIZE"), false, u"\u6700\u5927\u5316"},
        {Button(u"BUTTON_MAXIMIZE"), true, u"\u8FD8\u539F"},
        // A page button by its page, never by its internal name.
        {Page(u"TAB_TV", u"http://tv.example.com/live/"), false, u"tv.example.com/live"},
        {Page(u"button_exit", u"https://example.org"), false, u"example.org"},
        {Page(u"TAB_HOME", u""), false, u"\u9875\u9762"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.info.m_strName) + (c.zoomed ? " maximised" : ""));
        EXPECT_EQ(Utf8(CaptionButtonAccessibleName(c.info, c.zoomed)), Utf8(c.want));
    }
}

TEST(CaptionButtonAccessibleName, APageIsNamedByItsHostAndPath) {
    struct Case {
        std::u16string url, want;
    };
    const Case cases[] = {
        {u"http://127.0.0.1:9/TAB_HOME", u"127.0.0.1/TAB_HOME"},
        {u"https://user:pw@www.example.com:8443/a/b/?q=1#top", u"www.example.com/a/b"},
        {u"http://example.com/", u"example.com"},
        {u"http://example.com?x=1", u"example.com"},
        {u"http://[::1]:80/p", u"[::1]/p"},
        {u"http://[::1]/p", u"[::1]/p"},
        {u"about:blank", u"about:blank"},
        {u"res://x.dll/page.htm#frag", u"x.dll/page.htm"},
        {u"file:///C:/pages/home.htm", u"C:/pages/home.htm"},
        {u"http://", u"\u9875\u9762"},
        {u"?only=query", u"\u9875\u9762"},
        {u"", u"\u9875\u9762"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.url));
        EXPECT_EQ(Utf8(PageNameOfUrl(c.url)), Utf8(c.want));
    }
}

TEST(CaptionButtonAccessibleName, TabsArePageTabsThatSwitchAndOtherButtonsPushButtonsThatPress) {
    struct Case {
        CButtonInfo info;
        long role;
        std::u16string action;
    };
    const Case cases[] = {
        {Button(u"TAB_HOME", u"PUSHBUTTON"), kRolePageTab, u"\u5207\u6362"},
        {Button(u"BUTTON_EXIT", u"PUSHBUTTON"), kRolePageTab, u"\u5207\u6362"}, // the type decides
        {Button(u"BUTTON_EXIT"), kRolePushButton, u"\u6309\u4E0B"},
        {Button(u"BUTTON_MAXIMIZE"), kRolePushButton, u"\u6309\u4E0B"},
        {Button(u"TAB_TV", u"pushbutton"), kRolePushButton, u"\u6309\u4E0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.info.m_strName) + " " + Utf8(c.info.m_strType));
        EXPECT_EQ(CaptionButtonAccessibleRole(c.info), c.role);
        EXPECT_EQ(Utf8(CaptionButtonDefaultAction(c.info)), Utf8(c.action));
    }
}

TEST(CaptionButtonFocus, FromThePageToTheSelectedTabOrTheFirstUsableButton) {
    struct Case {
        std::vector<bool> usable;
        std::optional<std::size_t> selected, want;
    };
    const Case cases[] = {
        {{true, true, true}, 1, 1},
        {{true, true, true}, std::nullopt, 0},
        {{false, true, true}, std::nullopt, 1},
        {{true, false, true}, 1, 0},  // the selected tab cannot take the focus
        {{true, true}, 5, 0},         // no such button
        {{false, false}, 0, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.usable.size() << " buttons, selected "
                                          << (c.selected ? int(*c.selected) : -1));
        EXPECT_EQ(CaptionFocusFromPage(c.usable, c.selected), c.want);
    }
}

TEST(CaptionButtonFocus, StepsInSkinOrderWrappingAndSkippingWhatCannotTakeIt) {
    struct Case {
        std::vector<bool> usable;
        std::size_t from;
        bool forward;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {{true, true, true, true}, 0, true, 1},   {{true, true, true, true}, 3, true, 0},
        {{true, true, true, true}, 0, false, 3},  {{true, true, true, true}, 2, false, 1},
        {{true, false, true, true}, 0, true, 2},  {{true, false, false, true}, 3, false, 0},
        {{true, false, false}, 0, true, 0},       {{true, false, false}, 0, false, 0},
        {{false, false, false}, 1, true, std::nullopt},
        {{false, true, true}, 7, true, 1}, // from nowhere: as from the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.usable.size() << " buttons, from " << c.from
                                          << (c.forward ? " forward" : " back"));
        EXPECT_EQ(CaptionFocusStep(c.usable, c.from, c.forward), c.want);
    }
}
