#!/usr/bin/env python3
"""The browser's documents, events and keys, seen from the control's side: the real program runs
against fakebrowser.dll, registered for the WebBrowser control's CLSID in this script's prefix
only. The stand-in loads documents (Wine's control cannot here), fires the events a browser
fires, tries out the UI handler it is given and logs every call, which the cases read."""

import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import (ID_TRAY_CLOSE, WM_OPENURL, CaseFailure, expect, expect_equal, holds, run,
                        wait_for)

# What the stand-in's documents put in DOCHOSTUIINFO.dwFlags before the handler sees it, and
# what the program must add: no 3-D border (0x4) and no scroll bars (0x8).
BROWSER_FLAGS = 0x40003
HOST_FLAGS = 0xC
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
    ("activating the main window puts the focus into the page", focus_on_activation),
    ("quitting deactivates, closes, unadvises and releases the control, leaving no reference", teardown_on_quit),
]

if __name__ == "__main__":
    sys.exit(run("browser_document", __doc__, CASES))
