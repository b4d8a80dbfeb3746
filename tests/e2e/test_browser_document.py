#!/usr/bin/env python3
"""The browser's documents, events and keys, seen from the control's side: the real program runs
against fakebrowser.dll, registered for the WebBrowser control's CLSID in this script's prefix
only. The stand-in loads documents (Wine's control cannot here), fires the events a browser
fires, tries out the UI handler it is given and logs every call, which the cases read."""

import json
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import subprocess
import urllib.parse

from tavoro_e2e import (ID_TRAY_CLOSE, ID_TRAY_OPEN, WINE64, WM_COMMAND, WM_OPENURL, CaseFailure, expect,
                        expect_equal, holds, run, wait_for)

# What the stand-in's documents put in DOCHOSTUIINFO.dwFlags before the handler sees it, and
# what the program must add: no 3-D border (0x4), no scroll bars (0x8) and pages drawn at the
# screen's DPI (DOCHOSTUIFLAG_DPI_AWARE, 0x40000000).
BROWSER_FLAGS = 0x40003
HOST_FLAGS = 0x4000000C
E_INVALIDARG = "0x80070057"
E_NOINTERFACE = "0x80004002"
E_NOTIMPL = "0x80004001"
S_OK = "0x00000000"
S_FALSE = "0x00000001"

VK = {"Return": 0x0D, "Escape": 0x1B, "Tab": 0x09, "ctrl+c": 0x43, "ctrl+v": 0x56, "ctrl+a": 0x41}
WM_NULL = 0x0000
# The stand-in's TranslateAccelerator takes the press of the key this variable names (S_OK), as
# a browser takes its own shortcuts; every other key it leaves to the host (S_FALSE).
ACCEPT_KEY_VARIABLE = "TAVORO_FAKE_BROWSER_ACCEPT_KEY"


def first_button_url(s):
    """The page of the default skin's first caption button (the skin the cases install)."""
    with open(os.path.join(s.source_dir, "skins", "default", "manifest.json"), encoding="utf-8") as f:
        buttons = json.load(f)["buttons"]
    return buttons[0]["url"] if buttons else None


def has_caption_buttons(s, hwnd):
    return any(c["id"] == 1100 for c in s.state(hwnd)["children"])


def completed(url):
    return lambda log: log.find("browser", "navigation", url=url, result="complete") and log


def start(s, label, *args, last_url=None, env=None):
    """Starts a fresh copy against the stand-in (with env's variables added for this start only)
    and waits until the window is up, the control created, and (when given) last_url's
    navigation has completed; returns (proc, hwnd)."""
    fake = s.fake_browser
    fake.new_log(label)
    app = s.new_app(label)
    extra = env or {}
    saved = {k: s.env.get(k) for k in extra}
    s.env.update(extra)
    try:
        proc = s.start(app, *args)
    finally:
        for k, v in saved.items():
            if v is None:
                s.env.pop(k, None)
            else:
                s.env[k] = v
    hwnd = s.started(app)
    fake.wait("the program to create the stand-in control (is the log variable reaching the program?)",
              lambda log: log.find("factory", "IClassFactory::CreateInstance"))
    if last_url is not None:
        fake.wait(f"the navigation to {last_url!r} to complete", completed(last_url))
    return proc, hwnd


def expect_no_vtable_calls(log):
    # The stand-in answers E_NOTIMPL to every early-bound member; the program uses none.
    calls = [e for e in log.entries if e.call.startswith("IWebBrowser2::") and e.call != "IWebBrowser2::get_Document"]
    expect(not calls, f"the program called members the control does not offer here: {calls[:3]}")


