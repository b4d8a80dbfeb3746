#!/usr/bin/env python3
"""openurl.exe hands a URL to the running program: exit 0 when delivered (the program's browser
then fetches the page from the loopback server), 1 when no instance runs, 2 for a URL longer than
a global atom holds (refused, never cut), 3 for wrong usage, 5 when an atom already names the
URL in other letter case (atom names ignore case, so the program would get that spelling), 6 for
a URL that is not an http or https address (the program opens no other); its
atom is gone afterwards, and --name finds a copy running under another file name."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import WINE64, WM_OPENURL, CaseFailure, expect, expect_equal, holds, run, wait_for


def openurl(s, *args):
    """Runs openurl.exe (beside Tavoro.exe) with these arguments; returns the finished process."""
    exe = os.path.join(os.path.dirname(s.exe), "openurl.exe")
    if not os.path.exists(exe):
        raise CaseFailure(f"missing {exe}")
    try:
        return subprocess.run(["timeout", "-k", "5", "60", WINE64, exe, *args], env=s.env, capture_output=True,
                              text=True, errors="replace", timeout=70)
    except subprocess.TimeoutExpired:
        raise CaseFailure(f"openurl {' '.join(args)} did not end") from None


def atom_exists(s, text):
    exe = os.path.join(os.path.abspath(s.options.probe_dir), "atomcheck.exe")
    result = subprocess.run(["timeout", "-k", "5", "60", WINE64, exe, text], env=s.env, capture_output=True,
                            text=True, timeout=70)
    expect(result.returncode in (0, 1), f"atomcheck failed: {result.returncode} {result.stderr.strip()}")
    return result.returncode == 0


def expect_exit(result, code, what):
    expect(result.returncode == code,
           f"{what}: exit {result.returncode}, expected {code}; stderr {result.stderr.strip()!r}")


def url_of_length(s, tag, length):
    base = s.http.url(f"/{tag}-")
    expect(len(base) < length, "the server's address leaves no room for the path")
    return base + "x" * (length - len(base))


def start_shown(s, label, **kwargs):
    app = s.new_app(label, **kwargs)
    proc = s.start(app)
    return app, proc, s.started(app)


def delivered(s):
    _, proc, hwnd = start_shown(s, "delivered")
    url = s.http.url("/sent-by-openurl")
    result = openurl(s, url)
    expect_exit(result, 0, "openurl with a running instance")
    expect_equal(result.stderr, "", "openurl's messages on success")
    wait_for(lambda: s.http.seen("/sent-by-openurl"), "the program to fetch the URL openurl sent")
    expect(not atom_exists(s, url), "openurl left its global atom behind")
    # Control: an atom nobody deletes is seen by the same check.
    left = s.http.url("/atom-left-by-the-probe")
    expect(s.probe("atom", hwnd, WM_OPENURL, left)["ok"], "the probe's own request was not delivered")
    expect(atom_exists(s, left), "the atom check does not see an atom that exists")
    expect(proc.alive() and s.state(hwnd)["visible"], "the program after the requests")


def blanks_trimmed(s):
    start_shown(s, "blanks")
    url = s.http.url("/with-blanks-around")
    result = openurl(s, f"  {url}\t ")
    expect_exit(result, 0, "openurl with blanks around the URL")
    wait_for(lambda: s.http.seen("/with-blanks-around"), "the program to fetch the trimmed URL")


def no_instance(s):
    url = s.http.url("/nobody-runs")
    result = openurl(s, url)
    expect_exit(result, 1, "openurl with no instance running")
    expect("no running instance" in result.stderr, f"the message for no instance: {result.stderr!r}")
    expect(not atom_exists(s, url), "openurl left an atom behind when nobody runs")


def too_long_refused(s):
    _, proc, _ = start_shown(s, "too long")
    longest = url_of_length(s, "longest", 255)
    too_long = url_of_length(s, "too-long", 256)
    result = openurl(s, too_long)
    expect_exit(result, 2, "openurl with a 256-character URL")
    expect("256 characters" in result.stderr and "255" in result.stderr and "Nothing was sent" in result.stderr,
           f"the refusal's message: {result.stderr!r}")
    expect(not atom_exists(s, too_long) and not atom_exists(s, too_long[:255]),
           "an atom was made for the refused URL")
    # The longest URL that fits goes through whole: the server sees its full path.
    result = openurl(s, longest)
    expect_exit(result, 0, "openurl with a 255-character URL")
    path = longest[len(s.http.url("")):]
    wait_for(lambda: s.http.seen(path), "the program to fetch the 255-character URL")
    expect(not any(p.startswith("/too-long-") for p in s.http.paths),
           "a page for the refused URL was fetched (cut to fit?)")
    expect(proc.alive(), "the program ended")


def other_letter_case_refused(s):
    _, proc, hwnd = start_shown(s, "other case")
    url = s.http.url("/letter-case/Mixed")
    other = s.http.url("/LETTER-CASE/mixed")
    # An atom of the other spelling, left by the probe (sent with a message nobody acts on).
    expect(s.probe("atom", hwnd, 0, other)["ok"], "the probe's atom for the other spelling")
    expect(atom_exists(s, other), "the atom check does not see the probe's atom")
    result = openurl(s, url)
    expect_exit(result, 5, "openurl while an atom names the URL in other letter case")
    expect("other letter case" in result.stderr and other in result.stderr and "Nothing was sent" in result.stderr,
           f"the refusal's message: {result.stderr!r}")
    # A request after the refusal: once it is fetched, anything openurl had sent would have been too.
    after = s.http.url("/after-the-case-refusal")
    expect(s.probe("atom", hwnd, WM_OPENURL, after)["ok"], "the probe's request after the refusal")
    wait_for(lambda: s.http.seen("/after-the-case-refusal"), "the program to fetch the request after the refusal")
    holds(lambda: not any(p.lower() == "/letter-case/mixed" for p in s.http.paths),
          "nothing fetched for the refused URL, in either spelling", seconds=1.5)
    # openurl let go of its own reference and of no other: the probe's is the last one.
    expect(atom_exists(s, other), "the other spelling's atom is gone: openurl deleted a reference not its own")
    expect(s.probe("deleteatom", other)["ok"], "deleting the probe's own reference")
    expect(not atom_exists(s, url), "an atom of the URL is left: openurl kept its reference")
    # With no atom in the way, the same URL goes through in its own spelling.
    result = openurl(s, url)
    expect_exit(result, 0, "openurl once no atom names the URL otherwise")
    wait_for(lambda: s.http.seen("/letter-case/Mixed"), "the program to fetch the URL in its own spelling")
    expect(proc.alive(), "the program ended")


def named_copy(s):
    _, _, hwnd = start_shown(s, "named", exe_name="Other Copy.exe")
    url = s.http.url("/for-the-named-copy")
    result = openurl(s, url)
    expect_exit(result, 1, "openurl without --name when only another name runs")
    result = openurl(s, "--name", "Other Copy", url)
    expect_exit(result, 0, "openurl --name 'Other Copy'")
    wait_for(lambda: s.http.seen("/for-the-named-copy"), "the named copy to fetch the URL")
    expect(s.state(hwnd)["visible"], "the named copy's window")


def hidden_stays_hidden(s):
    app = s.new_app("hidden")
    proc = s.start(app, "-h")
    hwnd = s.main_window(app.instance_name, title=s.default_skin.title, visible=False)
    result = openurl(s, s.http.url("/while-hidden"))
    expect_exit(result, 0, "openurl to a hidden window")
    wait_for(lambda: s.http.seen("/while-hidden"), "the hidden program to fetch the URL")
    holds(lambda: not s.state(hwnd)["visible"] and proc.alive(), "the window hidden after the request", seconds=1)


USAGE_TABLE = [
    ((), "no URL"),
    (("--name",), "--name without a name"),
    (("--name", "Tavoro"), "--name without a URL"),
    (("a", "b"), "two URLs"),
    (("--frobnicate",), "an unknown option"),
    (("",), "an empty URL"),
]


def wrong_usage(s):
    for args, what in USAGE_TABLE:
        result = openurl(s, *args)
        expect_exit(result, 3, f"openurl with {what}")
        expect("usage: openurl" in result.stderr, f"the usage text for {what}: {result.stderr!r}")
    result = openurl(s, "--help")
    expect_exit(result, 0, "openurl --help")
    expect("usage: openurl" in result.stdout, f"--help's text: {result.stdout!r}")


def not_a_web_page_refused(s):
    _, proc, _ = start_shown(s, "not a web page")
    script = "javascript:location.href='" + s.http.url("/run-by-script") + "'"
    for url in (script, "vbscript:msgbox(1)", "file:///C:/windows/win.ini", "about:blank", "\\\\server\\share\\x",
                "res://ieframe.dll/navcancl.htm", "ftp://127.0.0.1/x"):
        result = openurl(s, url)
        expect_exit(result, 6, f"openurl {url!r}")
        expect("not an http:// or https:// URL" in result.stderr and "Nothing was sent" in result.stderr,
               f"the refusal's message for {url!r}: {result.stderr!r}")
        expect(not atom_exists(s, url), f"an atom was made for {url!r}")
    # Scheme letters in any case are a web page; blanks around it are the program's to trim.
    result = openurl(s, "  " + s.http.url("/upper-case-scheme").replace("http://", "HTTP://") + " ")
    expect_exit(result, 0, "openurl with an upper-case scheme")
    wait_for(lambda: s.http.seen("/upper-case-scheme"), "the page with the upper-case scheme")
    expect(not s.http.seen("/run-by-script"), "the refused script ran")
    expect(proc.alive(), "the program ended")


CASES = [
    ("a running instance gets the URL: exit 0, the page fetched, no atom left", delivered),
    ("blanks around the URL are the program's to trim", blanks_trimmed),
    ("no instance: exit 1 with a message", no_instance),
    ("a 256-character URL is refused with exit 2; 255 characters go through whole", too_long_refused),
    ("an atom naming the URL in other letter case: exit 5, nothing sent, no reference kept",
     other_letter_case_refused),
    ("--name finds a copy running under another file name", named_copy),
    ("a hidden window opens the URL and stays hidden", hidden_stays_hidden),
    ("wrong usage: exit 3 with the usage text", wrong_usage),
    ("a URL that is not an http or https address: exit 6, nothing sent", not_a_web_page_refused),
]

if __name__ == "__main__":
    sys.exit(run("openurl", __doc__, CASES))
