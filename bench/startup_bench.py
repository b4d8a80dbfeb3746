#!/usr/bin/env python3
"""Start-up time and memory of Tavoro.exe against a bare host of the same WebBrowser control,
under Wine, in one run, interleaved.

Each round starts both programs one after the other (the order alternates between rounds, so
neither always runs second), and for each start measures, from inside Wine (startprobe.exe):
the time from just before CreateProcess to a visible main window with nothing left to paint.
Then, once the program has been idle for a while, its private bytes (RssAnon + VmSwap of the
Wine process, from /proc: Wine reports no private bytes of its own) and its working set (VmRSS).
Both executables are stripped copies: debug sections cost private memory under Wine.

Called by scripts/bench with WINEPREFIX and DISPLAY set up; prints one line per start and a
summary with medians, the median of the per-round ratios and differences, and their spread."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

WINE64 = "/usr/lib/wine/wine64"
WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
ID_TRAY_CLOSE = 32777


def options():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tavoro", required=True, help="Tavoro.exe (a copy is stripped and used)")
    p.add_argument("--skin", required=True, help="the packed default skin, installed as Skins/main.skin")
    p.add_argument("--bare", required=True, help="BareHost.exe")
    p.add_argument("--probe", required=True, help="startprobe.exe")
    p.add_argument("--runs", type=int, default=15, help="measured starts of each program")
    p.add_argument("--warmup", type=int, default=2, help="rounds first run and not counted")
    p.add_argument("--settle", type=float, default=4.0, help="seconds after painting before memory is read")
    return p.parse_args()


class Probe:
    def __init__(self, path, env):
        self.proc = subprocess.Popen(["timeout", "-k", "5", "3600", WINE64, path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)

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


def main():
    opts = options()
    env = dict(os.environ)
    prefix = env.get("WINEPREFIX")
    if not prefix or not env.get("DISPLAY"):
        sys.exit("startup_bench.py: set WINEPREFIX and DISPLAY (scripts/bench does)")
    programs = {
        "Tavoro": {
            "folder": install(prefix, "tavoro", {"Tavoro.exe": opts.tavoro, "Skins/main.skin": opts.skin,
                                                 "config.ini": b"[Main]\r\nSkin=main\r\n"}),
            "exe": "Tavoro.exe", "end": (WM_COMMAND, ID_TRAY_CLOSE),
        },
        "bare host": {
            "folder": install(prefix, "bare", {"BareHost.exe": opts.bare}),
            "exe": "BareHost.exe", "end": (WM_CLOSE, 0),
        },
    }
    probe = Probe(opts.probe, env)
    samples = {name: [] for name in programs}
    try:
        for round_ in range(opts.warmup + opts.runs):
            order = list(programs) if round_ % 2 == 0 else list(reversed(programs))
            for name in order:
                prog = programs[name]
                exe_win = prog["folder"] + "\\" + prog["exe"]
                started = probe.ask(f'launch "{exe_win}"')
                time.sleep(opts.settle)
                pid = unix_pid(prefix, exe_win)
                if pid is None:
                    raise RuntimeError(f"no Unix process found for {exe_win}")
                private, ws = memory(pid)
                probe.ask(f"end {started['pid']} {prog['end'][0]} {prog['end'][1]} 10000")
                counted = round_ >= opts.warmup
                if counted:
                    samples[name].append((started["painted_us"] / 1000, private, ws))
                print(f"{'round' if counted else 'warm-up'} {round_ - opts.warmup + 1 if counted else round_ + 1:>2} "
                      f"{name:<10} painted {started['painted_us'] / 1000:8.1f} ms (shown {started['shown_us'] / 1000:8.1f})"
                      f"  private {private / 2**20:6.2f} MB  working set {ws / 2**20:6.2f} MB", flush=True)
    finally:
        probe.close()

    t, b = samples["Tavoro"], samples["bare host"]
    print()
    print(f"{opts.runs} starts each, interleaved; medians, and per-round ratio or difference "
          "(median [quartiles] min..max)")
    rows = [("start to painted window", 0, "ms", 1.0), ("private bytes once idle", 1, "MB", 2**20),
            ("working set once idle", 2, "MB", 2**20)]
    for label, i, unit, scale in rows:
        tm = statistics.median(s[i] for s in t) / scale
        bm = statistics.median(s[i] for s in b) / scale
        if i == 0:
            per_round = [x[i] / y[i] for x, y in zip(t, b)]
            lo, hi = quartiles(per_round)
            print(f"{label:<26} Tavoro {tm:8.1f} {unit}  bare host {bm:8.1f} {unit}  ratio "
                  f"{statistics.median(per_round):.3f} [{lo:.3f}, {hi:.3f}] {min(per_round):.3f}..{max(per_round):.3f}")
        else:
            per_round = [(x[i] - y[i]) / scale for x, y in zip(t, b)]
            lo, hi = quartiles(per_round)
            print(f"{label:<26} Tavoro {tm:8.2f} {unit}  bare host {bm:8.2f} {unit}  difference "
                  f"{statistics.median(per_round):+.2f} [{lo:+.2f}, {hi:+.2f}] "
                  f"{min(per_round):+.2f}..{max(per_round):+.2f} {unit}")


if __name__ == "__main__":
    main()