def startup_order(s):
    url = "http://127.0.0.1:9/from-the-command-line"
    _, hwnd = start(s, "start-up order", url)
    expected = ["about:blank"]
    if has_caption_buttons(s, hwnd):
        expected.append(first_button_url(s))
    expected.append(url)
    # As many navigations as expected, whatever their URLs, so a wrong one shows as such.
    log = s.fake_browser.wait(f"{len(expected)} navigations to complete",
                              lambda log: len(log.all("browser", "navigation", result="complete")) >= len(expected)
                              and log)
    expect_equal(log.navigations(), expected, "the navigations at start-up, in order")
    for e in log.all("browser", "IDispatch::Invoke", dispid=104):
        expect(e.get("hr") == S_OK and e.get("args") == "5" and e.get("vt", "").startswith("8,"),
               f"Navigate as a late-bound call with the URL first and four more arguments: {e}")
    silent = log.all("browser", "IDispatch::Invoke", dispid=551)
    expect(silent, "the Silent property was never set")
    expect(silent[0].get("name") == "Silent" and silent[0].get("value") == "-1" and silent[0].get("hr") == S_OK,
           f"Silent put to true (named DISPID_PROPERTYPUT): {silent[0]}")
    first_navigate = log.find("browser", "IDispatch::Invoke", dispid=104)
    expect(silent[0].index < first_navigate.index, "Silent was set only after the first Navigate")
    expect_no_vtable_calls(log)
    holds(lambda: s.fake_browser.read().navigations() == expected, "no navigation after the command line's", seconds=1)


def handler_on_every_document(s):
    _, hwnd = start(s, "ui handler", last_url="about:blank")
    # One more navigation after start-up, asked for by another process.
    later = "http://127.0.0.1:9/opened-by-message"
    answer = s.probe("atom", hwnd, WM_OPENURL, later)
    expect(answer["ok"] and answer["result"] == 1, f"message 6702: {answer}")
    log = s.fake_browser.wait("the requested navigation to complete", completed(later))
    done = log.all("browser", "navigation", result="complete")
    expect(len(done) >= 2, f"navigations completed: {[e.get('url') for e in done]}")
    for nav in done:
        url = nav.get("url")
        previous = log.find("browser", "navigation", url=url, result="started")
        for frame in ("browser", "subframe"):
            made = log.find(frame, "document", after=previous.index, before=nav.index)
            expect(made, f"no {frame} document made for {url}")
            doc = made.get("doc")
            answered = log.find("events", "event", name="NavigateComplete2", target=frame, after=made.index)
            expect(answered and answered.get("hr") == S_OK, f"NavigateComplete2 for the {frame} of {url}: {answered}")
            fired = log.all("events", "fire", name="NavigateComplete2", after=made.index, before=answered.index)[-1]
            installed = log.all(doc, "ICustomDoc::SetUIHandler", after=fired.index, before=answered.index)
            expect(len(installed) == 1 and installed[0].get("handler") != "null",
                   f"the handler set once on {doc} ({frame} of {url}) while handling NavigateComplete2: {installed}")
            check_handler(log, doc, frame, installed[0].index)
    expect_no_vtable_calls(log)


def check_handler(log, doc, frame, after):
    where = f"{doc} ({frame})"
    info = log.find(doc, ">IDocHostUIHandler::GetHostInfo", after=after)
    expect(info, f"GetHostInfo was not tried on {where}")
    expect_equal(info.get("hr"), S_OK, f"GetHostInfo's result on {where}")
    expect_equal(int(info.get("before"), 16), BROWSER_FLAGS, "the flags the stand-in passed")
    expect_equal(int(info.get("after"), 16), BROWSER_FLAGS | HOST_FLAGS, f"dwFlags after GetHostInfo on {where}")
    expect_equal(info.get("others"), "kept", f"the other DOCHOSTUIINFO fields on {where}")
    menu = log.find(doc, ">IDocHostUIHandler::ShowContextMenu", after=after)
    expect(menu and menu.get("hr") == S_OK, f"ShowContextMenu on {where}: {menu}")
    accel = log.find(doc, ">IDocHostUIHandler::TranslateAccelerator", after=after)
    expect(accel and accel.get("hr") == E_NOTIMPL, f"the handler's TranslateAccelerator on {where}: {accel}")
    for method in ("GetExternal", "GetOptionKeyPath", "GetDropTarget", "TranslateUrl", "FilterDataObject"):
        e = log.find(doc, ">IDocHostUIHandler::" + method, after=after)
        expect(e and e.get("hr") == E_NOTIMPL and e.get("out") == "untouched",
               f"{method} on {where}: E_NOTIMPL with its out-parameter left alone, got {e}")
    unknown = log.find(doc, ">IDocHostUIHandler::QueryInterface", iid="IUnknown", after=after)
    expect(unknown and unknown.get("hr") == S_OK and unknown.get("same") == "1",
           f"IUnknown is the handler interface itself on {where}: {unknown}")
    dispatch = log.find(doc, ">IDocHostUIHandler::QueryInterface", iid="IDispatch", after=after)
    expect(dispatch and dispatch.get("hr") == S_OK and dispatch.get("same") == "0" and
           dispatch.get("events-hr") == S_OK and dispatch.get("events-same") == "1",
           f"IDispatch is the events interface, not the handler, on {where}: {dispatch}")
    own = log.find(doc, ">IDocHostUIHandler::QueryInterface", iid="IDocHostUIHandler", after=after)
    expect(own and own.get("hr") == S_OK and own.get("same") == "1",
           f"the handler answers its own interface's identifier on {where}: {own}")
    other = log.find(doc, ">IDocHostUIHandler::QueryInterface", iid="IOleCommandTarget", after=after)
    expect(other and other.get("hr") == E_NOINTERFACE and other.get("out") == "null",
           f"another interface is refused with a null pointer on {where}: {other}")


