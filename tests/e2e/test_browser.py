#!/usr/bin/env python3
"""The program's own navigations with the system's real browser control (Wine's: it fetches
pages but renders nothing), read from a loopback web server's access log: the first page
button's page and a command-line URL at start-up; open-URL requests by message 6702 (trimmed, never
shown, result 1, atom kept, only http and https addresses opened), which go around the
program's own navigation routine; a quoted command-line URL; the rule
that a "RIVI" request skips the next one; and the program's own requests, skipped or not,
bringing the browser to the top of the dialog's children."""

import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_caption_buttons import skinpack  # the host's skinpack, or skinpack.exe under Wine
from tavoro_e2e import ID_TRAY_OPEN, WINE64, WM_OPENURL, SkinBytes, CaseFailure, expect, expect_equal, holds, run, wait_for

# How long a page that must not be fetched is watched for, after a fetch that came later in
# the same order proved the program got that far.
QUIET = 1.5
FIRST_BUTTON_ID = 1100
BROWSER_ID = 1002


def packed_skin(s, name, buttons):
    """The default skin's frame and images with other buttons: (name, type, url) each, drawn
    with the default skin's tab looks at the default tabs' places, one after another."""
    cache = s.__dict__.setdefault("_browser_skins", {})
    if name in cache:
        return cache[name]
    source = os.path.join(s.source_dir, "skins", "default")
    work = os.path.join(s.root, "skins-" + name)
    shutil.copytree(source, work)
    with open(os.path.join(work, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    template = manifest["buttons"][0]
    manifest["buttons"] = []
    for i, (bname, btype, url) in enumerate(buttons):
        b = dict(template, name=bname, url=url, caption=f"b{i}")
        b["rect"] = [150 + 116 * i, 6, 262 + 116 * i, 36]
        if btype:
            b["type"] = btype
        else:
            b.pop("type", None)
        manifest["buttons"].append(b)
    path = os.path.join(work, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(manifest, f)
    out = os.path.join(work, name + ".skin")
    skinpack(s, path, out)
    with open(out, "rb") as f:
        cache[name] = SkinBytes(f.read())
    return cache[name]


def start_with(s, label, skin, *args):
    app = s.new_app(label, skins={"main": skin})
    proc = s.start(app, *args)
    return app, proc, s.started(app, title="Tavoro")


def top_child(s, hwnd):
    """The id of the dialog's child at the top of the Z order (the probe lists children top first)."""
    children = s.state(hwnd)["children"]
    expect(children, f"window {hwnd} has no children")
    return children[0]["id"]


def put_on_top(s, hwnd, ident):
    """Raises the dialog's child ident above its siblings from outside, so that only the program
    can bring the browser back up."""
    child = [c["hwnd"] for c in s.state(hwnd)["children"] if c["id"] == ident]
    expect(child, f"window {hwnd} has no child {ident}")
    expect(s.probe("raise", child[0])["ok"], f"raising child {ident} failed")
    expect_equal(top_child(s, hwnd), ident, "the top child after raising one from outside")


def open_url(s, hwnd, text):
    """Sends message 6702 with a new global atom naming text; the program's answer."""
    answer = s.probe("atom", hwnd, WM_OPENURL, text)
    expect(answer["ok"], f"message 6702 with {text!r} was not delivered")
    return answer


def startup_order(s):
    skin = packed_skin(s, "order", [("TAB_A", "PUSHBUTTON", s.http.url("/first-tab")),
                                    ("TAB_B", "PUSHBUTTON", s.http.url("/second-tab"))])
    _, _, hwnd = start_with(s, "order", skin, s.http.url("/from-command-line"))
    # Both pages reach the server. The control fetches each on a worker thread of its own, so
    # two requests made a few milliseconds apart may arrive either way round: the order the
    # program asks for them in is checked with the stand-in control (test_browser_document).
    wait_for(lambda: s.http.seen("/from-command-line") and s.http.seen("/first-tab"), "both start-up pages")
    holds(lambda: not s.http.seen("/second-tab"), "the second tab's page not fetched at start-up", seconds=QUIET)
    # The first tab is the selected one.
    checks = {c["id"]: c["check"] for c in s.state(hwnd)["children"] if c["id"] >= FIRST_BUTTON_ID}
    expect_equal(checks, {FIRST_BUTTON_ID: 1, FIRST_BUTTON_ID + 1: 0}, "tabs' check states after start-up")


def switches_open_nothing(s):
    skin = packed_skin(s, "quiet", [("TAB_A", "PUSHBUTTON", s.http.url("/quiet-first"))])
    for i, args in enumerate([("-h", s.http.url("/after-h")), ("-x" + s.http.url("/dash-x"),), ("  ",)]):
        app = s.new_app(f"switch {i}", skins={"main": skin})
        before = s.http.count("/quiet-first")
        proc = s.start(app, *args)
        hwnd = s.main_window(app.instance_name, title="Tavoro", visible=None)
        # The first tab's page comes before any command-line URL would: once it is there, a
        # command-line fetch would follow at once.
        wait_for(lambda: s.http.count("/quiet-first") > before, f"the first tab's page with {args!r}")
        holds(lambda: not s.http.seen("/after-h") and not s.http.seen("/dash-x"), f"nothing more fetched with {args!r}",
              seconds=QUIET)
        expect(s.state(hwnd)["visible"], f"{args!r} hid the window")
        proc.kill()
        wait_for(lambda: not s.marked(app.instance_name), "the run to end")


def open_url_requests(s):
    s.http.forget()  # what earlier cases fetched
    skin = packed_skin(s, "requests", [("TAB_A", "PUSHBUTTON", s.http.url("/req-first"))])
    _, _, hwnd = start_with(s, "requests", skin)
    wait_for(lambda: s.http.seen("/req-first"), "the first tab's page")
    cases = [
        (" \t" + s.http.url("/trimmed") + " \t ", "/trimmed"),
        (s.http.url("/plain"), "/plain"),
        (s.http.url("/upper-scheme").replace("http://", "HTTP://"), "/upper-scheme"),
        ("   ", None),
        ("\t", None),
        # Only web pages: script, files and the browser's own pages are refused, result 1 all the same.
        ("javascript:location.href='" + s.http.url("/by-script") + "'", None),
        ("vbscript:msgbox(1)", None),
        ("file:///C:/windows/win.ini", None),
        ("about:blank", None),
        ("\\\\127.0.0.1\\share\\x", None),
    ]
    for text, path in cases:
        answer = open_url(s, hwnd, text)
        expect_equal(answer["result"], 1, f"result for {text!r}")
        expect(answer["atomAfter"], f"the atom for {text!r} was deleted by the program")
        if path:
            wait_for(lambda: s.http.seen(path), f"{path} to be fetched")
    # An atom that does not exist: still 1, nothing opened.
    answer = s.probe("send", hwnd, WM_OPENURL, 0, 0xBFFF)
    expect(answer["ok"] and answer["result"] == 1, f"an invalid atom: {answer}")
    # A request after the blank ones proves they were handled and opened nothing.
    open_url(s, hwnd, s.http.url("/after-blanks"))
    wait_for(lambda: s.http.seen("/after-blanks"), "the request after the blank ones")
    with s.http.lock:
        others = [p for p in s.http.paths
                  if p not in ("/req-first", "/trimmed", "/plain", "/upper-scheme", "/after-blanks")]
    expect_equal(others, [], "pages fetched besides the requested ones")


def command_line_urls(s):
    """A URL in one pair of double quotes, as shells write one with blanks, is opened without
    them; a command line that is not a web page opens nothing."""
    skin = packed_skin(s, "cmdline", [("TAB_A", "PUSHBUTTON", s.http.url("/cmd-first"))])
    cases = [
        (' "' + s.http.url("/quoted") + '"', "/quoted"),
        (" javascript:location.href='" + s.http.url("/cmd-script") + "'", None),
        (" file:///C:/windows/win.ini", None),
    ]
    for i, (tail, path) in enumerate(cases):
        app = s.new_app(f"command line {i}", skins={"main": skin})
        before = s.http.count("/cmd-first")
        proc = s.spawn(app, tail)
        wait_for(lambda: s.http.count("/cmd-first") > before, f"the first tab's page with {tail!r}")
        if path:
            wait_for(lambda: s.http.seen(path), f"{path} from the command line {tail!r}")
        else:
            holds(lambda: not s.http.seen("/cmd-script"), f"nothing fetched for {tail!r}", seconds=QUIET)
        proc.kill()
        wait_for(lambda: not s.marked(app.instance_name), "the run to end")


def open_url_leaves_a_hidden_window_hidden(s):
    skin = packed_skin(s, "hidden", [("TAB_A", "PUSHBUTTON", s.http.url("/hidden-first"))])
    _, _, hwnd = start_with(s, "hidden", skin)
    s.command(hwnd, ID_TRAY_OPEN)
    wait_for(lambda: not s.state(hwnd)["visible"], "the open command to hide the window")
    answer = open_url(s, hwnd, s.http.url("/while-hidden"))
    expect_equal(answer["result"], 1, "result")
    wait_for(lambda: s.http.seen("/while-hidden"), "the request to be fetched while hidden")
    holds(lambda: not s.state(hwnd)["visible"] and s.foreground() != hwnd, "hidden and not in front", seconds=QUIET)


def rivi_rule(s):
    # Push-kind page buttons: each click opens its page (through the navigation routine).
    skin = packed_skin(s, "rivi", [("PAGE_RIVI", "", "RIVI"), ("PAGE_B", "", s.http.url("/b")),
                                   ("PAGE_C", "", s.http.url("/c")), ("PAGE_R2", "", "rivi")])
    _, _, hwnd = start_with(s, "rivi", skin)

    def click(i):
        s.click_child(hwnd, lambda c: c["id"] == FIRST_BUTTON_ID + i)

    # Start-up's last own request was "RIVI" (the first button): the next one is skipped.
    time.sleep(1)
    click(1)
    # A request by message neither obeys nor resets the rule.
    open_url(s, hwnd, s.http.url("/by-message"))
    wait_for(lambda: s.http.seen("/by-message"), "the request by message")
    holds(lambda: not s.http.seen("/b"), "the click after RIVI skipped", seconds=QUIET)
    # That skipped request was remembered: the next one navigates.
    click(2)
    wait_for(lambda: s.http.seen("/c"), "the click after the skipped one")
    click(1)
    wait_for(lambda: s.http.seen("/b"), "the same button once the rule is over")
    # Letter case does not matter for the marker.
    click(3)
    time.sleep(0.5)
    click(2)
    click(1)
    wait_for(lambda: s.http.count("/b") == 2, "the click after the skipped one, after lower-case rivi")
    expect_equal(s.http.count("/c"), 1, "fetches of /c: the click after \"rivi\" must be skipped")


def open_url_goes_around_the_navigation_routine(s):
    # The first button's "RIVI" is start-up's last own request, so the program's next own
    # request is skipped; a request by message is none of its own.
    skin = packed_skin(s, "rivi-message", [("PAGE_RIVI", "", "RIVI"), ("PAGE_B", "", s.http.url("/rm-b")),
                                           ("PAGE_C", "", s.http.url("/rm-c"))])
    _, _, hwnd = start_with(s, "rivi message", skin)
    # The template's control comes before the caption buttons, which are made below it, so it is
    # on top after start-up either way; only a sibling raised from outside makes the checks count.
    expect_equal(top_child(s, hwnd), BROWSER_ID, "the top child after start-up")
    raised = FIRST_BUTTON_ID + 2

    def click(i):
        s.click_child(hwnd, lambda c: c["id"] == FIRST_BUTTON_ID + i)

    put_on_top(s, hwnd, raised)
    answer = open_url(s, hwnd, s.http.url("/rm-message"))
    expect_equal(answer["result"], 1, "result")
    wait_for(lambda: s.http.seen("/rm-message"), "the request by message right after RIVI to be fetched")
    # The message was handled when its answer came back.
    expect_equal(top_child(s, hwnd), raised, "the top child after a request by message (the browser raised?)")
    # "RIVI" is still the last own request: this click is skipped, and still raises the browser.
    click(1)
    wait_for(lambda: top_child(s, hwnd) == BROWSER_ID, "the skipped page click to bring the browser to the top")
    put_on_top(s, hwnd, raised)
    click(2)
    wait_for(lambda: s.http.seen("/rm-c"), "the click after the skipped one")
    wait_for(lambda: top_child(s, hwnd) == BROWSER_ID, "a page click that navigates to bring the browser to the top")
    holds(lambda: not s.http.seen("/rm-b"), "the click after RIVI skipped (the request by message took RIVI's "
          "place as the last request?)", seconds=QUIET)


FEATURE_KEY = "HKCU\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
MARKS_KEY = "HKCU\\Software\\Tavoro\\FeatureControl\\"


def reg(s, *args):
    return subprocess.run(["timeout", "60", WINE64, "reg", *args], env=s.env, capture_output=True, text=True,
                          timeout=70)


def reg_dword(s, key, name):
    """The DWORD value name of key, or None."""
    for line in reg(s, "query", key, "/v", name).stdout.splitlines():
        if "REG_DWORD" in line:
            return int(line.split("REG_DWORD", 1)[1].strip(), 16)
    return None


def browser_features(s):
    """The control's document mode and GPU rendering are set for the executable's own name
    before its first page is fetched, and a value somebody set before stays as it was."""
    skin = packed_skin(s, "features", [("TAB_A", "PUSHBUTTON", s.http.url("/features-first"))])
    emulation, gpu = FEATURE_KEY + "FEATURE_BROWSER_EMULATION", FEATURE_KEY + "FEATURE_GPU_RENDERING"
    expect(reg(s, "add", emulation, "/v", "kept.exe", "/t", "REG_DWORD", "/d", "7000", "/f").returncode == 0,
           "presetting a value failed")
    for exe in ("Tavoro.exe", "renamed.exe"):
        for key in (emulation, gpu):
            reg(s, "delete", key, "/v", exe, "/f")
    expected = {"Tavoro.exe": 11001, "renamed.exe": 11001, "kept.exe": 7000}
    for exe, mode in expected.items():
        app = s.new_app("features " + exe, exe_name=exe, skins={"main": skin})
        before = s.http.count("/features-first")
        proc = s.start(app)
        wait_for(lambda: s.http.count("/features-first") > before, f"{exe}'s first page")
        expect_equal(reg_dword(s, emulation, exe), mode, f"{exe}'s document mode")
        expect_equal(reg_dword(s, gpu, exe), 1, f"{exe}'s GPU rendering")
        # What the program wrote itself is marked for the uninstaller; a value it found is not.
        expect_equal(reg_dword(s, MARKS_KEY + exe, "FEATURE_BROWSER_EMULATION"), None if exe == "kept.exe" else 1,
                     f"{exe}'s mark of the document mode")
        proc.kill()
        wait_for(lambda: not s.marked(app.instance_name), f"{exe}'s run to end")


CASES = [
    ("start-up fetches the first tab's page and the command-line URL, and no other tab's", startup_order),
    ("-h with a URL, a switch and blanks open nothing from the command line", switches_open_nothing),
    ("message 6702: trimmed, blanks and invalid atoms open nothing, result 1, atom kept", open_url_requests),
    ("message 6702 leaves a hidden window hidden", open_url_leaves_a_hidden_window_hidden),
    ("a quoted command-line URL opens without its quotes; one that is not a web page opens nothing",
     command_line_urls),
    ("a RIVI request skips the program's next own request, not requests by message", rivi_rule),
    ("right after RIVI a request by message is fetched, leaves RIVI the last own request and raises nothing; "
     "page clicks raise the browser, skipped or not", open_url_goes_around_the_navigation_routine),
    ("the control's document mode and GPU rendering for the executable's name, a preset value kept",
     browser_features),
]

if __name__ == "__main__":
    sys.exit(run("browser", __doc__, CASES))
