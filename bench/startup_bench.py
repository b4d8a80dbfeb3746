#!/usr/bin/env python3
"""Start-up time and memory of Tavoro.exe against a bare host of the same WebBrowser control,
under Wine, in one run, interleaved; or, with --server-requests, the number of window-server
requests each program makes from its start to its first painted window.

Timing: each round starts both programs one after the other (the order alternates between
rounds, so neither always runs second), first on a quiet machine and then beside a load this
script starts and stops itself (--load busy processes, one on each CPU the session runs on), and
that at each DPI of --dpi in turn (HKCU\\Control Panel\\Desktop LogPixels, set before the
programs start). At a DPI other than 96 the bare host also runs a second time with its client
area at Tavoro's scaled size ("bare scaled"): the plain one, DPI-unaware, keeps its 96-DPI size
under Wine, so it would paint a quarter of the pixels at 192 DPI. For each start startprobe.exe measures, from inside Wine, the time from just
before CreateProcess to a visible main window with nothing left to paint, looking every --poll
milliseconds. After a quiet start, once the program has been idle for --settle seconds, its
private bytes (RssAnon + VmSwap of the Wine process, from /proc: Wine reports no private bytes
of its own) and its working set (VmRSS) are read.

The whole Wine session (its server, the desktop process, the probe and the programs) runs on
--cpus: by default the two CPUs that were idlest when the run began, so a start meets the same
two cores whatever else the machine runs, and the load shares exactly those cores with it.

Requests (--server-requests): the script starts the prefix's window server itself with a debug
level, so the server writes one line for every request of every process, named and with the
thread's id, and reads that trace as it comes. The probe looks up a global atom just before
CreateProcess and another when it has seen the painted window; between the two, the requests of
the started process's threads (its main thread and every thread it creates in itself) are
counted up to the last one that validates a window for painting (BeginPaint's request), so the
few milliseconds the probe takes to notice the paint do not count. Requests of processes the
program starts (Wine's control starts control.exe for its missing HTML engine) are counted
apart.

Both executables are stripped copies: debug sections cost private memory under Wine. Called by
scripts/bench with WINEPREFIX and DISPLAY set up."""

import argparse
import collections
import json
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

# The way the scripts start Wine (scripts/wine64 says why).
WINE64 = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "wine64")
WINESERVER = "/usr/lib/wine/wineserver"
WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
ID_TRAY_CLOSE = 32777
UPDATE_PAINT = 0x04
UPDATE_NOREGION = 0x40


def options():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tavoro", required=True, help="Tavoro.exe (a copy is stripped and used)")
    p.add_argument("--skin", required=True, help="the packed default skin, installed as Skins/main.skin")
    p.add_argument("--bare", required=True, help="BareHost.exe")
    p.add_argument("--probe", required=True, help="startprobe.exe")
    p.add_argument("--runs", type=int, default=15, help="counted rounds")
    p.add_argument("--warmup", type=int, default=2, help="rounds first run and not counted")
    p.add_argument("--settle", type=float, default=4.0,
                   help="seconds after a quiet start's paint before memory is read and the program ends")
    p.add_argument("--dpi", default="96", help="comma-separated DPIs, each measured in every round")
    p.add_argument("--load", type=int, default=2, help="busy processes beside the loaded starts (0: none)")
    p.add_argument("--cpus", default="2",
                   help="CPUs of the Wine session and the load: a number N (the N idlest now), "
                        "a comma-separated list, or 'all' (not pinned)")
    p.add_argument("--poll", type=int, default=4, help="milliseconds between the probe's looks")
    p.add_argument("--server-requests", action="store_true",
                   help="count window-server requests to the first paint instead of timing")
    p.add_argument("--top", type=int, default=30, help="request names listed in the breakdown")
    p.add_argument("--keep-trace", help="with --server-requests: also write every traced start here")
    p.add_argument("--relay", action="store_true",
                   help="with --server-requests: the programs run with Wine's relay trace in the same stream, "
                        "and each request is put down to the call of the program's own code it came from "
                        "(relaying costs requests itself: these counts are a little higher)")
    return p.parse_args()