def malformed_events(s):
    start(s, "malformed events", last_url="about:blank")
    log = s.fake_browser.read()
    one_arg = log.find("events", "event", name="NavigateComplete2", args=1)
    not_dispatch = log.find("events", "event", name="NavigateComplete2", pdisp="not-dispatch")
    for what, e in (("with one argument", one_arg), ("whose browser is not a dispatch pointer", not_dispatch)):
        expect(e, f"the stand-in fired no NavigateComplete2 {what}")
        expect_equal(e.get("hr"), E_INVALIDARG, f"the sink's answer to a NavigateComplete2 {what}")
        fired = log.all("events", "fire", name="NavigateComplete2", before=e.index)[-1]
        # The stand-in leaves the browser in the slot past cArgs: reading it would install a handler.
        installed = [x for x in log.all(call="ICustomDoc::SetUIHandler", after=fired.index, before=e.index)]
        expect(not installed, f"a NavigateComplete2 {what} installed a handler: {installed}")
    for e in log.all("events", "event"):
        if e.get("args") == "1" or e.get("pdisp") == "not-dispatch":
            continue
        expect_equal(e.get("hr"), S_OK, f"the sink's answer to {e.get('name')} ({e.get('target')})")


def page_has_focus(log):
    """Whether the page's last focus message gave it the focus."""
    changes = [e for e in log.all("page") if e.call in ("WM_SETFOCUS", "WM_KILLFOCUS")]
    return bool(changes) and changes[-1].call == "WM_SETFOCUS"


