#!/usr/bin/env python3
"""End-to-end: the caption buttons of the real window, driven with the real pointer.

A skin packed here gives every look of every button its own solid colour and cuts each
button's shape with its key colour (corners and a hole in the middle), so a screenshot tells
which look a button shows: pixel for pixel inside its shape (Wine does not clip a child's
painting to its region, so pixels outside the shape are not compared). Its buttons are three
tabs, a page button whose name is "button_exit" in small letters, and the three window
buttons; its pages are on a loopback web server, whose log shows every page the program opens.
The default skin is checked for looks a user can tell apart and for captions drawn in real
glyphs rather than placeholder boxes.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tavoro_e2e as e2e  # noqa: E402
import test_frame as frame  # noqa: E402  (bitmaps, skinpack, the screen)
from tavoro_e2e import CaseFailure, expect, expect_equal, holds, wait_for  # noqa: E402

FIRST_ID = 1100
SC_RESTORE = 0xF120
TITLE = "Caption test"

# The buttons' key: as a COLORREF its bytes run the other way from a pixel's, so a key read in
# the wrong byte order cuts nothing.
BUTTON_KEY = (1, 2, 3)

TAB_LOOKS = [(200, 60, 60), (60, 170, 60), (60, 60, 210)]
PAGE_LOOKS = [(150, 150, 40), (40, 150, 150), (150, 40, 150)]
MIN_LOOKS = [(220, 140, 30), (30, 120, 220), (120, 220, 30)]
EXIT_LOOKS = [(230, 30, 30), (120, 10, 10), (255, 90, 90)]
MAX_LOOKS = [(90, 200, 120), (200, 90, 120), (120, 90, 200), (250, 250, 60), (60, 250, 250), (250, 60, 250)]

TAB_W, TAB_H = 60, 24
BTN_W, BTN_H = 24, 20


def _cut(w, h):
    """Key pixels of a button of w x h: three-pixel corners and a 4 x 4 hole in the middle."""
    def keyed(x, y):
        corner = min(x, w - 1 - x) + min(y, h - 1 - y) < 3
        hole = w // 2 - 2 <= x < w // 2 + 2 and h // 2 - 2 <= y < h // 2 + 2
        return corner or hole
    return keyed


def _button(name, rect, looks, w, h, url_path=None, kind=None, anchors=None):
    return {"name": name, "rect": rect, "looks": looks, "w": w, "h": h, "url_path": url_path, "type": kind,
            "anchors": anchors}


BUTTONS = [
    _button("TAB_A", [40, 10, 40 + TAB_W, 10 + TAB_H], TAB_LOOKS, TAB_W, TAB_H, "/tab/a", "PUSHBUTTON"),
    _button("TAB_B", [104, 10, 104 + TAB_W, 10 + TAB_H], TAB_LOOKS, TAB_W, TAB_H, "/tab/b", "PUSHBUTTON"),
    _button("TAB_C", [168, 10, 168 + TAB_W, 10 + TAB_H], TAB_LOOKS, TAB_W, TAB_H, "/tab/c", "PUSHBUTTON"),
    _button("button_exit", [236, 12, 236 + BTN_W, 12 + BTN_H], PAGE_LOOKS, BTN_W, BTN_H, "/lower-exit"),
    # Right-anchored, clear of the frame's cut top-right corner.
    _button("BUTTON_MINIMIZE", [116, 12, 92, 32], MIN_LOOKS, BTN_W, BTN_H, anchors={"left": 2, "right": 2}),
    _button("BUTTON_MAXIMIZE", [88, 12, 64, 32], MAX_LOOKS, BTN_W, BTN_H, anchors={"left": 2, "right": 2}),
    _button("BUTTON_EXIT", [60, 12, 36, 32], EXIT_LOOKS, BTN_W, BTN_H, anchors={"left": 2, "right": 2}),
]
INDEX = {b["name"]: i for i, b in enumerate(BUTTONS)}


def skinpack(session, manifest, out):
    """Packs a skin with the host's skinpack when the script was given one, else with the
    skinpack.exe the Windows build puts beside Tavoro.exe, under Wine."""
    host = os.path.join(os.path.abspath(session.options.host_bin or ""), "skinpack")
    if session.options.host_bin and os.path.exists(host):
        args, env = [host, manifest, "-o", out], None
    else:
        exe = os.path.join(os.path.dirname(session.exe), "skinpack.exe")
        expect(os.path.exists(exe), f"no skinpack: neither --host-bin nor {exe}")
        args, env = [e2e.WINE64, exe, "Z:" + manifest.replace("/", "\\"), "-o", "Z:" + out.replace("/", "\\")], session.env
    r = subprocess.run(["timeout", "60", *args], capture_output=True, text=True, env=env, timeout=70)
    expect(r.returncode == 0 and os.path.exists(out), f"skinpack failed: {r.stderr.strip()}")


def solid_skin(session):
    """The skin of solid looks, its URLs on this session's web server; packed once."""
    if getattr(session, "_caption_skin", None):
        return session._caption_skin
    work = tempfile.mkdtemp(prefix="caption-", dir=session.root)
    for piece, (w, h, fn) in frame.ASYM_IMAGES.items():
        frame.write_bmp(os.path.join(work, piece + ".bmp"), w, h, fn)
    buttons = []
    for b in BUTTONS:
        keyed = _cut(b["w"], b["h"])
        files = []
        for k, colour in enumerate(b["looks"]):
            name = f"{b['name']}_{k}.bmp"
            # Only the normal looks cut the shape; the others are solid right to their corners.
            cut = keyed if k in (0, 3) else (lambda x, y: False)
            frame.write_bmp(os.path.join(work, name), b["w"], b["h"],
                            lambda x, y, c=colour, cut=cut: BUTTON_KEY if cut(x, y) else c)
            files.append(name)
        entry = {"name": b["name"], "rect": b["rect"], "key": "#%02X%02X%02X" % BUTTON_KEY, "bitmaps": files}
        if b["type"]:
            entry["type"] = b["type"]
        if b["url_path"]:
            entry["url"] = session.http.url(b["url_path"])
        if b["anchors"]:
            entry["anchors"] = b["anchors"]
        buttons.append(entry)
    manifest = {
        "initialSize": [560, 380], "maxSize": [0, 0], "minSize": [400, 260], "title": TITLE,
        "frameKey": "#FF00FF", "browserMargins": frame.ASYM_MARGINS,
        "frame": {piece: piece + ".bmp" for piece in frame.ASYM_IMAGES}, "buttons": buttons,
    }
    path = os.path.join(work, "manifest.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(manifest, f)
    out = os.path.join(work, "caption.skin")
    skinpack(session, path, out)
    with open(out, "rb") as f:
        session._caption_skin = e2e.SkinBytes(f.read())
    return session._caption_skin


# ---- reading the window --------------------------------------------------------------------


def buttons_of(s, hwnd):
    children = [c for c in s.state(hwnd)["children"] if FIRST_ID <= c["id"] < FIRST_ID + 100]
    return sorted(children, key=lambda c: c["id"])


def checks(s, hwnd):
    return [c["check"] for c in buttons_of(s, hwnd)]


def shape_of(s, child):
    """The button's region as a set of (x, y) in its own coordinates."""
    region = s.state(child["hwnd"])["region"]
    expect(region != "none", f"button {child['id']} has no region")
    return {(x, y) for l, t, r, b in region for y in range(t, b) for x in range(l, r)}


def wrong_pixels(s, child, colour, shot=None):
    """Pixels of the button's shape on the screen that are not `colour`: (count, first one)."""
    scr = frame.screen(s)
    shot = shot or scr.grab()
    l, t, r, b = child["screen"]
    bad, first = 0, None
    for x, y in sorted(shape_of(s, child)):
        got = tuple(scr.row(shot, l + x, t + y, 1))
        if got != colour:
            bad += 1
            first = first or (x, y, got)
    return bad, first


def expect_look(s, hwnd, index, colour, what, timeout=5):
    seen = []

    def shows():
        child = buttons_of(s, hwnd)[index]
        bad, first = wrong_pixels(s, child, colour)
        seen[:] = [bad, first]
        return bad == 0
    try:
        wait_for(shows, what, timeout=timeout, interval=0.2)
    except CaseFailure:
        raise CaseFailure(f"{what}: {seen[0]} pixels of {BUTTONS[index]['name']} are not {colour}; "
                          f"first (x, y, colour): {seen[1]}") from None


def centre(child):
    l, t, r, b = child["screen"]
    return ((l + r) // 2, t + 4)  # above the hole, inside the shape


def park_pointer(s):
    """The pointer where no button is: the middle of the browser area, well away from them."""
    l, t, r, b = s.state(s._caption_hwnd)["rect"]
    s.pointer(("mousemove", (l + r) // 2, (t + b) // 2))


def start(s):
    skin = solid_skin(s)
    frame.screen(s)
    s.http.forget()  # each case counts its own page opens
    app = s.new_app("caption", skins={"main": skin})
    s.start(app)
    hwnd = s.started(app, title=TITLE)
    s._caption_hwnd = hwnd
    pid = s.state(hwnd)["pid"]
    wait_for(lambda: len(buttons_of(s, hwnd)) == len(BUTTONS), "the caption buttons")
    park_pointer(s)
    return app, hwnd, pid


def page_count(s, i):
    return s.http.count(BUTTONS[i]["url_path"])


# ---- cases ---------------------------------------------------------------------------------


def case_buttons_as_described(s):
    _, hwnd, _ = start(s)
    wait_for(lambda: page_count(s, 0) == 1, "the first tab's page to open at start")
    kids = buttons_of(s, hwnd)
    expect_equal([c["id"] for c in kids], list(range(FIRST_ID, FIRST_ID + len(BUTTONS))), "button ids")
    expect_equal([c["check"] for c in kids], [1, 0, 0, 0, 0, 0, 0], "check states at start")
    w = s.state(hwnd)["client"][2]
    for i, (b, c) in enumerate(zip(BUTTONS, kids)):
        l, t, r, bottom = b["rect"]
        if b["anchors"]:
            l, r = w - l, w - r
        expect_equal(c["rect"], [l, t, r, bottom], f"{b['name']} placed by its anchors")
        keyed = _cut(b["w"], b["h"])
        want = {(x, y) for y in range(b["h"]) for x in range(b["w"]) if not keyed(x, y)}
        expect_equal(shape_of(s, c) == want, True, f"{b['name']}'s region against its bitmap's non-key pixels")
        expect_look(s, hwnd, i, b["looks"][1 if i == 0 else 0], f"{b['name']} at start")
    for i in range(1, 4):
        expect_equal(page_count(s, i), 0, f"{BUTTONS[i]['name']}'s page opened at start")


def case_hover_and_press_follow_the_pointer(s):
    _, hwnd, pid = start(s)
    b = INDEX["TAB_B"]
    child = buttons_of(s, hwnd)[b]
    inside = centre(child)
    l, t, r, bottom = child["screen"]
    hole = ((l + r) // 2, (t + bottom) // 2)
    off = (inside[0], bottom + 60)  # the browser area below the tabs
    s.pointer(("mousemove", *inside))
    expect_look(s, hwnd, b, TAB_LOOKS[2], "hover over the second tab")
    s.pointer(("mousedown", 1))
    expect_look(s, hwnd, b, TAB_LOOKS[1], "pressed")
    s.pointer(("mousemove", *off))
    expect_look(s, hwnd, b, TAB_LOOKS[0], "dragged off while pressed")
    s.pointer(("mousemove", *inside))
    expect_look(s, hwnd, b, TAB_LOOKS[1], "back on while pressed")
    s.pointer(("mousemove", *hole))
    expect_look(s, hwnd, b, TAB_LOOKS[0], "in the hole of its shape while pressed")
    s.pointer(("mousemove", *off), ("sleep", 0.1), ("mouseup", 1))
    holds(lambda: checks(s, hwnd)[:3] == [1, 0, 0] and page_count(s, b) == 0,
          "the first tab selected and no page opened after a release outside", seconds=1.5)
    expect_look(s, hwnd, b, TAB_LOOKS[0], "after the release outside")
    expect_look(s, hwnd, 0, TAB_LOOKS[1], "the selected tab")
    # The same with a release in the hole: inside the rectangle, outside the button.
    s.pointer(("mousemove", *inside), ("sleep", 0.6), ("mousedown", 1), ("sleep", 0.1), ("mousemove", *hole),
              ("sleep", 0.1), ("mouseup", 1))
    holds(lambda: checks(s, hwnd)[:3] == [1, 0, 0] and page_count(s, b) == 0,
          "nothing after a release in the button's hole", seconds=1.5)


def case_tabs(s):
    _, hwnd, pid = start(s)
    wait_for(lambda: page_count(s, 0) == 1, "the first tab's page at start")
    kids = buttons_of(s, hwnd)
    a, b, c = INDEX["TAB_A"], INDEX["TAB_B"], INDEX["TAB_C"]

    s.click(*centre(kids[b]))
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 1, 0], "the second tab selected by a click")
    wait_for(lambda: page_count(s, b) == 1, "the second tab's page to open")
    park_pointer(s)
    expect_look(s, hwnd, a, TAB_LOOKS[0], "the first tab deselected")
    expect_look(s, hwnd, b, TAB_LOOKS[1], "the second tab selected")

    time.sleep(0.6)  # not a double-click
    s.click(*centre(kids[b]))
    holds(lambda: checks(s, hwnd)[:3] == [0, 1, 0] and page_count(s, b) == 1,
          "a click on the selected tab changing nothing", seconds=1.5)

    time.sleep(0.6)
    s.double_click(*centre(kids[c]))
    wait_for(lambda: page_count(s, c) == 2, "a double-click on an unselected tab to open its page twice")
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 0, 1], "the double-clicked tab selected")
    holds(lambda: page_count(s, c) == 2 and checks(s, hwnd)[:3] == [0, 0, 1], "the double-click settled", seconds=1)

    time.sleep(0.6)
    s.double_click(*centre(kids[c]))
    wait_for(lambda: page_count(s, c) == 3, "a double-click on the selected tab to open its page once more")
    holds(lambda: page_count(s, c) == 3 and checks(s, hwnd)[:3] == [0, 0, 1], "still selected", seconds=1)
    expect_equal(page_count(s, a), 1, "the first tab's page opened only at start")


def case_page_button_named_like_exit_in_small_letters(s):
    _, hwnd, pid = start(s)
    i = INDEX["button_exit"]
    s.click(*centre(buttons_of(s, hwnd)[i]))
    wait_for(lambda: page_count(s, i) == 1, "its page to open")
    holds(lambda: s.state(hwnd)["visible"] and checks(s, hwnd) == [1, 0, 0, 0, 0, 0, 0],
          "the window shown and the tabs unchanged", seconds=1)


def case_maximise_and_restore(s):
    _, hwnd, pid = start(s)
    m = INDEX["BUTTON_MAXIMIZE"]
    before = s.state(hwnd)["rect"]
    s.click(*centre(buttons_of(s, hwnd)[m]))
    wait_for(lambda: s.state(hwnd)["zoomed"], "the window to maximise")
    frame.settle(s, pid)
    park_pointer(s)
    expect_look(s, hwnd, m, MAX_LOOKS[3], "the restore look while maximised")
    s.pointer(("mousemove", *centre(buttons_of(s, hwnd)[m])))
    expect_look(s, hwnd, m, MAX_LOOKS[5], "the restore button's hover look")
    time.sleep(0.6)
    s.click(*centre(buttons_of(s, hwnd)[m]))  # it moved with the window's right edge
    wait_for(lambda: not s.state(hwnd)["zoomed"], "the window to restore")
    wait_for(lambda: s.state(hwnd)["rect"] == before, f"the window back at {before}")
    park_pointer(s)
    expect_look(s, hwnd, m, MAX_LOOKS[0], "the maximise look after restoring")


def case_minimise(s):
    _, hwnd, pid = start(s)
    s.click(*centre(buttons_of(s, hwnd)[INDEX["BUTTON_MINIMIZE"]]))
    wait_for(lambda: s.state(hwnd)["iconic"], "the window to minimise")
    expect(s.state(hwnd)["visible"], "a minimised window is still visible")
    s.post(hwnd, e2e.WM_SYSCOMMAND, SC_RESTORE)
    wait_for(lambda: not s.state(hwnd)["iconic"], "the window to restore")
    expect_equal(checks(s, hwnd), [1, 0, 0, 0, 0, 0, 0], "check states after minimising")


def case_exit_hides(s):
    app, hwnd, pid = start(s)
    s.click(*centre(buttons_of(s, hwnd)[INDEX["BUTTON_EXIT"]]))
    wait_for(lambda: not s.state(hwnd)["visible"], "the exit button to hide the window")
    holds(lambda: s.state(hwnd)["exists"] and s.probe("process", pid)["alive"] and s.marked(app.instance_name) == [hwnd],
          "hidden, running and still marked", seconds=1.5)
    s.command(hwnd, e2e.ID_TRAY_OPEN)
    wait_for(lambda: s.state(hwnd)["visible"], "the window to show again")
    expect_equal(len(buttons_of(s, hwnd)), len(BUTTONS), "caption buttons after hiding and showing")


# ---- keyboard and screen readers -----------------------------------------------------------

BROWSER_ID = 1002
ROLE_PAGETAB, ROLE_PUSHBUTTON = 0x25, 0x2B
STATE_SELECTED, STATE_FOCUSED, STATE_FOCUSABLE = 0x2, 0x4, 0x100000
EVENT_FOCUS, EVENT_SELECTION, EVENT_STATECHANGE, EVENT_NAMECHANGE = 0x8005, 0x8006, 0x800A, 0x800C
SWITCH, PRESS = "\u5207\u6362", "\u6309\u4e0b"
WINDOW_NAMES = {"BUTTON_MINIMIZE": "\u6700\u5c0f\u5316", "BUTTON_MAXIMIZE": "\u6700\u5927\u5316",
                "BUTTON_EXIT": "\u5173\u95ed\u7a97\u53e3"}


def focus_under(s, hwnd):
    """The child of the main window that holds the keyboard focus: the browser for the page."""
    return s.probe("focus", hwnd)["under"]


def browser_of(s, hwnd):
    found = [c["hwnd"] for c in s.state(hwnd)["children"] if c["id"] == BROWSER_ID]
    expect(found, "no browser control window")
    return found[0]


def press(s, hwnd, keys, focus_on, what):
    s.key(hwnd, keys)
    wait_for(lambda: focus_under(s, hwnd) == focus_on, what)


def case_keyboard_reaches_and_uses_the_buttons(s):
    _, hwnd, _ = start(s)
    wait_for(lambda: page_count(s, 0) == 1, "the first tab's page at start")
    kids = [c["hwnd"] for c in buttons_of(s, hwnd)]
    page = browser_of(s, hwnd)
    a, b, c, last = INDEX["TAB_A"], INDEX["TAB_B"], INDEX["TAB_C"], len(BUTTONS) - 1
    wait_for(lambda: focus_under(s, hwnd) == page, "the focus in the page at start")

    press(s, hwnd, "F6", kids[a], "F6 to put the focus on the selected tab")
    # The keyboard showed the cues: a focus rectangle 3 pixels inside the focused tab, nothing
    # else off its look.
    park_pointer(s)

    def focus_frame():
        child = buttons_of(s, hwnd)[a]
        w, h = BUTTONS[a]["w"], BUTTONS[a]["h"]
        scr = frame.screen(s)
        shot = scr.grab()
        l, t = child["screen"][:2]
        off = [(x, y) for x, y in shape_of(s, child) if tuple(scr.row(shot, l + x, t + y, 1)) != TAB_LOOKS[1]]
        on_frame = [(x, y) for x, y in off if (x in (3, w - 4) and 3 <= y <= h - 4) or (y in (3, h - 4) and 3 <= x <= w - 4)]
        return len(off), len(on_frame)
    wait_for(lambda: focus_frame()[1] > 0, "a focus rectangle on the focused tab")
    expect_equal(focus_frame()[0], focus_frame()[1], "pixels off the focused tab's look outside its focus rectangle")
    steps = [("Right", b), ("Right", c), ("Left", b), ("Left", a), ("Left", last), ("Right", a),
             ("Tab", b), ("shift+Tab", a), ("shift+Tab", last), ("Tab", a)]
    for keys, to in steps:
        press(s, hwnd, keys, kids[to], f"{keys} to move the focus to {BUTTONS[to]['name']}")
    expect_equal(checks(s, hwnd)[:3], [1, 0, 0], "moving the focus selects nothing")
    press(s, hwnd, "F6", page, "F6 to put the focus back in the page")
    holds(lambda: s.state(hwnd)["visible"] and checks(s, hwnd)[:3] == [1, 0, 0], "nothing else happened", seconds=0.5)

    # Enter and Space click the focused button; Enter does not hide the window.
    press(s, hwnd, "F6 Right", kids[b], "F6 and Right to the second tab")
    s.key(hwnd, "Return")
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 1, 0] and page_count(s, b) == 1, "Enter to select the second tab")
    holds(lambda: s.state(hwnd)["visible"] and focus_under(s, hwnd) == kids[b],
          "the window shown and the focus kept", seconds=1)
    press(s, hwnd, "Right", kids[c], "Right to the third tab")
    s.key(hwnd, "space")
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 0, 1] and page_count(s, c) == 1, "Space to select the third tab")
    s.key(hwnd, "Return")  # on the selected tab: nothing changes
    holds(lambda: checks(s, hwnd)[:3] == [0, 0, 1] and page_count(s, c) == 1, "Enter on the selected tab", seconds=1)

    # F6 from the page goes to the tab selected now; Esc on a button still hides the window.
    press(s, hwnd, "F6", page, "F6 back to the page")
    press(s, hwnd, "F6", kids[c], "F6 to the tab selected now")
    s.key(hwnd, "Escape")
    wait_for(lambda: not s.state(hwnd)["visible"], "Esc on a caption button to hide the window")
    s.command(hwnd, e2e.ID_TRAY_OPEN)
    wait_for(lambda: s.state(hwnd)["visible"], "the window to show again")
    wait_for(lambda: focus_under(s, hwnd) == page, "the focus in the page after showing the window")
    # Enter and Esc typed into the page stay there.
    s.key(hwnd, "Return Escape")
    holds(lambda: s.state(hwnd)["visible"] and focus_under(s, hwnd) == page, "Enter and Esc in the page", seconds=1)


