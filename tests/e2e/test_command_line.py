#!/usr/bin/env python3
"""The command line: exactly "-h" (any case, blanks around it) starts hidden in the tray;
anything else does not hide; a text not starting with "-" is opened as a URL."""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import ID_TRAY_OPEN, expect, expect_equal, holds, run, wait_for

# The text after the program name, exactly as the process gets it, and whether it hides.
HIDE_TABLE = [
    (" -h", True),
    (" -H", True),
    ("   -h   ", True),
    (" \t-h\t ", True),
    (" -h x", False),
    (" -hx", False),
    (" x", False),
    (" h", False),
    (' "-h"', False),
    ("", False),
]


def hide_case(tail, hides):
    def case(s):
        app = s.new_app("cmdline")
        proc = s.spawn(app, tail)
        hwnd = s.main_window(app.instance_name, title=s.default_skin.title, visible=None)
        if hides:
            wait_for(lambda: not s.state(hwnd)["visible"], f"command line {tail!r} to leave the window hidden")
        else:
            wait_for(lambda: s.state(hwnd)["visible"], f"command line {tail!r} to leave the window shown")

        def settled():
            st = s.state(hwnd)
            return st["exists"] and st["visible"] != hides and st["props"].get("Tavoro") == 1 and proc.alive()
        holds(settled, f"{'hidden' if hides else 'shown'} and running after start-up with {tail!r}", seconds=1.5)
        if hides:
            # Hidden start is over after start-up: the tray's open command shows it for good.
            s.command(hwnd, ID_TRAY_OPEN)
            wait_for(lambda: s.state(hwnd)["visible"], "the open command to show the window after a hidden start")
            holds(lambda: s.state(hwnd)["visible"], "shown after the open command", seconds=1)
    return case


def url_opened(s):
    app = s.new_app("url")
    s.start(app, s.http.url("/opened-from-command-line"))
    s.started(app)
    wait_for(lambda: s.http.seen("/opened-from-command-line"), "the command line's URL to be fetched")


def dash_h_with_url(s):
    # "-h" followed by anything is not the hidden start, and text starting with "-" is no URL.
    app = s.new_app("h and url")
    first = s.start(app, "-h", s.http.url("/after-dash-h"))
    hwnd = s.started(app)
    holds(lambda: s.state(hwnd)["visible"] and not s.http.seen("/after-dash-h"),
          "shown, and the URL after -h not fetched", seconds=3)
    expect_equal(s.marked(), [hwnd], "marked windows")
    # Control: the same copy started with the URL alone does fetch it, so the check above
    # could have seen a fetch.
    first.kill()
    wait_for(lambda: not s.marked(), "the first run to be gone")
    s.start(app, s.http.url("/control"))
    s.started(app)
    wait_for(lambda: s.http.seen("/control"), "the control run to fetch its URL")
    expect(not s.http.seen("/after-dash-h"), "the URL after -h was fetched after all")


CASES = [(f"command line {tail[1:]!r} {'hides' if hides else 'does not hide'}", hide_case(tail, hides))
         for tail, hides in HIDE_TABLE] + [
    ("a URL on the command line is opened", url_opened),
    ("-h followed by a URL neither hides nor opens the URL", dash_h_with_url),
]

if __name__ == "__main__":
    sys.exit(run("command_line", __doc__, CASES))
