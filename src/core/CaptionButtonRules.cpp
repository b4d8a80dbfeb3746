#include "core/CaptionButtonRules.h"

#include <algorithm>

#include "core/SkinButtonLogic.h"

namespace tavoro {

std::uint32_t CaptionButtonStyle(const CButtonInfo& info) {
    return info.IsTab() ? kTabButtonStyle : kPlainButtonStyle;
}

CaptionAction CaptionActionOf(const CButtonInfo& info) {
    if (info.m_strName == u"BUTTON_EXIT") {
        return CaptionAction::hideWindow;
    }
    if (info.m_strName == u"BUTTON_MINIMIZE") {
        return CaptionAction::minimize;
    }
    if (info.IsMaximize()) {
        return CaptionAction::maximizeOrRestore;
    }
    return CaptionAction::openPage;
}

std::optional<std::size_t> CaptionButtonIndex(unsigned id, unsigned code, unsigned firstId,
                                              std::size_t count) {
    if (code != kNotifyClicked && code != kNotifyDoubleClicked) {
        return std::nullopt;
    }
    if (id < firstId || std::size_t(id - firstId) >= count) {
        return std::nullopt;
    }
    return std::size_t(id - firstId);
}

CCaptionClickStep DecideCaptionClick(bool bTab, bool bChecked, unsigned code) {
    CCaptionClickStep step;
    if (bTab) {
        if (!bChecked && code == kNotifyClicked) {
            step.setOwnCheck = true;
            return step;
        }
        if (code == kNotifyDoubleClicked) {
            step.setOwnCheck = true;
        }
        step.bUncheckOthers = true;
    }
    step.bAct = true;
    return step;
}

std::size_t CaptionButtonFirstLook(const CButtonInfo& info, bool bZoomed) {
    return info.IsMaximize() && bZoomed ? std::size_t(lookMaxNormal) : std::size_t(lookNormal);
}

std::u16string CaptionButtonAccessibleName(const CButtonInfo& info, bool bZoomed) {
    if (!info.m_strCaption.empty()) {
        return info.m_strCaption;
    }
    switch (CaptionActionOf(info)) {
    case CaptionAction::hideWindow:
        return u"\u5173\u95ED\u7A97\u53E3"; // close window
    case CaptionAction::minimize:
        return u"\u6700\u5C0F\u5316"; // minimise
    case CaptionAction::maximizeOrRestore:
        return bZoomed ? u"\u8FD8\u539F" : u"\u6700\u5927\u5316"; // restore : maximise
    case CaptionAction::openPage:
        break;
    }
    return PageNameOfUrl(info.m_strUrl);
}

std::u16string PageNameOfUrl(std::u16string_view url) {
    std::u16string_view rest = url.substr(0, url.find_first_of(u"?#"));
    std::u16string name;
    if (const std::size_t scheme = rest.find(u"://"); scheme != std::u16string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const std::size_t pathStart = std::min(rest.find(u'/'), rest.size());
        std::u16string_view authority = rest.substr(0, pathStart);
        if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        // A port follows the last colon, unless the colon belongs to a bracketed address.
        if (const std::size_t colon = authority.rfind(u':');
            colon != std::u16string_view::npos && authority.find(u']', colon) == std::u16string_view::npos) {
            authority = authority.substr(0, colon);
        }
        name = authority;
        std::u16string_view path = rest.substr(pathStart);
        // A file URL has no host: its path reads without the slash before the drive.
        while (authority.empty() && !path.empty() && path.front() == u'/') {
            path.remove_prefix(1);
        }
        name += path;
    } else {
        name = rest;
    }
    while (!name.empty() && name.back() == u'/') {
        name.pop_back();
    }
    return name.empty() ? std::u16string(u"\u9875\u9762") : name; // page
}

std::optional<std::size_t> CaptionFocusFromPage(const std::vector<bool>& usable, std::optional<std::size_t> selected) {
    if (selected && *selected < usable.size() && usable[*selected]) {
        return selected;
    }
    const auto first = std::find(usable.begin(), usable.end(), true);
    if (first == usable.end()) {
        return std::nullopt;
    }
    return std::size_t(first - usable.begin());
}

std::optional<std::size_t> CaptionFocusStep(const std::vector<bool>& usable, std::size_t from, bool bForward) {
    const std::size_t n = usable.size();
    if (n == 0 || from >= n) {
        return CaptionFocusFromPage(usable, std::nullopt);
    }
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t i = bForward ? (from + k) % n : (from + n - k) % n;
        if (usable[i]) {
            return i;
        }
    }
    return std::nullopt;
}

long CaptionButtonAccessibleRole(const CButtonInfo& info) {
    return info.IsTab() ? kRolePageTab : kRolePushButton;
}

std::u16string CaptionButtonDefaultAction(const CButtonInfo& info) {
    return info.IsTab() ? u"\u5207\u6362" : u"\u6309\u4E0B"; // switch : press
}

} // namespace tavoro
