#!/usr/bin/env python3
"""The notification-area icon in Wine's virtual desktop, driven by real input: the icon and its
tooltip, also after a hidden start; the menu on a right-click, chosen with keys or clicks; the
double-click that shows and hides the window; the close item that ends the program and takes
the icon with it; the icon put back after a "TaskbarCreated" broadcast when another process
removed it, and not doubled by one while it is shown; and the run-at-startup item against the
prefix's registry."""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import (ID_TRAY_OPEN, RUN_KEY, SC_MINIMIZE, WM_SYSCOMMAND, CaseFailure, expect, expect_equal, holds,
                        run, wait_for)

TIP = "Tavoro"
ICON_ID = 130  # the id the program gives its icon; the shell names an icon by window and id
TASKBAR_CREATED = "TaskbarCreated"  # what the shell broadcasts when its taskbar comes (again)
# Where Windows 10/11 record a start-up entry the user disabled in Task Manager or Settings.
USER_STARTUP_STATE_KEY = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"
DISABLED_STATE = "030000000000000000000000"  # REG_BINARY, 12 bytes, an odd first byte


def start(s, label, *args, visible=True, app=None):
    """A fresh copy started with args; waits for its window and its one icon."""
    # The icon of the case before goes with its window; a new one must not be taken for it.
    s.no_tray_icon()
    app = app or s.new_app(label)
    proc = s.start(app, *args)
    hwnd = s.started(app) if visible else s.main_window(app.instance_name, visible=False)
    icon = s.tray_icon()
    return app, proc, hwnd, icon


def near(rect, point, distance):
    l, t, r, b = rect
    x, y = point
    dx = max(l - x, 0, x - (r - 1))
    dy = max(t - y, 0, y - (b - 1))
    return max(dx, dy) <= distance


def icon_and_tooltip(s):
    _, proc, hwnd, icon = start(s, "icon")
    holds(lambda: len(s.tray_icons()) == 1, "one icon only", seconds=1)
    # Hovering names the program: the tip is its name, not empty.
    s.hover(*icon)
    expect_equal(s.tooltip_text_length(icon), len(TIP), "length of the icon's tooltip text")
    expect(proc.alive() and s.state(hwnd)["visible"], "the program should run on with its window shown")


def hidden_start_and_double_click(s):
    _, proc, hwnd, icon = start(s, "hidden", "-h", visible=False)
    holds(lambda: not s.state(hwnd)["visible"] and len(s.tray_icons()) == 1,
          "hidden with its icon after a start with -h", seconds=1.5)
    # A single click does nothing.
    s.click(*icon)
    holds(lambda: not s.state(hwnd)["visible"], "hidden after a single click on the icon", seconds=1.5)
    s.double_click(*icon)
    wait_for(lambda: s.state(hwnd)["visible"], "the window to show on a double-click")
    wait_for(lambda: s.foreground() == hwnd, "the shown window to be the foreground window", timeout=5)
    s.double_click(*icon)
    wait_for(lambda: not s.state(hwnd)["visible"], "the window to hide on a second double-click")
    expect(proc.alive(), "the program ended")
    expect_equal(len(s.tray_icons()), 1, "icons after showing and hiding")


def menu_at_pointer_and_keys(s):
    _, proc, hwnd, icon = start(s, "menu keys")
    pid = s.state(hwnd)["pid"]
    for attempt in ("first", "second"):
        s.right_click(*icon)
        menu = s.popup_menu(pid)
        # At the pointer, as far as the screen's edge and the taskbar let it be.
        expect(near(menu["rect"], icon, 24), f"the {attempt} menu {menu['rect']} is not at the pointer {icon}")
        s.key(hwnd, "Escape")
        s.no_popup_menu(pid)
        expect(s.state(hwnd)["visible"], f"Esc in the {attempt} menu reached the window")
    # Keys choose: the first item opens or hides the main panel; the window is shown, so it hides.
    s.right_click(*icon)
    s.popup_menu(pid)
    s.key(hwnd, "Down Return")
    wait_for(lambda: not s.state(hwnd)["visible"], "the first item chosen with keys to hide the window")
    s.no_popup_menu(pid)
    expect(proc.alive(), "the program ended")


