#!/usr/bin/env python3
"""One instance per session: a second start activates the first one's window and ends, a second
start with -h ends showing nothing, a second start while the first is still starting waits for
its window; instances are told apart by the executable's base name."""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import (ABOUT_CAPTION, IDM_ABOUTBOX, SC_MINIMIZE, WM_CLOSE, WM_SYSCOMMAND, expect, expect_equal,
                        holds, run, wait_for)

SECOND_START_ENDS_WITHIN = 20  # seconds; generous for a loaded machine, the usual is about one


def hidden_start(s, app):
    """Starts with -h and waits until start-up is over with the window hidden."""
    proc = s.start(app, "-h")
    hwnd = s.main_window(app.instance_name, title=s.default_skin.title, visible=False)
    holds(lambda: not s.state(hwnd)["visible"] and proc.alive(), "hidden after a start with -h", seconds=1)
    return proc, hwnd


def second_start(s, app, first_hwnd, *args):
    """Starts the program again and checks that it ends and leaves the one marked window."""
    second = s.start(app, *args)
    expect(second.wait_exit(SECOND_START_ENDS_WITHIN),
           f"the second start ({second.label}) still runs after {SECOND_START_ENDS_WITHIN} s")
    expect_equal(s.marked(app.instance_name), [first_hwnd], "windows carrying the instance property")


def expect_activated(s, hwnd, what):
    wait_for(lambda: s.state(hwnd)["visible"], f"the first instance's window to be shown ({what})")
    wait_for(lambda: s.foreground() == hwnd, f"the first instance's window to be the foreground window ({what})",
             timeout=5)
    st = s.state(hwnd)
    expect(not st["iconic"], f"the window is still minimised ({what})")


def while_visible(s):
    app = s.new_app("visible")
    first = s.start(app)
    hwnd = s.started(app)
    s.decoy()
    second_start(s, app, hwnd)
    expect_activated(s, hwnd, "after a second start while visible")
    expect(first.alive(), "the first instance ended")


def while_hidden(s):
    app = s.new_app("hidden")
    first, hwnd = hidden_start(s, app)
    s.decoy()
    second_start(s, app, hwnd)
    expect_activated(s, hwnd, "after a second start while hidden with -h")
    # Shown for good, not just for a moment.
    holds(lambda: s.state(hwnd)["visible"], "shown after the second start", seconds=1)
    expect(first.alive(), "the first instance ended")


def while_minimised(s):
    app = s.new_app("minimised")
    first = s.start(app)
    hwnd = s.started(app)
    s.post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE)
    wait_for(lambda: s.state(hwnd)["iconic"], "the window to minimise")
    s.decoy()
    second_start(s, app, hwnd)
    wait_for(lambda: not s.state(hwnd)["iconic"], "the second start to restore the minimised window")
    expect_activated(s, hwnd, "after a second start while minimised")
    expect(first.alive(), "the first instance ended")


def while_minimised_and_hidden(s):
    app = s.new_app("minimised hidden")
    first = s.start(app)
    hwnd = s.started(app)
    s.post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE)
    wait_for(lambda: s.state(hwnd)["iconic"], "the window to minimise")
    s.post(hwnd, WM_CLOSE)
    wait_for(lambda: not s.state(hwnd)["visible"], "closing the minimised window to hide it")
    second_start(s, app, hwnd)
    wait_for(lambda: not s.state(hwnd)["iconic"], "the second start to restore the window")
    expect_activated(s, hwnd, "after a second start while minimised and hidden")
    expect(first.alive(), "the first instance ended")


def while_about_box_open(s):
    app = s.new_app("about")
    first = s.start(app)
    hwnd = s.started(app)
    pid = s.state(hwnd)["pid"]
    s.post(hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX)

    def about():
        found = [w["hwnd"] for w in s.windows_of(pid) if w["visible"] and w["text"] == ABOUT_CAPTION]
        return found[0] if found else None
    about_hwnd = wait_for(about, "the About box")
    s.decoy()
    second_start(s, app, hwnd)
    wait_for(lambda: s.foreground() == about_hwnd,
             "the About box to be the foreground window after the second start", timeout=5)
    expect(s.state(about_hwnd)["visible"], "the About box should stay open")
    expect(s.state(hwnd)["visible"], "the main window should be shown")
    expect(first.alive(), "the first instance ended")