def case_screen_reader_reads_and_clicks_the_buttons(s):
    _, hwnd, _ = start(s)
    wait_for(lambda: page_count(s, 0) == 1, "the first tab's page at start")
    kids = [c["hwnd"] for c in buttons_of(s, hwnd)]
    for i, (b, h) in enumerate(zip(BUTTONS, kids)):
        facts = s.probe("acc", h)
        tab = b["type"] == "PUSHBUTTON"
        if b["name"] in WINDOW_NAMES:
            name = WINDOW_NAMES[b["name"]]
        else:  # a page button without a caption: its page's host and path, never its id
            name = "127.0.0.1" + b["url_path"]
        expect_equal(facts["name"], name, f"{b['name']}'s name (read {facts})")
        expect_equal(facts["role"], ROLE_PAGETAB if tab else ROLE_PUSHBUTTON, f"{b['name']}'s role")
        expect_equal(facts["action"], SWITCH if tab else PRESS, f"{b['name']}'s default action")
        state = facts["state"] or 0
        expect_equal(bool(state & STATE_SELECTED), i == 0, f"{b['name']} selected ({state:#x})")
        expect_equal(bool(state & STATE_FOCUSABLE), True, f"{b['name']} focusable ({state:#x})")
        expect_equal(bool(state & STATE_FOCUSED), False, f"{b['name']} focused ({state:#x})")

    tb = INDEX["TAB_B"]
    expect_equal(s.probe("accdo", kids[tb])["hr"], 0, "the default action on the second tab")
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 1, 0] and page_count(s, tb) == 1,
             "the default action to select the second tab and open its page")
    expect_equal(bool(s.probe("acc", kids[tb])["state"] & STATE_SELECTED), True, "the second tab read as selected")
    expect_equal(bool(s.probe("acc", kids[0])["state"] & STATE_SELECTED), False, "the first tab read as not selected")
    expect_equal(s.probe("accdo", kids[tb])["hr"], 0, "the default action on the selected tab")
    holds(lambda: checks(s, hwnd)[:3] == [0, 1, 0] and page_count(s, tb) == 1, "the selected tab stays", seconds=1)

    m = INDEX["BUTTON_MAXIMIZE"]
    expect_equal(s.probe("accdo", kids[m])["hr"], 0, "the default action on the maximise button")
    wait_for(lambda: s.state(hwnd)["zoomed"], "the window to maximise")
    wait_for(lambda: s.probe("acc", kids[m])["name"] == "\u8fd8\u539f", "the maximise button read as restore")