def menu_clicks_with_the_window_hidden(s):
    app, proc, hwnd, icon = start(s, "menu clicks", "-h", visible=False)
    pid = s.state(hwnd)["pid"]
    s.right_click(*icon)
    l, t, r, b = s.popup_menu(pid)["rect"]
    s.click((l + r) // 2, t + 10)  # the first item
    wait_for(lambda: s.state(hwnd)["visible"], "the first item clicked to show the hidden window")
    s.double_click(*icon)
    wait_for(lambda: not s.state(hwnd)["visible"], "a double-click to hide it again")
    s.right_click(*icon)
    l, t, r, b = s.popup_menu(pid)["rect"]
    s.click((l + r) // 2, b - 10)  # the last item, "关闭"
    expect(proc.wait_exit(15), "the close item did not end the program")
    s.no_tray_icon()
    expect_equal(s.marked(app.instance_name), [], "marked windows after closing")


def close_with_keys_removes_the_icon(s):
    app, proc, hwnd, icon = start(s, "close keys")
    s.right_click(*icon)
    s.popup_menu(s.state(hwnd)["pid"])
    s.key(hwnd, "Up Return")  # from no selection, Up selects the last item
    expect(proc.wait_exit(15), "the close item did not end the program")
    s.no_tray_icon()
    expect_equal(s.marked(app.instance_name), [], "marked windows after closing")


def choose_run_at_startup(s, hwnd, icon):
    s.right_click(*icon)
    pid = s.state(hwnd)["pid"]
    s.popup_menu(pid)
    s.key(hwnd, "Down Down Return")
    s.no_popup_menu(pid)


def icon_pixels(s, icon):
    """The pixels of the icon's slot, to tell which icon the shell shows there."""
    half = s.TRAY_SLOT // 2
    return s.grab(icon[0] - half, icon[1] - half, s.TRAY_SLOT, s.TRAY_SLOT)


def only_icon_holds(s, icon, what, seconds):
    """Checks for a while that the notification area holds exactly the one icon at icon."""
    seen = []

    def only():
        seen[:] = s.tray_icons()
        return seen == [icon]
    try:
        holds(only, what, seconds=seconds)
    except CaseFailure:
        raise CaseFailure(f"{what}: expected only the icon at {icon}, saw icons at {seen}") from None


def still_answers(s, hwnd, icon, what):
    """The icon at icon is the program's, with its callback: a right-click opens the program's menu."""
    pid = s.state(hwnd)["pid"]
    s.right_click(*icon)
    try:
        s.popup_menu(pid)
    except CaseFailure as e:
        raise CaseFailure(f"{what}: a right-click on it opened no menu of the program ({e})") from None
    s.key(hwnd, "Escape")
    s.no_popup_menu(pid)


def removed_from_outside_comes_back(s):
    _, proc, hwnd, icon = start(s, "removed")
    looks = icon_pixels(s, icon)
    # Another process takes the icon away, as a shell that restarted holds none of the old ones.
    deleted = s.probe("trayicon", "delete", hwnd, ICON_ID)
    expect(deleted["ok"], f"the shell refused to delete the program's icon ({deleted})")
    s.no_tray_icon()
    # The program cannot know, so nothing comes back until the shell says it has started again.
    holds(lambda: not s.tray_icons(), "no icon before the broadcast", seconds=1.5)
    expect(s.probe("broadcast", TASKBAR_CREATED)["ok"], "the broadcast was not delivered")
    back = s.tray_icon()
    only_icon_holds(s, icon, "after the icon came back", seconds=1.5)
    expect(icon_pixels(s, back) == looks, "the icon put back looks different from the one removed")
    still_answers(s, hwnd, back, "the icon put back")
    s.hover(*back)
    expect_equal(s.tooltip_text_length(back), len(TIP), "length of the tooltip text of the icon put back")
    expect(proc.alive() and s.state(hwnd)["visible"], "the program should run on with its window shown")


def broadcast_with_the_icon_shown(s):
    _, proc, hwnd, icon = start(s, "broadcast")
    looks = icon_pixels(s, icon)
    expect(s.probe("broadcast", TASKBAR_CREATED)["ok"], "the broadcast was not delivered")
    # The shell still holds the icon: no second one, and the one there neither goes nor changes.
    only_icon_holds(s, icon, "after the broadcast", seconds=3)
    expect(icon_pixels(s, icon) == looks, "the icon looks different after the broadcast")
    still_answers(s, hwnd, icon, "the icon after the broadcast")
    expect(proc.alive() and s.state(hwnd)["visible"], "the program should run on with its window shown")


def cover(s, hwnd, overlap=True):
    """Another program's window above the main window: over part of it, or beside it."""
    decoy = s.decoy()
    l, t, r, b = s.state(hwnd)["rect"]
    x, y = (l + 20, t + 20) if overlap else (r + 10, t)
    expect(s.probe("setpos", decoy, x, y, 200, 150)["ok"], "the decoy window did not move")
    expect(s.probe("raise", decoy)["ok"], "the decoy window was not raised")
    wait_for(lambda: s.foreground() == decoy, "the decoy to stay the foreground window", timeout=5)
    return decoy


def open_main_panel(state, how):
    """Command 32776, from the menu's first item, the icon's double-click or a message, in one
    of the window's start states: only a window the user sees in front hides."""
    def case(s):
        hidden = state == "hidden"
        app, proc, hwnd, icon = start(s, f"open {state}", *(["-h"] if hidden else []), visible=not hidden)
        if state == "minimised":
            s.post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE)
            wait_for(lambda: s.state(hwnd)["iconic"], "the window to minimise")
        elif state in ("covered", "beside"):
            cover(s, hwnd, overlap=state == "covered")
        elif state == "in front":
            wait_for(lambda: s.foreground() == hwnd, "the window to be in front", timeout=5)
        if how == "double-click":
            s.double_click(*icon)
        elif how == "menu":
            pid = s.state(hwnd)["pid"]
            s.right_click(*icon)
            s.popup_menu(pid)
            s.key(hwnd, "Down Return")
            s.no_popup_menu(pid)
        else:
            s.command(hwnd, ID_TRAY_OPEN)
        if state in ("in front", "beside"):
            wait_for(lambda: not s.state(hwnd)["visible"], f"the {how} to hide the window ({state})")
        else:
            wait_for(lambda: s.state(hwnd)["visible"] and not s.state(hwnd)["iconic"],
                     f"the {how} to show the window, not minimised ({state})")
            wait_for(lambda: s.foreground() == hwnd, f"the window to be in front after the {how} ({state})",
                     timeout=5)
            holds(lambda: s.state(hwnd)["visible"], f"the window to stay shown after the {how} ({state})",
                  seconds=1)
        expect(proc.alive(), "the program ended")
    return case


def run_at_startup_writes_and_deletes(s):
    s.reg_delete(RUN_KEY, "tavoro")
    try:
        app, proc, hwnd, icon = start(s, "run at startup")
        choose_run_at_startup(s, hwnd, icon)
        # Exactly what a log-on start needs: the quoted path, then -h.
        expected = ("REG_SZ", f'"{app.exe_win}" -h')
        wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") == expected,
                 f"the Run value {expected} (seen {s.reg_query(RUN_KEY, 'tavoro')})")
        choose_run_at_startup(s, hwnd, icon)
        wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") is None, "the Run value to be deleted")
        expect(proc.alive() and s.state(hwnd)["visible"], "the program should run on with its window")
    finally:
        s.reg_delete(RUN_KEY, "tavoro")


