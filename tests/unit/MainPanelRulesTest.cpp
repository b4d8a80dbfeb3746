// The tray's "open the main panel" command: which windows above the main window cover it, and
// whether the command hides or shows it.
#include <gtest/gtest.h>

#include "core/MainPanelRules.h"

using namespace tavoro;

TEST(CoversMainWindow, OnlyAnotherProgramsDrawnOverlappingWindow) {
    CWindowAbove covering;
    covering.bVisible = true;
    covering.bOverlaps = true;
    covering.className = u"Notepad";
    const auto with = [&](auto change) {
        CWindowAbove w = covering;
        change(w);
        return w;
    };
    const struct {
        const char* name;
        CWindowAbove window;
        bool covers;
    } cases[] = {
        {"another program's window over it", covering, true},
        {"hidden", with([](CWindowAbove& w) { w.bVisible = false; }), false},
        {"cloaked", with([](CWindowAbove& w) { w.bCloaked = true; }), false},
        {"minimised", with([](CWindowAbove& w) { w.bMinimised = true; }), false},
        {"the program's own (its menu)", with([](CWindowAbove& w) { w.bSameProcess = true; }), false},
        {"beside it", with([](CWindowAbove& w) { w.bOverlaps = false; }), false},
        {"the taskbar", with([](CWindowAbove& w) { w.className = u"Shell_TrayWnd"; }), false},
        {"a second screen's taskbar", with([](CWindowAbove& w) { w.className = u"Shell_SecondaryTrayWnd"; }), false},
        {"the hidden icons' flyout", with([](CWindowAbove& w) { w.className = u"NotifyIconOverflowWindow"; }), false},
        {"the hidden icons' flyout on Windows 11",
         with([](CWindowAbove& w) { w.className = u"TopLevelWindowForOverflowXamlIsland"; }), false},
        {"an icon's tooltip, owned by the taskbar",
         with([](CWindowAbove& w) {
             w.className = u"tooltips_class32";
             w.bOwnedByTaskbar = true;
         }),
         false},
        {"another program's tooltip over it", with([](CWindowAbove& w) { w.className = u"tooltips_class32"; }), true},
        {"a class named like the taskbar's in another case", with([](CWindowAbove& w) { w.className = u"shell_traywnd"; }),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoversMainWindow(c.window), c.covers);
    }
}

TEST(OpenMainPanelAction, HidesOnlyAWindowTheUserSees) {
    const struct {
        bool visible, minimised, covered;
        MainPanelAction action;
    } cases[] = {
        {true, false, false, MainPanelAction::hide},  {true, false, true, MainPanelAction::show},
        {true, true, false, MainPanelAction::show},   {true, true, true, MainPanelAction::show},
        {false, false, false, MainPanelAction::show}, {false, true, false, MainPanelAction::show},
        {false, false, true, MainPanelAction::show},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << " minimised " << c.minimised << " covered "
                                        << c.covered);
        EXPECT_EQ(OpenMainPanelAction(c.visible, c.minimised, c.covered), c.action);
    }
}
