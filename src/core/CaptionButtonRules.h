// What the main window's caption buttons are and do, decided without a window: the style a
// description gives its button, the action its name names, how a click or double-click moves
// the tabs, which looks it wears for the window's state, and the name a screen reader hears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SkinObject.h"

namespace tavoro {

// WS_CHILD | WS_VISIBLE | BS_NOTIFY, with the owner-drawn type for a tab (which the skin
// button takes as its check kind) and the plain push type for every other button.
inline constexpr std::uint32_t kTabButtonStyle = 0x5000400B;
inline constexpr std::uint32_t kPlainButtonStyle = 0x50004000;

// Button notification codes a caption button acts on.
inline constexpr unsigned kNotifyClicked = 0;
inline constexpr unsigned kNotifyDoubleClicked = 5;

std::uint32_t CaptionButtonStyle(const CButtonInfo& info);

enum class CaptionAction { hideWindow, minimize, maximizeOrRestore, openPage };

// By exact name (case matters): the three window buttons; every other name opens its page.
CaptionAction CaptionActionOf(const CButtonInfo& info);

// The caption button a WM_COMMAND is about: only a click or double-click of a control id from
// firstId to firstId + count - 1. Nothing for any other id or code.
std::optional<std::size_t> CaptionButtonIndex(unsigned id, unsigned code, unsigned firstId,
                                              std::size_t count);

// What a click or double-click does to the tabs. The button has already toggled its own check
// state when the click arrives, so a click that leaves a tab unchecked was a click on the
// selected tab: it is checked again and nothing more happens. A double-click checks the tab
// (its second press makes no click, so its release toggles nothing) and acts like a click on
// another tab.
struct CCaptionClickStep {
    std::optional<bool> setOwnCheck; // BM_SETCHECK to the button itself
    bool bUncheckOthers = false;     // every other checked caption button is unchecked
    bool bAct = false;               // the button's action runs
    friend bool operator==(const CCaptionClickStep&, const CCaptionClickStep&) = default;
};
// bChecked: BM_GETCHECK of the button returned 1.
CCaptionClickStep DecideCaptionClick(bool bTab, bool bChecked, unsigned code);

// The index of the first of the three looks (normal, pressed, hover) the button wears: the
// maximise button wears looks 3 to 5 while the window is maximised, every button 0 to 2
// otherwise.
std::size_t CaptionButtonFirstLook(const CButtonInfo& info, bool bZoomed);

// What a screen reader calls the button: its caption, or when that is empty the action it
// does ("minimise", "maximise" or "restore" by the window's state, "close window" for the
// hide button, for a page button the page it opens: PageNameOfUrl), in the program's
// language. Never the skin's internal name of the button.
std::u16string CaptionButtonAccessibleName(const CButtonInfo& info, bool bZoomed);

// A page named by its URL: the host and the path, without the scheme, user, port, query,
// fragment or a trailing slash ("http://u@example.com:8080/news/?a#b" is "example.com/news").
// A URL without a host is named by its path, one without a scheme by what comes before its
// query; "page" (in the program's language) when nothing is left.
std::u16string PageNameOfUrl(std::u16string_view url);

// What a screen reader is told a caption button is and does: a tab is a page tab, whose
// default action is "switch"; every other button a push button, whose action is "press".
long CaptionButtonAccessibleRole(const CButtonInfo& info);

// Where the keyboard focus goes among the caption buttons, `usable` telling which can take it
// (in skin order). Coming from the page: the selected tab, or the first usable button when no
// tab is selected or it cannot take the focus. Moving from button `from`: the next (or the
// previous) usable one, wrapping round; `from` itself when no other is usable (a `from` past
// the end counts as the page). Nothing when no button is usable.
std::optional<std::size_t> CaptionFocusFromPage(const std::vector<bool>& usable, std::optional<std::size_t> selected);
std::optional<std::size_t> CaptionFocusStep(const std::vector<bool>& usable, std::size_t from, bool bForward);
std::u16string CaptionButtonDefaultAction(const CButtonInfo& info);

} // namespace tavoro