def preset_case(kind, data, checked):
    def case(s):
        s.reg_delete(RUN_KEY, "tavoro")
        try:
            s.reg_add(RUN_KEY, "tavoro", kind, data)
            app, _, hwnd, icon = start(s, f"preset {kind}")
            # What the item does tells what its mark said: checked turns it off, unchecked on.
            choose_run_at_startup(s, hwnd, icon)
            if checked:
                wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") is None,
                         f"a value preset as {kind} to count as on, so the item turns it off")
            else:
                expected = ("REG_SZ", f'"{app.exe_win}" -h')
                wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") == expected,
                         f"a value preset as {kind} to count as off, so the item writes {expected}")
        finally:
            s.reg_delete(RUN_KEY, "tavoro")
    return case


def own_value_starts_checked(s):
    s.reg_delete(RUN_KEY, "tavoro")
    try:
        app = s.new_app("own value")
        s.reg_add(RUN_KEY, "tavoro", "REG_SZ", f'"{app.exe_win.upper()}" -h')
        _, _, hwnd, icon = start(s, "own value", app=app)
        choose_run_at_startup(s, hwnd, icon)
        wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") is None,
                 "a value naming this program (in capitals) to count as on, so the item turns it off")
    finally:
        s.reg_delete(RUN_KEY, "tavoro")


