#!/usr/bin/env python3
"""The running main window: closing only hides, the tray's open and close commands, the
system menu's About item and the About box."""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import (ABOUT_CAPTION, ABOUT_ITEM_TEXT, ID_TRAY_CLOSE, ID_TRAY_OPEN, IDM_ABOUTBOX, SC_CLOSE,
                        SC_MINIMIZE, WM_CLOSE, WM_SYSCOMMAND, expect, expect_equal, holds, run, wait_for)

WS_DISABLED = 0x08000000


def start_shown(s, label):
    app = s.new_app(label)
    proc = s.start(app)
    hwnd = s.started(app)
    wait_for(lambda: s.foreground() == hwnd, "the main window to be the foreground window after start-up")
    return app, proc, hwnd


def still_running_hidden(s, proc, hwnd, what):
    """After a close action: hidden, still marked, process alive, for a while."""
    wait_for(lambda: not s.state(hwnd)["visible"], f"the window to hide after {what}", timeout=10)

    def hidden_and_alive():
        st = s.state(hwnd)
        return st["exists"] and not st["visible"] and st["props"].get("Tavoro") == 1 and proc.alive()
    holds(hidden_and_alive, f"hidden, marked and running after {what}", seconds=1.5)


FIRST_TAB = 1100


def key_outside_the_page(key):
    """The key with the focus away from the page: on the selected first tab, which a click
    leaves selected and which does nothing else."""
    def action(s, hwnd):
        s.click_child(hwnd, lambda c: c["id"] == FIRST_TAB)
        time.sleep(0.5)
        s.key(hwnd, key)
    return action


# Every ordinary way to close the window only hides it. (Enter on a focused caption button
# is a click on that button, not a close: see enter_on_a_caption_button_clicks_it.)
CLOSE_ACTIONS = [
    ("Esc", key_outside_the_page("Escape")),
    ("Alt+F4", lambda s, h: s.key(h, "alt+F4")),
    ("system menu Close (WM_SYSCOMMAND SC_CLOSE)", lambda s, h: s.post(h, WM_SYSCOMMAND, SC_CLOSE)),
    ("WM_CLOSE", lambda s, h: s.post(h, WM_CLOSE)),
]


def close_case(label, action):
    def case(s):
        _, proc, hwnd = start_shown(s, label)
        action(s, hwnd)
        still_running_hidden(s, proc, hwnd, label)
        # Hidden, not ended: the tray's open command brings the same window back.
        s.command(hwnd, ID_TRAY_OPEN)
        wait_for(lambda: s.state(hwnd)["visible"], "the same window to show again after the open command")
        expect_equal(s.marked(), [hwnd], "marked windows after showing again")
    return case


def keys_in_the_page_stay_there(s):
    # The page has the focus after start-up: Enter and Esc are the page's, not the dialog's.
    _, proc, hwnd = start_shown(s, "keys in page")
    for key in ("Return", "Escape", "Tab", "Return"):
        s.key(hwnd, key)
    holds(lambda: s.state(hwnd)["visible"] and proc.alive(), "shown after Enter and Esc in the page", seconds=1.5)


def enter_on_a_caption_button_clicks_it(s):
    _, proc, hwnd = start_shown(s, "enter on a button")
    key_outside_the_page("Return")(s, hwnd)
    holds(lambda: s.state(hwnd)["visible"] and proc.alive(), "shown after Enter on the selected tab", seconds=1.5)


def open_command_toggles(s):
    _, proc, hwnd = start_shown(s, "toggle")
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: not s.state(hwnd)["visible"], "the open command to hide a shown window")
    holds(lambda: not s.state(hwnd)["visible"] and proc.alive(), "hidden after the open command", seconds=1)
    decoy = s.decoy()
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: s.state(hwnd)["visible"], "the open command to show a hidden window")
    wait_for(lambda: s.foreground() == hwnd, "the shown window to become the foreground window "
             f"(the decoy {decoy} was before)", timeout=5)
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: not s.state(hwnd)["visible"], "a second open command to hide it again")
    expect(proc.alive(), "the program ended while toggling")