def focus_page(s):
    """Clicks into the stand-in's page and waits until the page has the focus."""
    fake = s.fake_browser
    windows = fake.read().find("browser", "windows")
    expect(windows, "the stand-in made no window")
    page = int(windows.get("page"))
    page_state = s.state(page)
    expect(page_state["exists"] and page_state["visible"], f"the page window: {page_state}")
    l, t, r, b = page_state["rect"]
    mark = len(fake.read()) - 1
    s.click((l + r) // 2, (t + b) // 2)
    fake.wait("the click to reach the page", lambda log: log.find("page", "WM_LBUTTONDOWN", after=mark))
    fake.wait("the page to have the focus", page_has_focus)


def settled(s, hwnd):
    """Returns once the program's window thread has answered a message sent now: what it was
    doing with input it had already taken (a key's whole handling) is over by then."""
    expect(s.probe("send", hwnd, WM_NULL, 0, 0)["ok"], "the program did not answer a message")


def keys_in_page(s):
    proc, hwnd = start(s, "keys", last_url="about:blank")
    fake = s.fake_browser
    focus_page(s)
    for key, vk in VK.items():
        mark = len(fake.read()) - 1
        s.key(hwnd, key)
        log = fake.wait(f"{key} to reach the page",
                        lambda log: log.find("page", "WM_KEYDOWN", vk=hex(vk), after=mark) and log)
        arrived = log.find("page", "WM_KEYDOWN", vk=hex(vk), after=mark)
        accel = log.find("browser", "IOleInPlaceActiveObject::TranslateAccelerator", msg="WM_KEYDOWN", vk=hex(vk),
                         after=mark, before=arrived.index)
        expect(accel, f"{key} reached the page without going through TranslateAccelerator first")
        expect_equal(accel.get("target"), "page", f"the window {key} was aimed at")
        if key.startswith("ctrl+"):
            expect(accel.get("ctrl") == "1" and arrived.get("ctrl") == "1",
                   f"Ctrl held with {key}: {accel}, {arrived}")
        if key == "Tab":
            # The page keeps the focus: the dialog must not move it on to its next control as well.
            settled(s, hwnd)
            log = fake.read()
            lost = log.find("page", "WM_KILLFOCUS", after=mark)
            expect(lost is None and page_has_focus(log), f"the focus left the page after Tab: {lost}")
        if key in ("Return", "Escape"):
            holds(lambda: s.state(hwnd)["visible"] and proc.alive(), f"the window shown after {key} in the page",
                  seconds=1)
            again = fake.read().all("page", "WM_KEYDOWN", vk=hex(vk), after=mark)
            expect_equal(len(again), 1, f"the page's WM_KEYDOWN for one {key}")
    expect(s.state(hwnd)["visible"], "the window was hidden by keys typed into the page")


def accelerator_taken_by_the_page(s):
    accepted, vk = "ctrl+a", VK["ctrl+a"]
    _, hwnd = start(s, "key taken", last_url="about:blank", env={ACCEPT_KEY_VARIABLE: hex(vk)})
    fake = s.fake_browser
    expect(fake.read().find("browser", "created", accept=hex(vk)), f"the stand-in was not told to take {accepted}")
    focus_page(s)
    mark = len(fake.read()) - 1
    s.key(hwnd, accepted)
    taken = fake.wait(f"TranslateAccelerator to take {accepted}",
                      lambda log: log.find("browser", "IOleInPlaceActiveObject::TranslateAccelerator",
                                           msg="WM_KEYDOWN", vk=hex(vk), after=mark))
    expect_equal(taken.get("hr"), S_OK, f"the stand-in's answer for {accepted}")
    # A key typed next reaches the page only after the program is done with the taken one.
    after = VK["ctrl+v"]
    s.key(hwnd, "ctrl+v")
    log = fake.wait("the next key to reach the page",
                    lambda log: log.find("page", "WM_KEYDOWN", vk=hex(after), after=taken.index) and log)
    again = log.all("page", "WM_KEYDOWN", vk=hex(vk), after=mark)
    expect(not again, f"the page got {accepted} although TranslateAccelerator took it: {again}")
    chars = log.all("page", "WM_CHAR", code=hex(vk - 0x40), after=mark)
    expect(not chars, f"a character was made from the taken {accepted}: {chars}")


def setup_order(s):
    start(s, "set-up", last_url="about:blank")
    log = s.fake_browser.read()
    init = log.all("browser", "IPersistStreamInit::InitNew")
    expect(len(init) == 1 and init[0].get("hr") == S_OK, f"InitNew once, accepted: {init}")
    loaded = log.all("browser", "IPersistStreamInit::Load")
    expect(not loaded, f"state loaded into the control besides InitNew: {loaded}")
    verb = log.find("browser", "IOleObject::DoVerb")
    expect(verb and init[0].index < verb.index, f"InitNew came after the control was activated: {verb}")
    ambient = log.find("browser", ">IDispatch::Invoke", ambient="USERMODE")
    expect(ambient, "the stand-in never asked the site for the user-mode property")
    expect(ambient.get("hr") == S_OK and ambient.get("vt") == "0xb" and ambient.get("value") == "-1",
           f"the user-mode property is VT_BOOL true: {ambient}")
    advise = log.find("events", "IConnectionPoint::Advise")
    silent = log.find("browser", "IDispatch::Invoke", dispid=551)
    expect(advise and advise.get("hr") == S_OK, f"the events were not connected: {advise}")
    expect(silent, "the Silent property was never set")
    expect(advise.index < silent.index, f"Silent ({silent.index}) was set before the events were connected "
                                         f"({advise.index})")


def keys_leaving_the_window(s):
    """The control's own keys that would open a browser window or an open-location dialog outside
    the program (Ctrl+N, Ctrl+O, Ctrl+L) are taken by the program's UI handler; the page's other
    keys go on to the page."""
    _, hwnd = start(s, "keys leaving", last_url="about:blank")
    fake = s.fake_browser
    focus_page(s)
    rows = [("ctrl+n", 0x4E, True), ("ctrl+o", 0x4F, True), ("ctrl+l", 0x4C, True),
            ("ctrl+f", 0x46, False), ("F5", 0x74, False), ("n", 0x4E, False)]
    for key, vk, taken in rows:
        mark = len(fake.read()) - 1
        s.key(hwnd, key)
        log = fake.wait(f"{key} to reach the control",
                        lambda log: log.find("browser", "IOleInPlaceActiveObject::TranslateAccelerator",
                                             msg="WM_KEYDOWN", vk=hex(vk), after=mark) and log)
        asked = log.find("browser", ">IDocHostUIHandler::TranslateAccelerator", msg="WM_KEYDOWN", vk=hex(vk),
                         after=mark)
        expect(asked, f"{key}: the UI handler was not asked")
        expect_equal(asked.get("hr"), S_OK if taken else E_NOTIMPL, f"the UI handler's answer for {key}")
        settled(s, hwnd)
        reached = fake.read().all("page", "WM_KEYDOWN", vk=hex(vk), after=mark)
        expect_equal(len(reached), 0 if taken else 1, f"the page's WM_KEYDOWN for {key}")
    expect(s.state(hwnd)["visible"], "the window went away")
    others = [w for w in s.windows() if w["pid"] == s.state(hwnd)["pid"] and w["hwnd"] != hwnd and w["visible"]]
    expect(not others, f"a window of the program's own appeared: {others}")


def focus_on_activation(s):
    _, hwnd = start(s, "focus", last_url="about:blank")
    fake = s.fake_browser
    s.decoy()
    mark = len(fake.read()) - 1
    s.probe("activate", hwnd)
    wait_for(lambda: s.foreground() == hwnd, "the main window to be the foreground window again", timeout=5)
    log = fake.wait("the page to get the focus after the main window was activated",
                    lambda log: log.find("page", "WM_SETFOCUS", after=mark) and log)
    lost = log.find("page", "WM_KILLFOCUS", after=log.find("page", "WM_SETFOCUS", after=mark).index)
    expect(lost is None, f"the page lost the focus again right away: {lost}")


def teardown_on_quit(s):
    proc, hwnd = start(s, "quit", last_url="about:blank")
    fake = s.fake_browser
    s.command(hwnd, ID_TRAY_CLOSE)
    expect(proc.wait_exit(20), "the process did not end after the close command")
    log = fake.wait("the stand-in's unload at the end of the process",
                    lambda log: log.find("module", "summary", when="detach") and log)
    advised = log.all("events", "IConnectionPoint::Advise")
    expect(len(advised) == 1 and advised[0].get("hr") == S_OK, f"one event connection: {advised}")
    cookie = advised[0].get("cookie")
    steps = [
        ("InPlaceDeactivate", log.find("browser", "IOleInPlaceObject::InPlaceDeactivate")),
        ("Close", log.find("browser", "IOleObject::Close")),
        ("Unadvise", log.find("events", "IConnectionPoint::Unadvise", cookie=cookie, hr=S_OK)),
        ("final Release", log.find("browser", "Release", refs=0)),
    ]
    missing = [name for name, e in steps if e is None]
    expect(not missing, f"tear-down steps missing: {missing}")
    order = [name for name, e in sorted(steps, key=lambda step: step[1].index)]
    expect_equal(order, [name for name, _ in steps], "the tear-down order")
    expect_equal(log.find("browser", "IOleObject::Close").get("inplace"), "0",
                 "the control still in place when closed")
    unknown = log.all("events", "IConnectionPoint::Unadvise", hr="0x80040200")
    expect(not unknown, f"Unadvise with a cookie never given: {unknown}")
    for when in ("browser-released", "detach"):
        summary = log.find("module", "summary", when=when)
        left = [e.line for e in log.all("module", "outstanding", when=when) + log.all("module", "held", when=when)]
        expect(summary and summary.get("objects") == "0" and summary.get("held") == "0",
               f"references left when the {when.replace('-', ' ')}: {summary}; {left}")
    expect_no_vtable_calls(log)


# Sent to the stand-in's page window with a global atom naming an event for it to fire as a page
# would make the control fire it (tests/e2e/README.md).
WM_FAKE_REQUEST = 0x8002
IDCANCEL = 2
EMULATION_KEY = "HKCU\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION"
# The system's own command for web addresses, which the program's "open in the default browser"
# goes through; the cases put a recorder in its place.
URL_COMMAND_KEYS = ["HKLM\\Software\\Classes\\" + scheme + "\\shell\\open\\command" for scheme in ("http", "https")]


def reg(s, *args):
    return subprocess.run(["timeout", "60", WINE64, "reg", *args], env=s.env, capture_output=True, text=True,
                          timeout=70)


def page_window(s, hwnd):
    """The stand-in's page window, somewhere below the main window."""
    level = [hwnd]
    for _ in range(5):
        children = [c for h in level for c in s.state(h).get("children", [])]
        for c in children:
            if c["class"] == "Internet Explorer_Server":
                return c["hwnd"]
        level = [c["hwnd"] for c in children]
    raise CaseFailure("the stand-in's page window was not found")


def request(s, page, text):
    """Has the stand-in fire what text names, from its page window, and waits for its answer."""
    answer = s.probe("atom", page, WM_FAKE_REQUEST, text)
    s.probe("deleteatom", text)
    expect(answer["ok"] and answer["result"] == 1, f"the stand-in did not take {text!r}: {answer}")


class DefaultBrowserRecorder:
    """The probe in place of the user's default browser: each web address the system is asked to
    open lands as one line in a file. The prefix's own commands are put back by restore()."""

    def __init__(self, s):
        self.s = s
        folder = s.fake_browser.folder
        shutil.copy2(s.probe_exe, os.path.join(folder, "recorder.exe"))
        self.unix = os.path.join(folder, "opened-by-default-browser.txt")
        if os.path.exists(self.unix):
            os.remove(self.unix)
        self.saved = {}
        for key in URL_COMMAND_KEYS:
            lines = [l for l in reg(s, "query", key, "/ve").stdout.splitlines() if "REG_" in l]
            self.saved[key] = lines[0].split("REG_", 1)[1].split(None, 1)[1].strip() if lines else None
            command = '"C:\\fakebrowser\\recorder.exe" record C:\\fakebrowser\\opened-by-default-browser.txt "%1"'
            result = reg(s, "add", key, "/ve", "/d", command, "/f")
            expect(result.returncode == 0, f"setting {key} failed: {result.stderr.strip()}")

    def opened(self):
        try:
            with open(self.unix, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def restore(self):
        for key, value in self.saved.items():
            if value is None:
                reg(self.s, "delete", key, "/f")
            else:
                reg(self.s, "add", key, "/ve", "/d", value, "/f")


def holds_quietly(fn, seconds):
    try:
        holds(fn, "", seconds=seconds)
        return True
    except CaseFailure:
        return False


def site_host(url):
    return urllib.parse.urlsplit(url).hostname


def new_windows(s):
    """Every request for a new window is cancelled: the service's own site opens in the main window
    (as a request by message would), another web page in the default browser, a pop-up (not
    started by the user) and any other scheme nowhere."""
    own = site_host(first_button_url(s))  # tv.tavoro.example in the default skin
    expect(own and own.count(".") >= 2, f"the default skin's first page has no site to test with: {own!r}")
    parent = own.split(".", 1)[1]
    user, popup = 0x2, 0x0
    rows = [
        # (flags, URL, where it must open)
        (user, f"https://www.{parent}/show/7", "window"),
        (user | 0x4, f"http://{own.upper()}/list?x=1", "window"),
        (popup, f"https://{own}/popup", "nowhere"),
        (user, "https://other.example.net/page", "browser"),
        (user, "http://127.0.0.1:9/by-address", "browser"),
        (popup, "https://other.example.net/popup", "nowhere"),
        (user, f"ftp://{own}/file", "nowhere"),
        (user, "javascript:alert(document.cookie)", "nowhere"),
    ]
    recorder = DefaultBrowserRecorder(s)
    try:
        _, hwnd = start(s, "new windows", last_url="about:blank")
        fake = s.fake_browser
        page = page_window(s, hwnd)
        navigations_before = len(fake.read().navigations())
        for flags, url, _ in rows:
            mark = len(fake.read()) - 1
            request(s, page, f"NewWindow3 {flags:#x} {url}")
            log = fake.wait(f"the answer to NewWindow3 for {url}",
                            lambda log: log.find("browser", "newwindow", after=mark) and log)
            answer = log.find("browser", "answer", name="NewWindow3", after=mark)
            expect(answer and answer.get("cancel") == "-1", f"the control's own window for {url} was not cancelled: "
                                                              f"{answer}")
        in_window = [url for _, url, where in rows if where == "window"]
        in_browser = [url for _, url, where in rows if where == "browser"]
        fake.wait("the service's pages to be opened in the window",
                  lambda log: len(log.navigations()) >= navigations_before + len(in_window) and log)
        wait_for(lambda: len(recorder.opened()) >= len(in_browser), "the other pages to reach the default browser")
        # Nothing else comes afterwards.
        holds(lambda: len(fake.read().navigations()) == navigations_before + len(in_window)
              and len(recorder.opened()) == len(in_browser), "nothing more opened", seconds=1.5)
        expect_equal(fake.read().navigations()[navigations_before:], in_window, "the pages opened in the window")
        # Each goes to its own process, which may write before the one started earlier.
        expect_equal(sorted(recorder.opened()), sorted(in_browser), "the pages given to the default browser")
        # NewWindow2, from a control that says nothing of the page: cancelled, nothing opens.
        mark = len(fake.read()) - 1
        request(s, page, "NewWindow2")
        answer = fake.read().find("browser", "answer", name="NewWindow2", after=mark)
        expect(answer and answer.get("cancel") == "-1", f"NewWindow2 was not cancelled: {answer}")
        holds(lambda: len(fake.read().navigations()) == navigations_before + len(in_window)
              and len(recorder.opened()) == len(in_browser), "nothing opened for NewWindow2", seconds=1)
    finally:
        recorder.restore()


def page_closing_itself(s):
    """A page's window.close() is cancelled: the page area keeps working."""
    _, hwnd = start(s, "window closing", last_url="about:blank")
    fake = s.fake_browser
    mark = len(fake.read()) - 1
    request(s, page_window(s, hwnd), "WindowClosing")
    log = fake.read()
    expect_equal(log.find("browser", "closing", after=mark).get("result"), "cancelled", "the page's own close")
    later = "http://127.0.0.1:9/after-window-close"
    expect(s.probe("atom", hwnd, WM_OPENURL, later)["ok"], "message 6702 after the page closed itself")
    fake.wait("a page to load after the page asked to close", completed(later))
    expect(s.state(hwnd)["visible"], "the window went with the page")


def page_that_cannot_load(s):
    """A top frame's failure shows the program's own page (res:, from the program) instead of
    the control's; its retry link and the window's next show open the failed page again, once;
    a sub-frame's failure is left to the control."""
    _, hwnd = start(s, "navigate error", last_url="about:blank")
    fake = s.fake_browser
    page = page_window(s, hwnd)
    failed = "http://127.0.0.1:9/not-up-yet"

    def fail(url, frame=""):
        mark = len(fake.read()) - 1
        request(s, page, f"NavigateError 0x800c0005 {url}{frame}")
        return fake.read().find("browser", "navigateerror", after=mark), mark

    result, mark = fail(failed)
    expect_equal(result.get("result"), "cancelled", "the control's own error page")
    log = fake.wait("the program's own page", lambda log: log.find("browser", "navigation", after=mark,
                                                                    result="complete") and log)
    own_page = log.navigations()[-1]
    expect(own_page.lower().startswith("res://") and own_page.lower().endswith("\\tavoro.exe/error.htm"),
           f"the page shown for the failure: {own_page!r}")
    # A sub-frame's failure: the control's business.
    result, mark = fail("http://127.0.0.1:9/frame", " subframe")
    expect_equal(result.get("result"), "control-error-page", "a sub-frame's failure")
    holds(lambda: len(fake.read().navigations()) == len(log.navigations()), "nothing opened for a sub-frame",
          seconds=1)
    # The user follows the retry link beside the page: the link itself goes nowhere, the failed
    # page is asked for again.
    retry = own_page[:own_page.rfind("/") + 1] + "retry.htm"
    mark = len(fake.read()) - 1
    request(s, page, f"Follow {retry}")
    log = fake.wait("the failed page asked for again", completed(failed))
    expect_equal(log.find("browser", "navigation", url=retry, after=mark).get("result"), "cancelled",
                 "the retry link's own navigation")
    # It fails again; the window is hidden and opened from the tray: one retry, not two.
    fail(failed)
    fake.wait("the program's own page again", lambda log: log.navigations()[-1] == own_page and log)
    for round in range(2):
        s.post(hwnd, WM_COMMAND, IDCANCEL)
        wait_for(lambda: not s.state(hwnd)["visible"], "the window to hide")
        count = len(fake.read().navigations())
        s.command(hwnd, ID_TRAY_OPEN)
        wait_for(lambda: s.state(hwnd)["visible"], "the window to show")
        if round == 0:
            log = fake.wait("the retry on show", lambda log: len(log.navigations()) > count and log)
            expect_equal(log.navigations()[count:], [failed], "the retry when the window was shown")
        else:
            holds(lambda: len(fake.read().navigations()) == count, "no second retry", seconds=1.5)


def document_mode_before_the_control(s):
    """The control, when the program creates it, already finds the document mode for the
    program's executable name."""
    reg(s, "delete", EMULATION_KEY, "/v", "Tavoro.exe", "/f")
    start(s, "document mode")
    created = s.fake_browser.read().find("browser", "created")
    expect_equal(created.get("emulation"), "11001", "the document mode the control found at its creation")


def control_missing(s):
    """Without the control (its DLL gone), the user is told once, naming the cause and the result,
    and the program runs on: tray close ends it."""
    fake = s.fake_browser  # registered; its server entry is pointed at a file that is not there
    result = reg(s, "add", "HKLM\\Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32",
                 "/ve", "/d", "C:\\fakebrowser\\missing.dll", "/f")
    expect(result.returncode == 0, f"pointing the control at a missing file failed: {result.stderr}")
    try:
        app = s.new_app("no control")
        proc = s.start(app)
        hwnd = s.started(app)
        pid = s.state(hwnd)["pid"]

        def boxes():
            return [w for w in s.windows() if w["pid"] == pid and w["hwnd"] != hwnd and w["class"] == "#32770"
                    and w["visible"]]
        found = wait_for(lambda: boxes(), "the message about the missing control")
        seen = {}

        def one_box():
            seen["boxes"] = boxes()
            return len(seen["boxes"]) == 1
        if not holds_quietly(one_box, 1.0):
            raise CaseFailure(f"not one message box: {seen['boxes']}")
        box = found[0]
        texts = " ".join(c.get("text", "") for c in s.state(box["hwnd"])["children"])
        # The cause in words (which words depends on the result the system gives: Wine answers a
        # missing DLL with E_ACCESSDENIED) and the result itself.
        expect("\u6d4f\u89c8\u5668\u63a7\u4ef6" in texts and re.search(r"0x8[0-9A-F]{7}", texts),
               f"the message names no cause or result: {texts!r}")
        expect_equal(box["text"], "Tavoro", "the message's title")
        s.post(box["hwnd"], WM_COMMAND, 1)  # OK
        wait_for(lambda: not boxes(), "the message to go")
        holds(lambda: not boxes(), "no second message", seconds=1)
        s.command(hwnd, ID_TRAY_CLOSE)
        expect(proc.wait_exit(20), "the tray's close command did not end the program")
    finally:
        fake.install()


CASES = [
    ("start-up sets Silent, then opens about:blank, the first tab's page and the command line's URL",
     startup_order),
    ("every completed navigation installs the UI handler on the top and the sub-frame documents",
     handler_on_every_document),
    ("a malformed NavigateComplete2 is refused with E_INVALIDARG and installs nothing", malformed_events),
    ("the control is started with InitNew, asks for user mode (true), and is connected before Silent is set",
     setup_order),
    ("Enter, Esc, Tab, Ctrl+C, Ctrl+V and Ctrl+A typed into the page reach TranslateAccelerator, then the page; "
     "Tab leaves the focus in the page", keys_in_page),
    ("a key the control's TranslateAccelerator takes does not reach the page again", accelerator_taken_by_the_page),
    ("Ctrl+N, Ctrl+O and Ctrl+L are taken by the UI handler; Ctrl+F, F5 and N reach the page",
     keys_leaving_the_window),
    ("activating the main window puts the focus into the page", focus_on_activation),
    ("quitting deactivates, closes, unadvises and releases the control, leaving no reference", teardown_on_quit),
    ("new windows: the service's site in the window, other pages in the default browser, pop-ups and other "
     "schemes nowhere; NewWindow2 cancelled", new_windows),
    ("a page closing itself is cancelled and the page area works on", page_closing_itself),
    ("a page that cannot load: the program's own page, its retry link, one retry on show; sub-frames left alone",
     page_that_cannot_load),
    ("the control finds the document mode already set when it is created", document_mode_before_the_control),
    ("without the control the user is told once and the program runs on", control_missing),
]

if __name__ == "__main__":
    sys.exit(run("browser_document", __doc__, CASES))