def disabled_in_task_manager_starts_unchecked(s):
    s.reg_delete(RUN_KEY, "tavoro")
    s.reg_delete(USER_STARTUP_STATE_KEY, "tavoro")
    try:
        app = s.new_app("disabled")
        own = ("REG_SZ", f'"{app.exe_win}" -h')
        s.reg_add(RUN_KEY, "tavoro", *own)
        s.reg_add(USER_STARTUP_STATE_KEY, "tavoro", "REG_BINARY", DISABLED_STATE)
        _, _, hwnd, icon = start(s, "disabled", app=app)
        # Unchecked, so the item turns it on: the user's disabled state goes, the value stays.
        choose_run_at_startup(s, hwnd, icon)
        wait_for(lambda: s.reg_query(USER_STARTUP_STATE_KEY, "tavoro") is None,
                 "the item to clear the disabled state of an entry disabled for this user")
        expect_equal(s.reg_query(RUN_KEY, "tavoro"), own, "the Run value after turning it on")
        # Checked now: off removes the value.
        choose_run_at_startup(s, hwnd, icon)
        wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") is None, "the Run value to be deleted")
    finally:
        s.reg_delete(RUN_KEY, "tavoro")
        s.reg_delete(USER_STARTUP_STATE_KEY, "tavoro")


def mark_read_when_the_menu_opens(s):
    s.reg_delete(RUN_KEY, "tavoro")
    try:
        app, _, hwnd, icon = start(s, "changed elsewhere")
        # Written from outside after the start, as another copy or a settings tool would: the
        # menu opened now shows it checked, so the item turns it off.
        s.reg_add(RUN_KEY, "tavoro", "REG_SZ", f'"{app.exe_win}" -h')
        choose_run_at_startup(s, hwnd, icon)
        wait_for(lambda: s.reg_query(RUN_KEY, "tavoro") is None,
                 "the item to turn off a value written after the program started")
    finally:
        s.reg_delete(RUN_KEY, "tavoro")


OPEN_STATES = (
    ("in front", "hides"),
    ("beside", "hides although another program's window is in front"),
    ("covered", "shows it in front"),
    ("minimised", "restores it in front"),
    ("hidden", "shows it in front"),
)

CASES = [
    *[(f"open main panel by {how}, window {state}: {result}", open_main_panel(state, how))
      for how in ("double-click", "command") for state, result in OPEN_STATES],
    ("open main panel from the menu, window covered when the icon was clicked: shows it in front",
     open_main_panel("covered", "menu")),
    ("a Run value naming this program in other letter case starts checked", own_value_starts_checked),
    ("a Run value disabled for the user starts unchecked; on clears the disabled state",
     disabled_in_task_manager_starts_unchecked),
    ("the run-at-startup mark is read when the menu opens", mark_read_when_the_menu_opens),
    ("the icon appears at start, one of it, with the program's name as its tooltip", icon_and_tooltip),
    ("a start with -h shows only the icon; a double-click shows, another hides", hidden_start_and_double_click),
    ("a right-click opens the menu at the pointer, again after Esc; keys choose its first item",
     menu_at_pointer_and_keys),
    ("with the window hidden the menu's items are clicked: open, then close", menu_clicks_with_the_window_hidden),
    ("close chosen with keys ends the program and removes the icon", close_with_keys_removes_the_icon),
    ("an icon removed from outside comes back, the same and working, after a broadcast TaskbarCreated",
     removed_from_outside_comes_back),
    ("a broadcast TaskbarCreated with the icon shown adds no second icon", broadcast_with_the_icon_shown),
    ("run at startup writes the quoted path and -h as REG_SZ, then deletes it", run_at_startup_writes_and_deletes),
    ("a Run value naming another program's path starts unchecked",
     preset_case("REG_SZ", '"C:\\Old\\Tavoro.exe" -h', False)),
    ("a Run value preset as REG_DWORD starts unchecked", preset_case("REG_DWORD", "1", False)),
]

if __name__ == "__main__":
    sys.exit(run("tray", __doc__, CASES))