def with_url(s):
    # The command-line script shows that a URL given to a first start is fetched from this
    # kind of server, so a fetch of the second start's URL would be seen here.
    app = s.new_app("url")
    first = s.start(app)
    hwnd = s.started(app)
    before = s.state(hwnd)
    s.decoy()
    second_start(s, app, hwnd, s.http.url("/second-start"))
    expect_activated(s, hwnd, "after a second start with a URL")
    holds(lambda: not s.http.seen("/second-start"), "the second start's URL not being opened", seconds=3)
    after = s.state(hwnd)
    for key in ("rect", "text", "children"):
        expect_equal(after[key], before[key], f"window {key} after a second start with a URL")
    expect(first.alive(), "the first instance ended")


def same_name_other_folder(s):
    a = s.new_app("first folder")
    b = s.new_app("second folder")
    first = s.start(a)
    hwnd = s.started(a)
    s.decoy()
    second_start(s, b, hwnd)
    expect_activated(s, hwnd, "after a start of a same-named copy in another folder")
    expect(first.alive(), "the first copy ended")


def two_names(same_folder):
    def case(s):
        a = s.new_app("two names")
        b = s.new_app("Other", exe_name="Other.exe", folder=a.folder if same_folder else None)
        pa = s.start(a)
        ha = s.started(a)
        pb = s.start(b)
        hb = s.started(b)
        expect(ha != hb, "both names found the same window")
        holds(lambda: pa.alive() and pb.alive(), "both copies running", seconds=1)
        expect_equal(s.marked("Tavoro"), [ha], "windows marked Tavoro")
        expect_equal(s.marked("Other"), [hb], "windows marked Other")
        expect(s.state(ha)["props"].get("Other") is None, "Tavoro's window carries Other's property")
        expect(s.state(hb)["props"].get("Tavoro") is None, "Other's window carries Tavoro's property")
    return case


def simultaneous(same_folder):
    def case(s):
        a = s.new_app("simultaneous")
        b = a if same_folder else s.new_app("simultaneous other folder")
        procs = [s.start(a), s.start(b)]
        hwnd = s.started(a)
        wait_for(lambda: sum(p.alive() for p in procs) == 1, "one of the two starts to end",
                 timeout=SECOND_START_ENDS_WITHIN)
        holds(lambda: sum(p.alive() for p in procs) == 1 and s.marked() == [hwnd],
              "exactly one running instance with one marked window", seconds=2)
    return case


def while_loading_skin(s):
    # The first instance is held inside its skin load by the message box about a missing
    # skin: it owns the instance semaphore but has no marked window yet. The second start
    # waits for one, and gives up after a while when none comes.
    app = s.new_app("loading", skins={})
    first = s.start(app)
    box = wait_for(s.message_boxes, "the message box about the missing skin")
    second_start_ends = s.start(app)
    expect(second_start_ends.wait_exit(SECOND_START_ENDS_WITHIN),
           f"the second start still runs after {SECOND_START_ENDS_WITHIN} s")
    expect_equal(s.marked(), [], "marked windows while the first instance loads its skin")
    expect_equal(s.message_boxes(), box, "message boxes after the second start")
    s.click_child(box[0], lambda c: c["class"].lower() == "button")
    s.started(app)
    expect(first.alive(), "the first instance ended")


def during_hidden_start_up(hidden_second):
    """A first instance started with -h is held in its start-up (the missing skin's message
    box) when the program is started again: a plain second start waits, then shows the window
    once it is marked; a second start with -h ends and shows nothing."""
    def case(s):
        app = s.new_app("starting", skins={})
        first = s.start(app, "-h")
        box = wait_for(s.message_boxes, "the message box about the missing skin")
        second = s.start(app, *(["-h"] if hidden_second else []))
        if hidden_second:
            expect(second.wait_exit(SECOND_START_ENDS_WITHIN), "the second start with -h still runs")
        else:
            # Still there with no marked window to show: it waits (the first start-up's box
            # is up for as long as this case wants).
            holds(lambda: second.alive() and not s.marked(app.instance_name), "the second start waiting",
                  seconds=2)
        s.click_child(box[0], lambda c: c["class"].lower() == "button")
        hwnd = s.main_window(app.instance_name, title=s.default_skin.title)
        if hidden_second:
            holds(lambda: not s.state(hwnd)["visible"], "the first instance hidden after a second start with -h",
                  seconds=2)
        else:
            expect(second.wait_exit(SECOND_START_ENDS_WITHIN),
                   f"the waiting second start still runs after {SECOND_START_ENDS_WITHIN} s")
            expect_activated(s, hwnd, "after a second start during the first one's start-up")
        expect(first.alive(), "the first instance ended")
    return case


