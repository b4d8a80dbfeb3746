#include "core/MainPanelRules.h"

namespace tavoro {

bool IsTaskbarWindowClass(std::u16string_view className) {
    for (std::u16string_view own : {u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd", u"NotifyIconOverflowWindow",
                                    u"TopLevelWindowForOverflowXamlIsland"}) {
        if (className == own) {
            return true;
        }
    }
    return false;
}

bool CoversMainWindow(const CWindowAbove& window) {
    return window.bVisible && !window.bCloaked && !window.bMinimised && !window.bSameProcess && window.bOverlaps &&
           !window.bOwnedByTaskbar && !IsTaskbarWindowClass(window.className);
}

MainPanelAction OpenMainPanelAction(bool bVisible, bool bMinimised, bool bCovered) {
    return bVisible && !bMinimised && !bCovered ? MainPanelAction::hide : MainPanelAction::show;
}

} // namespace tavoro