class Probe:
    def __init__(self, path, env, stderr=subprocess.DEVNULL):
        self.proc = subprocess.Popen(["timeout", "-k", "5", "7200", WINE64, path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr, env=env, text=True)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            raise RuntimeError("startprobe.exe ended")
        result = json.loads(answer)
        if "error" in result:
            raise RuntimeError(f"{line}: {result['error']}")
        return result

    def close(self):
        try:
            self.proc.stdin.write("exit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def unix_pid(prefix, exe_win):
    """The Wine process of this prefix whose command line starts with the program's path."""
    marker = f"WINEPREFIX={prefix}".encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read().split(b"\0")[0].decode("utf-8", "replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if marker in env and cmdline.strip('"').lower() == exe_win.lower():
            return int(pid)
    return None


def memory(pid):
    """(private bytes, working set) of a Unix process, from /proc/PID/status."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                fields[key] = int(value.split()[0]) * 1024
    return fields.get("RssAnon", 0) + fields.get("VmSwap", 0), fields.get("VmRSS", 0)


def install(prefix, name, files):
    """Copies files (target name -> source, stripping programs) to C:\\bench\\<name>."""
    folder = os.path.join(prefix, "drive_c", "bench", name)
    shutil.rmtree(folder, ignore_errors=True)
    for target, source in files.items():
        path = os.path.join(folder, *target.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if target.endswith(".exe"):
            subprocess.run(["x86_64-w64-mingw32-strip", "-o", path, source], check=True)
        elif isinstance(source, bytes):
            with open(path, "wb") as f:
                f.write(source)
        else:
            shutil.copy(source, path)
    return "C:\\bench\\" + name


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def spread(values, fmt):
    lo, hi = quartiles(values)
    return (f"{fmt.format(statistics.median(values))} [{fmt.format(lo)}, {fmt.format(hi)}] "
            f"{fmt.format(min(values))}..{fmt.format(max(values))}")


def idlest_cpus(n):
    """The n CPUs with the most idle time over half a second."""
    def sample():
        idle = {}
        with open("/proc/stat") as f:
            for line in f:
                parts = line.split()
                if re.fullmatch(r"cpu\d+", parts[0]):
                    idle[int(parts[0][3:])] = int(parts[4]) + int(parts[5])
        return idle
    a = sample()
    time.sleep(0.5)
    b = sample()
    allowed = os.sched_getaffinity(0)
    ranked = sorted((cpu for cpu in b if cpu in allowed), key=lambda cpu: a.get(cpu, 0) - b[cpu])
    return sorted(ranked[:n])


def choose_cpus(choice):
    """--cpus as given: "all" (no pinning), a list of CPU numbers, or how many of the idlest."""
    if choice == "all":
        return None
    if "," in choice or not choice.isdigit() or int(choice) > os.cpu_count():
        return sorted(int(c) for c in choice.split(","))
    return idlest_cpus(int(choice))


class Load:
    """Busy processes, one pinned to each CPU given (unpinned when there are none)."""

    def __init__(self, count, cpus):
        self.count, self.cpus, self.procs = count, cpus, []

    def start(self):
        for i in range(self.count):
            p = subprocess.Popen(["sh", "-c", "while :; do :; done"])
            if self.cpus:
                os.sched_setaffinity(p.pid, {self.cpus[i % len(self.cpus)]})
            self.procs.append(p)

    def stop(self):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()
        self.procs = []


def wait_for_no_server(env):
    """The prefix's server, if one runs (say from the window benchmark), must go first: the
    session's server is to be started by this script's children, on their CPUs."""
    subprocess.run(["timeout", "60", WINESERVER, "-w"], env=env, check=False)


def machine_state():
    load = os.getloadavg()
    return f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {os.cpu_count()} CPUs"


def programs_of(opts, prefix):
    return {
        "Tavoro": {
            "folder": install(prefix, "tavoro", {"Tavoro.exe": opts.tavoro, "Skins/main.skin": opts.skin,
                                                 "config.ini": b"[Main]\r\nSkin=main\r\n"}),
            "exe": "Tavoro.exe", "end": (WM_COMMAND, ID_TRAY_CLOSE),
        },
        "bare host": {
            "folder": install(prefix, "bare", {"BareHost.exe": opts.bare}),
            "exe": "BareHost.exe", "end": (WM_CLOSE, 0),
        },
        # At another DPI than 96: the bare host with its window scaled as Tavoro's is (the plain
        # one keeps its 96-DPI size, Wine stretching nothing), so both paint as many pixels.
        "bare scaled": {
            "folder": "C:\\bench\\bare", "exe": "BareHost.exe", "end": (WM_CLOSE, 0),
            "args": lambda dpi: f" {scaled(1000, dpi)}x{scaled(680, dpi)}",
        },
    }


def scaled(n, dpi):
    """n at dpi as MulDiv(n, dpi, 96) gives it, which is how the program scales its skin."""
    return (n * dpi + 48) // 96


def start_and_end(probe, prog, settle, prefix=None, dpi=96):
    """One start: the probe's answer, and memory read after settle seconds when prefix is given."""
    exe_win = prog["folder"] + "\\" + prog["exe"]
    started = probe.ask(f'launch "{exe_win}"{prog["args"](dpi) if "args" in prog else ""}')
    time.sleep(settle)
    mem = None
    if prefix is not None:
        pid = unix_pid(prefix, exe_win)
        if pid is None:
            raise RuntimeError(f"no Unix process found for {exe_win}")
        mem = memory(pid)
    probe.ask(f"end {started['pid']} {prog['end'][0]} {prog['end'][1]} 10000")
    return started, mem


def timing(opts, env, prefix, dpis, cpus):
    programs = programs_of(opts, prefix)
    conditions = ["quiet"] + (["loaded"] if opts.load > 0 else [])
    at_dpi = {d: [n for n in programs if d != 96 or n != "bare scaled"] for d in dpis}
    load = Load(opts.load, cpus)
    print(f"session on CPUs {','.join(map(str, cpus)) if cpus else 'all'}; load: {opts.load} busy processes; "
          f"probe looks every {opts.poll} ms; {machine_state()}", flush=True)
    probe = Probe(opts.probe, env)
    # samples[dpi][condition][program] = [(painted ms, private, working set)] in round order
    samples = {d: {c: {n: [] for n in at_dpi[d]} for c in conditions} for d in dpis}
    try:
        probe.ask(f"poll {opts.poll}")
        for round_ in range(opts.warmup + opts.runs):
            counted = round_ >= opts.warmup
            label = f"round {round_ - opts.warmup + 1:>2}" if counted else f"warm-up {round_ + 1}"
            for dpi in dpis:
                # The order turns between rounds, so no program always runs first or last.
                names = at_dpi[dpi]
                order = names[round_ % len(names):] + names[:round_ % len(names)]
                if len(names) == 2 and round_ % 2:
                    order = list(reversed(names))
                probe.ask(f"dpi {dpi}")
                for condition in conditions:
                    loaded = condition == "loaded"
                    if loaded:
                        load.start()
                        time.sleep(0.3)
                    try:
                        for name in order:
                            started, mem = start_and_end(probe, programs[name], 1.0 if loaded else opts.settle,
                                                         None if loaded else prefix, dpi)
                            painted = started["painted_us"] / 1000
                            if counted:
                                samples[dpi][condition][name].append((painted, *(mem or (0, 0))))
                            text = (f"{label} {dpi:>3} dpi {condition:<6} {name:<10} painted {painted:8.1f} ms "
                                    f"(shown {started['shown_us'] / 1000:8.1f}, {started['polls']} looks, "
                                    f"{started['width']}x{started['height']})")
                            if mem:
                                text += f"  private {mem[0] / 2**20:6.2f} MB  working set {mem[1] / 2**20:6.2f} MB"
                            print(text, flush=True)
                    finally:
                        if loaded:
                            load.stop()
        probe.ask("dpi 96")
    finally:
        load.stop()
        probe.close()

    print()
    print(f"{opts.runs} rounds, interleaved; {machine_state()} at the end")
    print("medians, and per-round ratio or difference (median [quartiles] min..max)")
    for dpi in dpis:
        for condition in conditions:
            t, b = samples[dpi][condition]["Tavoro"], samples[dpi][condition]["bare host"]
            for other in at_dpi[dpi][1:]:
                o = samples[dpi][condition][other]
                ratios = [x[0] / y[0] for x, y in zip(t, o)]
                print(f"{dpi:>3} dpi {condition:<6} start to painted window  Tavoro "
                      f"{statistics.median(s[0] for s in t):7.1f} ms  {other} {statistics.median(s[0] for s in o):7.1f} ms"
                      f"  ratio {spread(ratios, '{:.3f}')}")
            if condition == "quiet":
                for label, i in (("private bytes once idle", 1), ("working set once idle", 2)):
                    diffs = [(x[i] - y[i]) / 2**20 for x, y in zip(t, b)]
                    print(f"{dpi:>3} dpi {condition:<6} {label:<24} Tavoro "
                          f"{statistics.median(s[i] for s in t) / 2**20:7.2f} MB  bare host "
                          f"{statistics.median(s[i] for s in b) / 2**20:7.2f} MB  difference {spread(diffs, '{:+.2f}')} MB")
    if len(dpis) > 1:
        base = dpis[0]
        for dpi in dpis[1:]:
            for condition in conditions:
                for name in at_dpi[base]:
                    hi, lo = samples[dpi][condition][name], samples[base][condition][name]
                    ratios = [x[0] / y[0] for x, y in zip(hi, lo)]
                    print(f"{name:<10} {condition:<6} at {dpi} dpi against {base} dpi: ratio {spread(ratios, '{:.3f}')}")


LINE = re.compile(r"([0-9a-f]{4}): (\w+)\((.*)$")


class Trace:
    """The window server of the prefix, started here with a debug level; its trace is read on
    a thread of its own and cut into the segments between the probe's two markers."""

    def __init__(self, env, keep):
        self.segments = queue.Queue()
        self.keep = keep
        self.ready = threading.Event()
        # One pipe for the server's trace and the probe's standard error, which the programs
        # inherit: a relay trace of theirs then falls in line with the requests it causes.
        read_fd, self.write_fd = os.pipe()
        self.stream = os.fdopen(read_fd, "r", errors="replace", buffering=1 << 20)
        self.server = subprocess.Popen(["timeout", "-k", "5", "7200", WINESERVER, "-f", "-d1"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.write_fd)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        if not self.ready.wait(30):
            raise RuntimeError("the traced window server did not start")

    def read(self):
        segment = None
        for line in self.stream:
            if not self.ready.is_set() and line.startswith("wineserver: starting"):
                self.ready.set()
            if segment is None:
                if "find_atom(" in line and 'name=L"tavoro-probe-launch"' in line:
                    segment = []
                continue
            if "find_atom(" in line and 'name=L"tavoro-probe-painted"' in line:
                if self.keep:
                    self.keep.writelines(segment)
                    self.keep.write("\n")
                self.segments.put(segment)
                segment = None
                continue
            segment.append(line)
        self.ready.set()
        self.segments.put(None)

    def next_segment(self):
        segment = self.segments.get(timeout=120)
        if segment is None:
            raise RuntimeError("the traced window server ended")
        return segment

    def close(self):
        os.close(self.write_fd)
        subprocess.run(["timeout", "20", WINESERVER, "-k"], check=False)
        try:
            self.server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.server.kill()
        self.reader.join(timeout=30)


def count_requests(segment, main_tid):
    """Requests between the markers: the started process's own, to its last paint validation,
    by name; its own up to the probe's marker; its child processes'; everyone else's."""
    own, children = {main_tid}, set()
    child_handles = {}  # creator thread -> process handles it got from new_process
    pending = {}  # thread -> the new_thread call's process handle, until the reply
    calls = []  # names of the process's own requests in order
    cut = 0
    child_count = other_count = 0
    for line in segment:
        m = LINE.match(line)
        if not m:
            continue
        tid, name, rest = m.groups()
        reply = rest.startswith(") = ")
        if reply:
            if tid in own or tid in children:
                if name == "new_process":
                    h = re.search(r"handle=([0-9a-f]+)", rest)
                    if h:
                        child_handles.setdefault(tid, set()).add(h.group(1))
                elif name == "new_thread" and tid in pending:
                    t = re.search(r"tid=([0-9a-f]+)", rest)
                    process = pending.pop(tid)
                    if t:
                        if process == "ffffffff" and tid in own:
                            own.add(t.group(1))
                        else:
                            children.add(t.group(1))
            continue
        if tid in own:
            calls.append(name)
            if name == "new_thread":
                pending[tid] = re.search(r"process=([0-9a-f]+)", rest).group(1)
            elif name == "get_update_region":
                flags = int(re.search(r"flags=([0-9a-f]+)", rest).group(1), 16)
                if flags & UPDATE_PAINT and not flags & UPDATE_NOREGION:
                    cut = len(calls)
        elif tid in children:
            child_count += 1
            if name == "new_thread":
                pending[tid] = re.search(r"process=([0-9a-f]+)", rest).group(1)
        else:
            other_count += 1
    return {"names": collections.Counter(calls[:cut]), "to_paint": cut, "to_marker": len(calls),
            "threads": len(own), "children": child_count, "others": other_count}


RELAY_CALL = re.compile(r"Call ([\w.]+)\(.*\) ret=([0-9a-f]+)\s*$")
RELAY_RET = re.compile(r"Ret  ([\w.]+)\(")
EXE_BASE, EXE_SPAN = 0x140000000, 0x1000000  # where the linker puts both executables


def request_sources(segment, main_tid):
    """The main thread's requests to its last paint validation, each put down to the innermost
    call that the program's own code made into a system library (from Wine's relay trace), or
    to the start of the process before the program's first such call; with the window message
    being handled when there is one."""
    stack, messages, sources = [], [], []
    prefix = main_tid + ":"
    for line in segment:
        if not line.startswith(prefix):
            continue
        body = line[len(prefix):]
        if body.startswith("Call window proc"):
            m = re.search(r"msg=([^,]+)", body)
            messages.append(m.group(1) if m else "?")
        elif body.startswith("Ret  window proc"):
            if messages:
                messages.pop()
        elif body.startswith("Call "):
            m = RELAY_CALL.match(body)
            if m:
                ret = int(m.group(2), 16)
                stack.append((m.group(1), EXE_BASE <= ret < EXE_BASE + EXE_SPAN))
        elif body.startswith("Ret  "):
            m = RELAY_RET.match(body)
            if m:
                for j in range(len(stack) - 1, -1, -1):
                    if stack[j][0] == m.group(1):
                        del stack[j:]
                        break
        else:
            m = LINE.match(line)
            if m and not m.group(3).startswith(") = "):
                api = next((name for name, own in reversed(stack) if own), "(process start, before the program's code)")
                sources.append((api, messages[-1] if messages else "", m.group(2), m.group(3)))
    cut = 0
    for k, (_, _, name, rest) in enumerate(sources):
        if name == "get_update_region":
            flags = int(re.search(r"flags=([0-9a-f]+)", rest).group(1), 16)
            if flags & UPDATE_PAINT and not flags & UPDATE_NOREGION:
                cut = k + 1
    return sources[:cut]


def server_requests(opts, env, prefix, dpis, cpus):
    programs = {n: p for n, p in programs_of(opts, prefix).items() if n != "bare scaled"}
    print(f"window-server requests from process start to the first painted window; session on CPUs "
          f"{','.join(map(str, cpus)) if cpus else 'all'}; {machine_state()}", flush=True)
    counts = {d: {n: [] for n in programs} for d in dpis}
    keep = open(opts.keep_trace, "w") if opts.keep_trace else None
    try:
        for round_ in range(opts.warmup + opts.runs):
            counted = round_ >= opts.warmup
            label = f"round {round_ - opts.warmup + 1:>2}" if counted else f"warm-up {round_ + 1}"
            order = list(programs) if round_ % 2 == 0 else list(reversed(programs))
            # A session of its own for every round: what earlier starts leave behind in other
            # processes (a tooltip of each notification icon stays in the desktop process, and
            # every later start walks it) would otherwise add to each count a little more.
            wait_for_no_server(env)
            trace = Trace(env, keep)
            probe = None
            try:
                probe = Probe(opts.probe, env, trace.write_fd)
                probe.ask(f"poll {opts.poll}")
                if opts.relay:
                    probe.ask("setenv WINEDEBUG +relay")
                for dpi in dpis:
                    probe.ask(f"dpi {dpi}")
                    # The first start of each program in the session, and again after the DPI
                    # changes, is not counted: the first process at a new DPI rereads what the
                    # session keeps of the display (some 70 requests more, whichever starts).
                    for warm in (True, False):
                        for name in order:
                            started, _ = start_and_end(probe, programs[name], 1.0)
                            segment = trace.next_segment()
                            c = count_requests(segment, f"{started['tid']:04x}")
                            if opts.relay:
                                c["sources"] = request_sources(segment, f"{started['tid']:04x}")
                            if counted and not warm:
                                counts[dpi][name].append(c)
                            print(f"{label}{' (first at this DPI in the session)' if warm else ''} {dpi:>3} dpi {name:<10} "
                                  f"requests to the first paint {c['to_paint']:6d} (to the probe's look "
                                  f"{c['to_marker']:6d}; {c['threads']} threads; child processes "
                                  f"{c['children']:6d}; other processes and the probe {c['others']:6d})", flush=True)
                probe.ask("dpi 96")
            finally:
                if probe:
                    probe.close()
                trace.close()
    finally:
        if keep:
            keep.close()

    print()
    print(f"{opts.runs} rounds; requests of the started process's own threads from its start to its last paint "
          "validation before the probe saw the painted window (median [quartiles] min..max)")
    for dpi in dpis:
        t, b = counts[dpi]["Tavoro"], counts[dpi]["bare host"]
        tp, bp = [c["to_paint"] for c in t], [c["to_paint"] for c in b]
        print(f"{dpi:>3} dpi  Tavoro {spread(tp, '{:.0f}')}  bare host {spread(bp, '{:.0f}')}  "
              f"per-round difference {spread([x - y for x, y in zip(tp, bp)], '{:+.0f}')}  "
              f"ratio {statistics.median(tp) / statistics.median(bp):.3f}")
        print(f"{dpi:>3} dpi  child processes: Tavoro {spread([c['children'] for c in t], '{:.0f}')}  "
              f"bare host {spread([c['children'] for c in b], '{:.0f}')}")
        names = set()
        for c in t + b:
            names |= set(c["names"])
        rows = []
        for n in names:
            tm = statistics.median(c["names"].get(n, 0) for c in t)
            bm = statistics.median(c["names"].get(n, 0) for c in b)
            rows.append((tm - bm, n, tm, bm))
        rows.sort(key=lambda r: (-abs(r[0]), r[1]))
        print(f"{dpi:>3} dpi  by request name, medians (Tavoro, bare host, difference), largest differences first:")
        shown = rows[:opts.top]
        for d, n, tm, bm in shown:
            print(f"      {n:<32} {tm:7.0f} {bm:7.0f} {d:+7.0f}")
        rest = rows[opts.top:]
        if rest:
            print(f"      {'(' + str(len(rest)) + ' other names)':<32} {sum(r[2] for r in rest):7.0f} "
                  f"{sum(r[3] for r in rest):7.0f} {sum(r[0] for r in rest):+7.0f}")
    if opts.relay:
        for dpi in dpis:
            print(f"{dpi:>3} dpi  requests by the program's call they came from (innermost call of its own code "
                  "into a system library; medians, Tavoro and bare host):")
            for key, label in ((lambda x: x[0], "call"), (lambda x: (x[0], x[1]), "call, window message")):
                table = {}
                for name in programs:
                    per_start = [collections.Counter(key(x) for x in c["sources"]) for c in counts[dpi][name]]
                    for k in set().union(*per_start):
                        table.setdefault(k, {})[name] = statistics.median(p.get(k, 0) for p in per_start)
                rows = sorted(table.items(), key=lambda kv: -max(kv[1].values()))[:opts.top]
                print(f"      by {label}:")
                for k, v in rows:
                    text = k if isinstance(k, str) else f"{k[0]} [{k[1] or '-'}]"
                    print(f"        {text:<64} {v.get('Tavoro', 0):6.0f} {v.get('bare host', 0):6.0f}")
    if len(dpis) > 1:
        for dpi in dpis[1:]:
            for name in programs:
                hi = [c["to_paint"] for c in counts[dpi][name]]
                lo = [c["to_paint"] for c in counts[dpis[0]][name]]
                print(f"{name:<10} at {dpi} dpi against {dpis[0]} dpi: per-round difference "
                      f"{spread([x - y for x, y in zip(hi, lo)], '{:+.0f}')}")


def main():
    opts = options()
    env = dict(os.environ)
    prefix = env.get("WINEPREFIX")
    if not prefix or not env.get("DISPLAY"):
        sys.exit("startup_bench.py: set WINEPREFIX and DISPLAY (scripts/bench does)")
    dpis = [int(d) for d in opts.dpi.split(",")]
    cpus = choose_cpus(opts.cpus)
    wait_for_no_server(env)
    if cpus:
        # Inherited by the probe, and so by the server, the desktop process and every program.
        os.sched_setaffinity(0, set(cpus))
    if opts.server_requests:
        server_requests(opts, env, prefix, dpis, cpus)
    else:
        timing(opts, env, prefix, dpis, cpus)


if __name__ == "__main__":
    main()