def case_screen_readers_hear_the_events(s):
    _, hwnd, pid = start(s)
    kids = [c["hwnd"] for c in buttons_of(s, hwnd)]
    expect(s.probe("winevents", pid)["ok"], "no event hook")
    a, b, m = INDEX["TAB_A"], INDEX["TAB_B"], INDEX["BUTTON_MAXIMIZE"]
    OBJID_CLIENT = -4
    log = []

    def count(event, i):
        log.extend((e[0], e[1]) for e in s.probe("winevents")["events"] if e[2] == OBJID_CLIENT and e[3] == 0)
        return log.count((event, kids[i]))

    def expect_counts(want, what):
        wait_for(lambda: all(count(e, i) >= n for e, i, n in want), what)
        holds(lambda: all(count(e, i) == n for e, i, n in want), what + ", and no more", seconds=1)

    count(EVENT_FOCUS, a)
    log.clear()
    s.click(*centre(buttons_of(s, hwnd)[b]))
    wait_for(lambda: checks(s, hwnd)[:3] == [0, 1, 0], "the second tab selected")
    expect_counts([(EVENT_SELECTION, b, 1), (EVENT_STATECHANGE, b, 1), (EVENT_STATECHANGE, a, 1),
                   (EVENT_SELECTION, a, 0)], "the events of a tab change")
    log.clear()
    time.sleep(0.6)  # not a double-click
    s.click(*centre(buttons_of(s, hwnd)[b]))
    expect_counts([(EVENT_SELECTION, b, 0), (EVENT_STATECHANGE, b, 0), (EVENT_STATECHANGE, a, 0)],
                  "no selection or state events for a click on the selected tab")
    for what, command, zoomed in [("maximise", 0xF030, True), ("restore", SC_RESTORE, False)]:
        log.clear()
        s.post(hwnd, e2e.WM_SYSCOMMAND, command)
        wait_for(lambda: s.state(hwnd)["zoomed"] == zoomed, f"the window to {what}")
        expect_counts([(EVENT_NAMECHANGE, m, 1)], f"the maximise button's name change on {what}")


