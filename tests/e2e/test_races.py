#!/usr/bin/env python3
"""Starts at the same moment: twenty copies of Tavoro.exe let go together end with one running
instance, one marked window and one notification icon, and every other copy ends within ten
seconds; the same when an instance already runs."""

import fcntl
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import WINE64, CaseFailure, Proc, expect, expect_equal, holds, run, wait_for

STARTS = 20
OTHERS_END_WITHIN = 10  # seconds from the moment they are let go


def start_together(s, app, count):
    """Starts count copies that each wait for a lock held here, then lets them all go at once;
    returns their processes and the moment they went."""
    gate = os.path.join(s.root, f"gate-{time.monotonic_ns()}")
    with open(gate, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        procs = []
        for _ in range(count):
            popen = subprocess.Popen(
                ["timeout", "-k", "5", str(s.budget), "sh", "-c", 'flock -s "$1" true; exec "$2" "$3"', "gate", gate,
                 WINE64, app.exe_win],
                cwd=app.unix, env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            proc = Proc(popen, f"{app.exe_name} (simultaneous)")
            s.procs.append(proc)
            procs.append(proc)
        # Time for every copy to reach the lock; one that comes later still starts, just later.
        time.sleep(1.0)
        fcntl.flock(lock, fcntl.LOCK_UN)
        went = time.monotonic()
    return procs, went


def expect_others_end(procs, went, keep):
    """All but keep processes end within the limit, counted from when they went."""
    def ended():
        alive = [p for p in procs if p.alive()]
        return len(alive) <= keep
    try:
        wait_for(ended, "the other starts to end", timeout=max(0.1, went + OTHERS_END_WITHIN - time.monotonic()),
                 interval=0.1)
    except CaseFailure:
        alive = sum(p.alive() for p in procs)
        raise CaseFailure(f"{alive} of {len(procs)} starts still run {OTHERS_END_WITHIN} s after they went "
                          f"(expected {keep})") from None


def expect_one_instance(s, app, hwnd):
    expect_equal(s.marked(app.instance_name), [hwnd], "windows carrying the instance property")
    s.tray_icon(timeout=10)
    # Nothing comes late: still one window and one icon a while later.
    holds(lambda: s.marked(app.instance_name) == [hwnd], "one marked window", seconds=2)
    expect_equal(len(s.tray_icons()), 1, "icons in the notification area")


def twenty_at_once(s):
    app = s.new_app("twenty")
    procs, went = start_together(s, app, STARTS)
    expect_others_end(procs, went, keep=1)
    survivors = [p for p in procs if p.alive()]
    expect_equal(len(survivors), 1, "starts still running")
    hwnd = s.started(app)
    expect_one_instance(s, app, hwnd)
    expect(survivors[0].alive(), "the one instance ended")


def twenty_at_once_while_one_runs(s):
    app = s.new_app("twenty after one")
    first = s.start(app)
    hwnd = s.started(app)
    s.tray_icon()
    procs, went = start_together(s, app, STARTS)
    expect_others_end(procs, went, keep=0)
    expect(first.alive(), "the running instance ended")
    expect_one_instance(s, app, hwnd)


CASES = [
    ("twenty starts at once leave one instance", twenty_at_once),
    ("twenty starts at once while one runs leave it alone", twenty_at_once_while_one_runs),
]

if __name__ == "__main__":
    sys.exit(run("races", __doc__, CASES))