def first_ends_while_the_second_waits(s):
    """A first instance that ends before it marked a window (a quick restart) leaves the
    waiting second start as the program, not nothing."""
    app = s.new_app("first ends", skins={})
    s.start(app, "-h")
    box = wait_for(s.message_boxes, "the message box about the missing skin")
    second = s.start(app)
    holds(lambda: second.alive() and not s.marked(app.instance_name), "the second start waiting", seconds=2)
    expect(s.probe("kill", s.state(box[0])["pid"])["ok"], "the first instance could not be ended")
    # The second start now starts up as the program: its own message box about the skin.
    own = wait_for(lambda: [b for b in s.message_boxes() if b not in box], "the second start's own start-up")
    s.click_child(own[0], lambda c: c["class"].lower() == "button")
    s.started(app)
    expect(second.alive(), "the second start ended")


def hidden_second_start(first_hidden):
    def case(s):
        app = s.new_app("second -h")
        if first_hidden:
            first, hwnd = hidden_start(s, app)
        else:
            first = s.start(app)
            hwnd = s.started(app)
            s.decoy()
        before = s.state(hwnd)
        second_start(s, app, hwnd, "-h")
        holds(lambda: s.state(hwnd)["visible"] == before["visible"] and s.foreground() != hwnd,
              "the first instance's window neither shown nor brought to the front", seconds=2)
        expect(first.alive(), "the first instance ended")
    return case


def semaphore_of_another_account(hidden):
    """A semaphore of the program's name that this account may not open (an elevated
    instance's, or another user's in the session): an instance runs, so no second program
    starts, whatever the start."""
    def case(s):
        app = s.new_app("other account")
        # No access for anybody but the kernel: the program's open is refused.
        s.probe("holdsemaphore", app.instance_name, "D:")
        try:
            proc = s.start(app, *(["-h"] if hidden else []))
            expect(proc.wait_exit(SECOND_START_ENDS_WITHIN),
                   f"the start still runs after {SECOND_START_ENDS_WITHIN} s")
            # Still the one window: the program did not run as a second first instance.
            expect_equal(s.marked(app.instance_name), [], "marked windows")
        finally:
            s.probe("release", app.instance_name)
        # Once that instance is gone the program starts as the first.
        s.start(app)
        s.started(app)
    return case


CASES = [
    ("second start while the window is visible", while_visible),
    ("second start while hidden after -h", while_hidden),
    ("second start while minimised restores and shows", while_minimised),
    ("second start while minimised and hidden restores and shows", while_minimised_and_hidden),
    ("second start with the About box open brings the About box to the front", while_about_box_open),
    ("second start with a URL only activates", with_url),
    ("same name in another folder is the same instance", same_name_other_folder),
    ("Tavoro.exe and Other.exe in one folder run side by side", two_names(same_folder=True)),
    ("Tavoro.exe and Other.exe in two folders run side by side", two_names(same_folder=False)),
    ("second start while the first still loads its skin ends after waiting", while_loading_skin),
    ("second start while a hidden first one starts up waits, then shows its window", during_hidden_start_up(False)),
    ("second start with -h while a hidden first one starts up ends, showing nothing", during_hidden_start_up(True)),
    ("second start waiting for a first one that ends runs as the program", first_ends_while_the_second_waits),
    ("second start with -h leaves a hidden instance hidden", hidden_second_start(first_hidden=True)),
    ("second start with -h does not bring a visible instance to the front", hidden_second_start(first_hidden=False)),
    ("a semaphore another account made counts as a running instance", semaphore_of_another_account(False)),
    ("a semaphore another account made counts as a running instance, with -h", semaphore_of_another_account(True)),
    ("two starts at the same moment in one folder: one instance", simultaneous(same_folder=True)),
    ("two starts at the same moment in two folders: one instance", simultaneous(same_folder=False)),
]

if __name__ == "__main__":
    sys.exit(run("single_instance", __doc__, CASES))