# ---- the default skin ----------------------------------------------------------------------


def read_bmp(path):
    """A 24-bit BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    expect(bits == 24, f"{path}: {bits} bits per pixel")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = (abs(height) - 1 - y) if height > 0 else y
        base = offset + src * stride
        rows.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x]) for x in range(width)])
    return rows


# The default skin's captions are two or three Chinese characters in the dialog's 9-point
# font, about 12 pixels a character and under 16 high. Their ink must lie in a box of 14 pixels
# a character (plus a margin for anti-aliased edges) by 20, centred on the button as the
# caption is and moved by (1, 1) when pressed: at most 46 x 20 of a 112 x 30 tab, so two
# looks that differ anywhere else on the button are told apart. (The probe cannot measure
# text, so the box is not the font's exact extent.)
CAPTION_EM = 14
CAPTION_MARGIN = 2
CAPTION_HEIGHT = 20


def caption_box(child, caption, pressed):
    """(left, top, right, bottom) in the button's coordinates where its caption may leave ink."""
    l, t, r, b = child["screen"]
    w, h = r - l, b - t
    bw = CAPTION_EM * len(caption) + 2 * CAPTION_MARGIN
    shift = 1 if pressed else 0
    x0, y0 = (w - bw) // 2 + shift, (h - CAPTION_HEIGHT) // 2 + shift
    return (x0, y0, x0 + bw, y0 + CAPTION_HEIGHT)


