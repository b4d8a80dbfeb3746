#include "core/CaptionButtonRules.h"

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
            step.setOwnCheck = false;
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
    return info.m_strName;
}

} // namespace tavoro