def minimised_is_restored(s):
    _, proc, hwnd = start_shown(s, "minimised toggle")
    s.post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE)
    wait_for(lambda: s.state(hwnd)["iconic"], "the window to minimise")
    expect(s.state(hwnd)["visible"], "a minimised window should still be visible")
    # Visible by its style, but not to the user: the open command restores it rather than hiding it.
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: not s.state(hwnd)["iconic"], "the open command to restore a minimised window")
    holds(lambda: s.state(hwnd)["visible"] and not s.state(hwnd)["iconic"],
          "shown and restored after the open command", seconds=1)
    wait_for(lambda: s.foreground() == hwnd, "the restored window to be in front", timeout=5)
    # Now the user sees it: the next open command hides it.
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: not s.state(hwnd)["visible"], "the open command to hide the restored window")
    expect(proc.alive(), "the program ended while toggling")


def close_command_quits(s):
    app, proc, hwnd = start_shown(s, "quit")
    watched = s.probe("quitwatch", hwnd, app.instance_name, ID_TRAY_CLOSE)
    # The property goes first, so a second start while quitting finds no window to activate.
    expect_equal(watched["propAtDestroy"], 0, "instance property still on the window when it was destroyed")
    expect(proc.wait_exit(15), "the process did not end after the close command")
    expect_equal(s.marked(), [], "marked windows after quitting")
    expect(not s.probe("semaphore", app.instance_name)["exists"], "the instance semaphore outlived the process")
    # A clean end leaves nothing behind that stops the next start.
    proc2 = s.start(app)
    hwnd2 = s.started(app)
    expect(proc2.alive() and hwnd2 != hwnd, "the program did not start again after quitting")


def system_menu_about_item(s):
    _, _, hwnd = start_shown(s, "system menu")
    items = s.probe("sysmenu", hwnd)["items"]
    summary = [("-" if i["separator"] else f'{i["id"]}:{i["text"]}') for i in items]
    expect(len(items) >= 2, f"system menu too short: {summary}")
    expect(items[-2]["separator"], f"the item before the last should be a separator: {summary}")
    expect_equal((items[-1]["id"], items[-1]["text"]), (IDM_ABOUTBOX, ABOUT_ITEM_TEXT), "last system menu item")
    expect_equal(sum(1 for i in items if i["id"] == IDM_ABOUTBOX and not i["separator"]), 1,
                 f"number of About items in {summary}")


def about_box(s):
    _, proc, hwnd = start_shown(s, "about box")
    st = s.state(hwnd)
    pid = st["pid"]
    s.post(hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX)

    def about_window():
        for w in s.windows_of(pid):
            if w["visible"] and w["text"] == ABOUT_CAPTION:
                return w
        return None
    about = wait_for(about_window, f"a window captioned {ABOUT_CAPTION!r} of the program")
    expect_equal(sum(1 for w in s.windows_of(pid) if w["visible"] and w["text"] == ABOUT_CAPTION), 1,
                 "About boxes open")
    wait_for(lambda: s.foreground() == about["hwnd"], "the About box to be the foreground window", timeout=5)
    # Modal over the main window: owned by it, and the main window takes no input meanwhile.
    expect_equal(about["owner"], hwnd, "owner of the About box")
    expect(s.state(hwnd)["style"] & WS_DISABLED, "the main window should be disabled while the About box is open")
    texts = [c["text"] for c in s.state(about["hwnd"])["children"]]
    expect("Tavoro 3.0" in texts, f"the About box should say 'Tavoro 3.0'; its texts: {texts}")
    expect("确定" in texts, f"the About box should have the button '确定'; its texts: {texts}")
    s.click_child(about["hwnd"], lambda c: c["text"] == "确定")
    wait_for(lambda: not s.state(about["hwnd"])["exists"], "the About box to close on its button")
    st = s.state(hwnd)
    expect(st["visible"] and not st["style"] & WS_DISABLED, "the main window should be shown and enabled again")
    expect(proc.alive(), "the program ended with the About box")


CASES = [(f"{label} only hides the window", close_case(label, action)) for label, action in CLOSE_ACTIONS] + [
    ("Enter and Esc typed into the page leave the window shown", keys_in_the_page_stay_there),
    ("Enter on a focused caption button clicks it and leaves the window shown", enter_on_a_caption_button_clicks_it),
    ("command 32776 toggles: shown -> hidden -> shown and foreground -> hidden", open_command_toggles),
    ("command 32776 restores a minimised window in front instead of hiding it", minimised_is_restored),
    ("command 32777 removes the instance property, then the window, and ends the process", close_command_quits),
    ("the system menu ends with a separator and the About item", system_menu_about_item),
    ("WM_SYSCOMMAND 16 opens the About box modally over the main window", about_box),
]

if __name__ == "__main__":
    sys.exit(run("window_commands", __doc__, CASES))