def look_fault(s, child, image, shot, caption="", pressed=False, ink=None):
    """None when the button shows `image` inside its shape; with a caption, the pixels that
    differ must lie inside the caption's box, and some must. `ink`, a list, receives them as
    (x, y, how far the colour is from the bitmap's: the sum over the three channels)."""
    scr = frame.screen(s)
    l, t, r, b = child["screen"]
    diff = []
    for x, y in shape_of(s, child):
        if y < len(image) and x < len(image[0]):
            got = tuple(scr.row(shot, l + x, t + y, 1))
            if got != image[y][x]:
                diff.append((x, y, sum(abs(p - q) for p, q in zip(got, image[y][x]))))
    bl, bt, br, bb = caption_box(child, caption, pressed) if caption else (0, 0, 0, 0)
    outside = sorted((x, y) for x, y, _ in diff if not (bl <= x < br and bt <= y < bb))
    if outside:
        where = f" outside the caption's box {bl},{bt}..{br},{bb}" if caption else ""
        return f"{len(outside)} pixels differ from the bitmap{where}, e.g. {outside[0]}"
    if caption and not diff:
        return "no caption drawn"
    if ink is not None:
        ink[:] = diff
    return None


def glyph_likeness(ink, n):
    """How alike the two most alike of the caption's n characters are drawn: the clearly inked
    pixels (the faint anti-aliased fringe left out) cut into n equal cells across, and for each
    pair the largest share of ink they have in common (intersection over union) when one is
    moved sideways by up to 3 pixels (the characters share a baseline). Characters drawn as one
    placeholder box score 1; the default skin's real glyphs score under 0.5 here."""
    strong = [(x, y) for x, y, distance in ink if distance > 120]
    expect(strong, "the caption has no clearly inked pixel")
    x0 = min(x for x, _ in strong)
    x1 = max(x for x, _ in strong) + 1
    width = (x1 - x0) / n
    cells = []
    for i in range(n):
        lo = x0 + i * width
        cell = {(x - int(lo), y) for x, y in strong if lo <= x < lo + width}
        expect(cell, f"character {i + 1} of {n} has no ink")
        cells.append(cell)
    best = 0.0
    for i in range(n):
        for j in range(i + 1, n):
            for dx in range(-3, 4):
                moved = {(x + dx, y) for x, y in cells[j]}
                best = max(best, len(cells[i] & moved) / len(cells[i] | moved))
    return best


