// What the tray's "open the main panel" command does: hide a window the user can see, bring
// back one the user cannot.
#pragma once

#include <string_view>

namespace tavoro {

// A top-level window above the main window in the Z order, as the platform describes it.
struct CWindowAbove {
    bool bVisible = false;
    // Visible by its style but not drawn (a suspended app's window on Windows 10/11).
    bool bCloaked = false;
    bool bMinimised = false;
    // Of the program's own process (its menu, its About box).
    bool bSameProcess = false;
    // Its rectangle overlaps the main window's.
    bool bOverlaps = false;
    // Its window class, and whether the taskbar owns it (the icons' tooltips, flyouts).
    std::u16string_view className;
    bool bOwnedByTaskbar = false;
};

// The taskbar's and the notification area's own top-level windows, which sit above everything
// and which the user clicks to act on the icon: they never cover the main window.
bool IsTaskbarWindowClass(std::u16string_view className);

// Whether that window hides part of the main window from the user: another program's window,
// drawn, overlapping it, and not the taskbar's.
bool CoversMainWindow(const CWindowAbove& window);

enum class MainPanelAction { hide, show };

// Hide only a window that is visible, not minimised and not covered when the user acted;
// anything else is restored, shown and brought to the front.
MainPanelAction OpenMainPanelAction(bool bVisible, bool bMinimised, bool bCovered);

} // namespace tavoro