def case_default_skin_looks(s):
    manifest_dir = os.path.join(s.source_dir, "skins", "default")
    with open(os.path.join(manifest_dir, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    frame.screen(s)
    app = s.new_app("default looks")
    s.start(app)
    hwnd = s.started(app)
    s._caption_hwnd = hwnd
    pid = s.state(hwnd)["pid"]
    frame.settle(s, pid)
    scr = frame.screen(s)
    kids = buttons_of(s, hwnd)
    expect_equal(len(kids), len(manifest["buttons"]), "buttons of the default skin")
    shots = []
    captions = []
    for i, (b, child) in enumerate(zip(manifest["buttons"], kids)):
        images = [read_bmp(os.path.join(manifest_dir, name)) for name in b["bitmaps"][:3]]
        caption = b.get("caption", "")
        selected = i == 0  # the first tab starts selected
        park_pointer(s)
        time.sleep(0.3)
        normal = scr.grab()
        expected_normal = images[1] if selected else images[0]
        ink = []
        fault = look_fault(s, child, expected_normal, normal, caption, pressed=selected, ink=ink)
        expect(fault is None, f"{b['name']} at rest: {fault}")
        # The check above must tell this button's looks apart.
        other = images[0] if selected else images[1]
        expect(look_fault(s, child, other, normal, caption, pressed=not selected) is not None,
               f"{b['name']} at rest passes for its {'normal' if selected else 'pressed'} look too")
        if len(caption) > 1:
            # Real glyphs: a font without Chinese draws each character as the same box.
            likeness = glyph_likeness(ink, len(caption))
            expect(likeness < 0.8, f"{b['name']}: the characters of {caption!r} are drawn alike "
                                   f"({likeness:.0%} shared ink): boxes, not glyphs")
            captions.append(caption)
        if selected:
            continue
        inside = ((child["screen"][0] + child["screen"][2]) // 2, child["screen"][1] + 3)
        s.pointer(("mousemove", *inside), ("sleep", 0.3))
        hover = scr.grab()
        fault = look_fault(s, child, images[2], hover, caption)
        expect(fault is None, f"{b['name']} hovered: {fault}")
        s.pointer(("mousedown", 1), ("sleep", 0.3))
        held = scr.grab()
        fault = look_fault(s, child, images[1], held, caption, pressed=True)
        # Off the button before the release, so nothing acts.
        park_pointer(s)
        s.pointer(("sleep", 0.1), ("mouseup", 1))
        expect(fault is None, f"{b['name']} pressed: {fault}")
        # The three looks must be told apart at a glance: a good share of the shape changes.
        shape = shape_of(s, child)
        l, t = child["screen"][:2]

        def changed(a, c):
            return sum(1 for x, y in shape if scr.row(a, l + x, t + y, 1) != scr.row(c, l + x, t + y, 1))
        for what, a, c in (("hover", normal, hover), ("pressed", normal, held), ("pressed and hover", hover, held)):
            share = changed(a, c) / len(shape)
            expect(share >= 0.3, f"{b['name']}: {what} looks alike ({share:.0%} of the shape differs)")
        shots.append(b["name"])
    expect_equal(checks(s, hwnd), [1] + [0] * (len(kids) - 1), "check states after pressing and releasing outside")
    expect(shots, "no button was checked")
    expect(captions, "no caption of several characters was checked")


CASES = [
    ("buttons placed, shaped and in their looks as the skin describes", case_buttons_as_described),
    ("hover and pressed looks follow the pointer; releases outside do nothing", case_hover_and_press_follow_the_pointer),
    ("tabs: select, click the selected one, double-clicks", case_tabs),
    ("a page button named button_exit opens its page", case_page_button_named_like_exit_in_small_letters),
    ("maximise and restore change the window and the button's looks", case_maximise_and_restore),
    ("minimise", case_minimise),
    ("exit hides; the process and the instance mark stay", case_exit_hides),
    ("default skin: each look shown as drawn and told apart, captions in real glyphs", case_default_skin_looks),
    ("the keyboard reaches the buttons: F6, arrows, Tab, Enter, Space, Esc", case_keyboard_reaches_and_uses_the_buttons),
    ("a screen reader reads every button's role, state, name and action, and clicks them",
     case_screen_reader_reads_and_clicks_the_buttons),
    ("screen readers hear of tab changes and of maximise and restore", case_screen_readers_hear_the_events),
]


if __name__ == "__main__":
    sys.exit(e2e.run("caption_buttons", __doc__.splitlines()[0], CASES))
