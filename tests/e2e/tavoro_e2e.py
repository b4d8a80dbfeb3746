"""Driver for the end-to-end tests: the real Tavoro.exe under Wine in a private Xvfb.

One test script makes one Session. The session starts its own X server, copies the ready
Wine prefix that scripts/test booted (TAVORO_TEMPLATE_PREFIX; without it, it boots one with
scripts/lib.sh), starts that prefix's wineserver and a long-lived probe (probe.exe serve) that
answers questions about windows, one JSON line per question. Each case installs its own copy
of the program in a folder of the prefix's C: drive (C:\\e2e\\<case>\\), so it controls
config.ini and the Skins folder beside the exe.

Things learned about driving Wine here:
- Windows live inside Wine's virtual desktop (one X window, "Default - Wine desktop", at the
  root's origin), so Windows screen coordinates are X root coordinates for xdotool clicks.
- Key events from xdotool reach a Wine window only when the X input focus is on that window's
  own X window. Wine keeps that X window's id in the window property
  "__wine_x11_whole_window"; Session.key focuses it first. Focusing the desktop window alone
  is not enough (keys then go nowhere while a message box is up).
- Every Windows program is started through scripts/wine64, which turns off address-space
  randomisation: without it about one start in 800 ends at once with status 1, before the
  program is loaded (Debian's Wine has no preloader to keep Wine's fixed addresses free).
- `wineserver -k` makes exit codes read 0, so the tests look at windows and at whether a
  process still runs, never at exit codes.
- Wine daemonises the wineserver and gives each process it spawns its own session, so killing
  a started program's process group does not take the server or the desktop with it.

Everything started here is torn down on every exit path: a normal end, a failed case, an
exception, SIGTERM or SIGINT; and a detached reaper cleans up if this process is killed outright.
"""

import argparse
import http.server
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

# Wine's loader, and the way the tests start it (scripts/wine64 says why).
WINE_LOADER = "/usr/lib/wine/wine64"
WINE64 = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine64")
WINESERVER = "/usr/lib/wine/wineserver"

# Window messages and commands the tests send.
WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020
SC_CLOSE = 0xF060
SC_RESTORE = 0xF120
ID_TRAY_OPEN = 32776
ID_TRAY_CLOSE = 32777
ID_TRAY_RUNATSTARTUP = 32774
WM_GETTEXTLENGTH = 0x000E

# The per-machine Run key, where the tray's run-at-startup item writes its value.
RUN_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
IDM_ABOUTBOX = 0x0010
WM_OPENURL = 6702

ABOUT_ITEM_TEXT = "关于 Tavoro 3.0(&A)..."
ABOUT_CAPTION = "关于Tavoro 3.0"
MESSAGE_BOX_TITLE = "Tavoro"


class CaseFailure(AssertionError):
    """A check of a case did not hold; the message says which and what was seen."""


def expect(condition, message):
    if not condition:
        raise CaseFailure(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise CaseFailure(f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(fn, what, timeout=15.0, interval=0.05):
    """Polls fn until it returns something truthy and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = fn()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise CaseFailure(f"timed out after {timeout:g} s waiting for {what} (last seen: {last!r})")
        time.sleep(interval)


def holds(fn, what, seconds, interval=0.1):
    """Checks that fn stays truthy for the whole period: for things that must not happen."""
    deadline = time.monotonic() + seconds
    while True:
        value = fn()
        if not value:
            raise CaseFailure(f"{what} stopped holding (seen: {value!r})")
        if time.monotonic() >= deadline:
            return value
        time.sleep(interval)


# ---- skin files --------------------------------------------------------------------------

def _read_archive_string(data, pos):
    """Reads one archive string; returns (text, position after it)."""
    def take(fmt):
        nonlocal pos
        size = struct.calcsize(fmt)
        if pos + size > len(data):
            raise ValueError("string length runs past the end")
        (value,) = struct.unpack_from(fmt, data, pos)
        pos += size
        return value

    wide = False
    n = take("<B")
    if n == 0xFF:
        n = take("<H")
        if n == 0xFFFE:
            wide = True
            n = take("<B")
            if n == 0xFF:
                n = take("<H")
        if n == 0xFFFF:
            n = take("<I")
            if n == 0xFFFFFFFF:
                n = take("<Q")
    size = n * 2 if wide else n
    if pos + size > len(data):
        raise ValueError("string characters run past the end")
    raw = data[pos:pos + size]
    text = raw.decode("utf-16-le") if wide else raw.decode("cp1252", errors="replace")
    return text, pos + size


def _write_archive_string(text):
    if all(ord(c) < 0x80 for c in text) and len(text) < 0xFF:
        return bytes([len(text)]) + text.encode("ascii")
    units = text.encode("utf-16-le")
    n = len(units) // 2
    if n < 0xFF:
        return b"\xff\xfe\xff" + bytes([n]) + units
    return b"\xff\xfe\xff\xff" + struct.pack("<H", n) + units


class SkinBytes:
    """A skin file's bytes with the leading fields the tests look at: sizes and title."""

    def __init__(self, data):
        self.data = bytes(data)
        self.initial = struct.unpack_from("<ii", self.data, 0)
        self.maximum = struct.unpack_from("<ii", self.data, 8)
        self.minimum = struct.unpack_from("<ii", self.data, 16)
        self.title, self._title_end = _read_archive_string(self.data, 24)

    @property
    def first_bitmap_offset(self):
        """Where the top-left corner bitmap starts: after the title, key colour and margins."""
        return self._title_end + 4 + 16

    def with_initial_size(self, width, height):
        return SkinBytes(struct.pack("<ii", width, height) + self.data[8:])

    def with_title(self, title):
        return SkinBytes(self.data[:24] + _write_archive_string(title) + self.data[self._title_end:])

    def variant_size(self, dw=37, dh=23):
        """An initial size different from this skin's that its own limits still allow."""
        w, h = self.initial
        if w == 0:
            raise ValueError("the skin keeps the template's size (initial width 0)")
        w2, h2 = w - dw, h - dh
        if self.minimum[0] > 0:
            w2 = max(w2, self.minimum[0])
            h2 = max(h2, self.minimum[1])
        if (w2, h2) == (w, h) and self.maximum[0] > 0:
            w2, h2 = min(w + dw, self.maximum[0]), min(h + dh, self.maximum[1])
        if (w2, h2) == (w, h):
            raise ValueError("the skin's limits allow no other size")
        return w2, h2


# ---- processes ---------------------------------------------------------------------------

class Proc:
    """A program run with wine64 from here: a Unix process in a process group of its own."""

    def __init__(self, popen, label, log=None):
        self.popen = popen
        self.label = label
        self.log = log  # its stdout and stderr, where Wine reports a crash

    def alive(self):
        return self.popen.poll() is None

    def describe(self):
        """What it became, for a failure's message: running, or its exit status and last output."""
        code = self.popen.poll()
        text = f"{self.label}: " + ("running" if code is None else f"ended with {code}")
        if self.log and os.path.exists(self.log):
            with open(self.log, "rb") as f:
                tail = f.read()[-300:].decode("utf-8", "replace").strip()
            if tail:
                text += f", printed {tail!r}"
        return text

    def wait_exit(self, timeout):
        try:
            self.popen.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            self.popen.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass


class SpawnedProc:
    """A program the probe started with CreateProcess, for an exact command line."""

    def __init__(self, probe, pid, label):
        self.probe = probe
        self.pid = pid
        self.label = label

    def alive(self):
        return self.probe("process", self.pid)["alive"]

    def wait_exit(self, timeout):
        try:
            wait_for(lambda: not self.alive(), f"{self.label} to end", timeout=timeout)
            return True
        except CaseFailure:
            return False

    def kill(self):
        try:
            self.probe("kill", self.pid)
        except ProbeError:
            pass

    def describe(self):
        try:
            return f"{self.label}: " + ("running" if self.alive() else "ended")
        except ProbeError:
            return f"{self.label}: unknown"


class ProbeError(RuntimeError):
    pass


def _quote(arg):
    s = str(arg)
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Probe:
    """probe.exe serve: one command line in, one JSON line out."""

    def __init__(self, session):
        self.session = session
        self.proc = None
        self._buf = b""

    def start(self):
        self._buf = b""
        self.proc = subprocess.Popen(
            ["timeout", "-k", "5", str(self.session.budget), WINE64, self.session.probe_exe, "serve"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=self.session.env, start_new_session=True)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)
        self.proc = None

    def _readline(self, timeout):
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProbeError("the probe did not answer in time")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise ProbeError("the probe ended")
                self._buf += chunk
        line, self._buf = self._buf.split(b"\n", 1)
        return line.decode("ascii", errors="replace")

    def __call__(self, *args, timeout=30.0):
        if self.proc is None or self.proc.poll() is not None:
            self.start()
        line = " ".join(_quote(a) for a in args) + "\n"
        try:
            self.proc.stdin.write(line.encode("utf-8"))
            self.proc.stdin.flush()
            answer = self._readline(timeout)
        except (ProbeError, OSError) as e:
            # A probe that hangs or dies is replaced; the question fails.
            self.stop()
            raise ProbeError(f"probe {' '.join(map(str, args))}: {e}") from None
        result = json.loads(answer)
        if isinstance(result, dict) and "error" in result:
            raise ProbeError(f"probe {' '.join(map(str, args))}: {result['error']}")
        return result


# ---- a loopback web server that records what the program fetches ------------------------

class RequestLog:
    def __init__(self):
        self.paths = []
        self.lock = threading.Lock()
        log = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with log.lock:
                    log.paths.append(self.path)
                body = b"<html><body>e2e</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def seen(self, path):
        with self.lock:
            return path in self.paths

    def count(self, path):
        """How many times the path has been requested so far."""
        with self.lock:
            return self.paths.count(path)

    def forget(self):
        """Starts the log afresh, e.g. for the next case of a script."""
        with self.lock:
            self.paths.clear()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


# ---- one installed copy of the program ---------------------------------------------------

class AppDir:
    def __init__(self, session, folder, exe_name):
        self.session = session
        self.folder = folder                       # e.g. "e2e\\case"
        self.unix = os.path.join(session.prefix, "drive_c", *folder.split("\\"))
        self.win = "C:\\" + folder
        self.exe_name = exe_name
        self.instance_name = os.path.splitext(exe_name)[0]
        os.makedirs(os.path.join(self.unix, "Skins"), exist_ok=True)
        shutil.copy2(session.exe, os.path.join(self.unix, exe_name))

    @property
    def exe_win(self):
        return self.win + "\\" + self.exe_name

    def skin_win(self, name):
        return self.win + "\\Skins\\" + name + ".skin"

    def put_skin(self, name, data):
        """Writes Skins\\<name>.skin; name may hold Windows separators and dots."""
        path = os.path.normpath(os.path.join(self.unix, "Skins", name.replace("\\", "/") + ".skin"))
        with open(path, "wb") as f:
            f.write(data.data if isinstance(data, SkinBytes) else data)

    def write_config(self, text, encoding="ascii"):
        """Writes config.ini with CRLF line ends: "ascii", or "utf-8", "utf-16-le" or
        "utf-16-be" with their byte-order marks."""
        marks = {"ascii": b"", "utf-8": b"\xef\xbb\xbf", "utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}
        data = marks[encoding] + text.replace("\r\n", "\n").replace("\n", "\r\n").encode(encoding)
        self.write_config_bytes(data)

    def write_config_bytes(self, data):
        with open(os.path.join(self.unix, "config.ini"), "wb") as f:
            f.write(data)


# ---- the WebBrowser stand-in (fakebrowser.dll) --------------------------------------------

BROWSER_CLSID = "{8856F961-340A-11D0-A96B-00C04FD705A2}"
BROWSER_SERVER_KEY = "HKLM\\Software\\Classes\\CLSID\\" + BROWSER_CLSID + "\\InprocServer32"
FAKE_BROWSER_LOG_VARIABLE = "TAVORO_FAKE_BROWSER_LOG"


class FakeBrowserEntry:
    """One line of the stand-in's log: "<seq> <pid> <object> <call> key=value ..."."""

    def __init__(self, index, line):
        parts = line.split(" ")
        self.index = index
        self.line = line
        self.seq = int(parts[0])
        self.pid = int(parts[1])
        self.obj = parts[2]
        self.call = parts[3]
        self.fields = {}
        for part in parts[4:]:
            key, sep, value = part.partition("=")
            if sep:
                self.fields[key] = urllib.parse.unquote(value)

    def get(self, key, default=None):
        return self.fields.get(key, default)

    def matches(self, obj=None, call=None, **fields):
        if obj is not None and self.obj != obj:
            return False
        if call is not None and self.call != call:
            return False
        return all(self.fields.get(k.replace("_", "-")) == str(v) for k, v in fields.items())

    def __repr__(self):
        return self.line


class FakeBrowserLog:
    """The stand-in's log as read at one moment; find() and all() select lines, after= an index."""

    def __init__(self, text):
        self.entries = [FakeBrowserEntry(i, line) for i, line in enumerate(l for l in text.splitlines() if l)]

    def all(self, obj=None, call=None, after=-1, before=None, **fields):
        end = len(self.entries) if before is None else before
        return [e for e in self.entries[after + 1:end] if e.matches(obj, call, **fields)]

    def find(self, obj=None, call=None, after=-1, before=None, **fields):
        found = self.all(obj, call, after, before, **fields)
        return found[0] if found else None

    def navigations(self):
        """The URLs the program asked for with Navigate (late-bound, DISPID 104), in order."""
        return [e.get("url") for e in self.all("browser", "IDispatch::Invoke", dispid=104)]

    def __len__(self):
        return len(self.entries)


class FakeBrowser:
    """The stand-in registered for the WebBrowser control's CLSID in the session's own prefix
    (HKLM: Wine does not honour the HKCU key), for programs started after install(). Each
    new_log() gives the programs started next a fresh log file."""

    def __init__(self, session):
        self.session = session
        self.dll = os.path.join(os.path.abspath(session.options.probe_dir), "fakebrowser.dll")
        self.folder = os.path.join(session.prefix, "drive_c", "fakebrowser")
        self.saved_server = None
        self.log_unix = None
        self._logs = 0

    def _reg(self, *args):
        return subprocess.run(["timeout", "60", WINE64, "reg", *args], env=self.session.env,
                              capture_output=True, text=True, timeout=70)

    def registered_server(self):
        """The default value of the CLSID's InprocServer32 key, or None."""
        result = self._reg("query", BROWSER_SERVER_KEY, "/ve")
        for line in result.stdout.splitlines():
            if "REG_SZ" in line:
                return line.split("REG_SZ", 1)[1].strip()
        return None

    def install(self):
        if not os.path.exists(self.dll):
            raise CaseFailure(f"missing {self.dll}")
        os.makedirs(self.folder, exist_ok=True)
        shutil.copy2(self.dll, os.path.join(self.folder, "fakebrowser.dll"))
        if self.saved_server is None:
            self.saved_server = self.registered_server() or "C:\\windows\\system32\\ieframe.dll"
        for args in (("/ve", "/d", "C:\\fakebrowser\\fakebrowser.dll"), ("/v", "ThreadingModel", "/d", "Apartment")):
            result = self._reg("add", BROWSER_SERVER_KEY, *args, "/f")
            expect(result.returncode == 0, f"registering the stand-in failed: {result.stderr.strip()}")
        expect_equal(self.registered_server(), "C:\\fakebrowser\\fakebrowser.dll", "the registered server")

    def uninstall(self):
        """Puts the prefix's own server back."""
        if self.saved_server is not None:
            self._reg("add", BROWSER_SERVER_KEY, "/ve", "/d", self.saved_server, "/f")
        self.session.env.pop(FAKE_BROWSER_LOG_VARIABLE, None)

    def new_log(self, label):
        """A fresh, empty log for the programs started from now on."""
        self._logs += 1
        safe = "".join(c if c.isalnum() else "-" for c in label)[:40]
        name = f"{self._logs:02d}-{safe}.log"
        self.log_unix = os.path.join(self.folder, name)
        if os.path.exists(self.log_unix):
            os.remove(self.log_unix)
        self.session.env[FAKE_BROWSER_LOG_VARIABLE] = "C:\\fakebrowser\\" + name
        return self.log_unix

    def read(self):
        try:
            with open(self.log_unix, "r", encoding="utf-8", errors="replace") as f:
                text = f.read()
            # A line still being written is left for the next read.
            return FakeBrowserLog(text[:text.rfind("\n") + 1])
        except FileNotFoundError:
            return FakeBrowserLog("")

    def wait(self, what, predicate, timeout=15.0):
        """Waits until predicate(log) is truthy and returns that value."""
        seen = {}

        def check():
            log = self.read()
            seen["lines"] = len(log)
            return predicate(log)
        try:
            return wait_for(check, what, timeout=timeout)
        except CaseFailure:
            tail = "\n".join(e.line for e in self.read().entries[-15:])
            raise CaseFailure(f"timed out after {timeout:g} s waiting for {what}; the log has "
                              f"{seen.get('lines', 0)} lines, the last ones:\n{tail}") from None


# ---- the session -------------------------------------------------------------------------

class Session:
    def __init__(self, options, script):
        self.options = options
        self.script = script
        self.exe = os.path.abspath(options.exe)
        self.probe_exe = os.path.join(os.path.abspath(options.probe_dir), "probe.exe")
        self.source_dir = os.path.abspath(options.source_dir)
        self.budget = int(options.budget)
        self.started_at = time.monotonic()
        self.root = None
        self.prefix = None
        self.xvfb = None
        self.display = None
        self.env = None
        self.reaper = None
        self.probe = Probe(self)
        self.procs = []
        self.decoys = []
        self._http = None
        self._fake_browser = None
        self._apps = 0
        self._default_skin = None
        self._names = {"Tavoro"}  # instance names a case used, checked gone by reset
        self._starts = 0  # programs started, to name their output files

    # -- set-up and tear-down --

    def __enter__(self):
        try:
            self._setup()
        except BaseException:
            self._teardown()
            raise
        return self

    def __exit__(self, *exc):
        self._teardown()
        return False

    def _setup(self):
        for tool in ("Xvfb", "xdotool", "timeout"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        for path in (self.exe, self.probe_exe):
            if not os.path.exists(path):
                raise RuntimeError(f"missing {path}")
        self.root = tempfile.mkdtemp(prefix=f"tavoro-e2e-{self.script}-")
        self.prefix = os.path.join(self.root, "prefix")
        self._start_xvfb()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINELOADER=WINE_LOADER,
                        WINEDLLOVERRIDES="mscoree=d;appwiz.cpl=d", DISPLAY=self.display)
        self._start_reaper()
        template = os.environ.get("TAVORO_TEMPLATE_PREFIX")
        if template and os.path.isdir(template):
            subprocess.run(["cp", "-a", template, self.prefix], check=True, timeout=120)
        else:
            lib = os.path.join(self.source_dir, "scripts", "lib.sh")
            subprocess.run(["bash", "-c", f'. "{lib}" && make_wine_prefix "{self.prefix}"'],
                           env=self.env, check=True, timeout=300)
        # The server is started here, detached, so that no program's process group holds it.
        subprocess.run(["timeout", "60", WINESERVER, "-p"], env=self.env, check=True, timeout=70)
        # The first question makes Wine create the virtual desktop; it may take a while.
        self.probe("windows", timeout=90)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 16) if ready else b""
            if not chunk:
                os.close(read_fd)
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()

    def _start_reaper(self):
        # Cleans up if this process dies without running its own tear-down (SIGKILL by a
        # test runner's timeout, for instance).
        script = (
            f'while kill -0 {os.getpid()} 2>/dev/null; do sleep 1; done; '
            f'timeout 20 {WINESERVER} -k >/dev/null 2>&1; '
            f'kill -9 {self.xvfb.pid} 2>/dev/null; rm -rf "{self.root}"')
        self.reaper = subprocess.Popen(["bash", "-c", script], env=self.env, start_new_session=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _teardown(self):
        steps = [
            self.kill_started,
            lambda: self._fake_browser and self._fake_browser.uninstall(),
            self.probe.stop,
            self._stop_wine,
            self._stop_xvfb,
            lambda: self._http and self._http.stop(),
            self._remove_root,
            self._stop_reaper,
        ]
        for step in steps:
            try:
                step()
            except Exception:
                traceback.print_exc()

    def _stop_wine(self):
        if self.env and self.prefix and os.path.isdir(self.prefix):
            subprocess.run(["timeout", "20", WINESERVER, "-k"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["timeout", "20", WINESERVER, "-w"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _stop_xvfb(self):
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait(timeout=10)

    def _remove_root(self):
        if self.root and not self.options.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        elif self.root:
            print(f"kept {self.root}")

    def _stop_reaper(self):
        if self.reaper and self.reaper.poll() is None:
            os.killpg(self.reaper.pid, signal.SIGKILL)
            self.reaper.wait(timeout=10)

    def time_left(self):
        return self.budget - (time.monotonic() - self.started_at)

    # -- fixtures --

    @property
    def default_skin(self):
        if self._default_skin is None:
            path = self.options.default_skin
            if not path or not os.path.exists(path):
                raise CaseFailure(f"the packed default skin is missing ({path!r}); build the host tree first")
            with open(path, "rb") as f:
                self._default_skin = SkinBytes(f.read())
        return self._default_skin

    @property
    def fake_browser(self):
        """The WebBrowser stand-in, registered in this session's prefix on first use."""
        if self._fake_browser is None:
            fake = FakeBrowser(self)
            fake.install()
            self._fake_browser = fake
        return self._fake_browser

    @property
    def http(self):
        if self._http is None:
            self._http = RequestLog()
        return self._http

    def new_app(self, label, exe_name="Tavoro.exe", skins=None, config=None, folder=None):
        """A fresh copy of the program; skins maps names to bytes, default: main = the default skin."""
        if folder is None:
            self._apps += 1
            safe = "".join(c if c.isalnum() else "-" for c in label)[:40]
            folder = f"e2e\\{self._apps:02d}-{safe}"
        app = AppDir(self, folder, exe_name)
        self._names.add(app.instance_name)
        for name, data in (skins if skins is not None else {"main": self.default_skin}).items():
            app.put_skin(name, data)
        if config is not None:
            app.write_config(config)
        return app

    # -- running programs --

    def start(self, app, *args):
        """Runs the program with wine64; each argument becomes one word of the command line."""
        self._starts += 1
        log = os.path.join(self.root, f"output-{self._starts:03d}-{app.exe_name}.txt")
        with open(log, "wb") as out:
            popen = subprocess.Popen(
                ["timeout", "-k", "5", str(self.budget), WINE64, app.exe_win, *args],
                cwd=app.unix, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                start_new_session=True)
        proc = Proc(popen, f"{app.exe_name} {' '.join(args)}".strip(), log)
        self.procs.append(proc)
        return proc

    def spawn(self, app, tail):
        """Starts the program with exactly '"<exe>"' + tail as its command line."""
        line = f'"{app.exe_win}"{tail}'
        pid = self.probe("spawn", line)["pid"]
        proc = SpawnedProc(self.probe, pid, f"{app.exe_name} [{line}]")
        self.procs.append(proc)
        return proc

    def decoy(self, title="e2e decoy"):
        """A window of another process, made the foreground window; returns its handle."""
        popen = subprocess.Popen(
            ["timeout", "-k", "5", str(self.budget), WINE64, self.probe_exe, "decoy", title],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, start_new_session=True)
        self.decoys.append(Proc(popen, "decoy"))
        fd = popen.stdout.fileno()
        ready, _, _ = select.select([fd], [], [], 30)
        line = popen.stdout.readline() if ready else b""
        if not line:
            raise CaseFailure("the decoy window did not start")
        hwnd = json.loads(line)["hwnd"]
        self.probe("activate", hwnd)
        wait_for(lambda: self.foreground() == hwnd, "the decoy window to become the foreground window", timeout=5)
        return hwnd

    def kill_started(self):
        for proc in self.procs + self.decoys:
            proc.kill()
        self.procs.clear()
        self.decoys.clear()

    def reset(self):
        """Ends what a case started and waits until none of its marked windows remain."""
        self.kill_started()
        names, self._names = self._names, {"Tavoro"}
        try:
            for name in names:
                wait_for(lambda n=name: not self.marked(n), f"no window marked {name} after the case", timeout=10)
        except (CaseFailure, ProbeError):
            # A prefix left in a bad state would fail every later case: start afresh.
            self._restart_wine()

    def _restart_wine(self):
        self.probe.stop()
        self._stop_wine()
        subprocess.run(["timeout", "60", WINESERVER, "-p"], env=self.env, check=True, timeout=70)
        self.probe("windows", timeout=90)

    # -- reading windows --

    def marked(self, name="Tavoro"):
        """Every top-level window carrying the instance property NAME, in Z order."""
        return self.probe("find", name)["all"]

    def state(self, hwnd):
        return self.probe("state", hwnd)

    def foreground(self):
        return self.probe("foreground")["hwnd"]

    def windows(self):
        return self.probe("windows")["windows"]

    def windows_of(self, pid):
        return [w for w in self.windows() if w["pid"] == pid]

    def message_boxes(self):
        """Visible dialogs titled like the program's message box that are not a main window
        (which carries the instance property of one of the case's programs)."""
        found = []
        for w in self.windows():
            if w["visible"] and w["class"] == "#32770" and w["text"] == MESSAGE_BOX_TITLE:
                if not self._names & set(self.state(w["hwnd"])["props"]):
                    found.append(w["hwnd"])
        return found

    def main_window(self, name="Tavoro", timeout=30, title=None, visible=None):
        """Waits for exactly one marked window, optionally with the given title and visibility."""
        seen = {}

        def ready():
            found = self.marked(name)
            seen.clear()
            seen["marked windows"] = found
            if len(found) != 1:
                return None
            s = self.state(found[0])
            if not s["exists"]:
                return None
            seen.update(title=s["text"], visible=s["visible"])
            if title is not None and s["text"] != title:
                return None
            if visible is not None and s["visible"] != visible:
                return None
            # The modal loop shows a hidden dialog when it first goes idle; an action taken
            # before that could be undone by it, so start-up counts as over only then.
            idle = self.probe("idle", s["pid"], 5000)["idle"]
            seen["idle"] = idle
            return found[0] if idle else None
        what = (f"the window marked {name}" + (f" titled {title!r}" if title is not None else "")
                + ("" if visible is None else (" visible" if visible else " hidden")))
        try:
            return wait_for(ready, what, timeout=timeout)
        except CaseFailure:
            raise CaseFailure(f"timed out after {timeout:g} s waiting for {what}; last seen: "
                              + ", ".join(f"{k} {v!r}" for k, v in seen.items())
                              + "; " + self.describe_started()) from None

    def describe_started(self):
        """The case's programs and the visible windows, for a failure that found no window."""
        parts = [p.describe() for p in self.procs]
        try:
            shown = [(w["class"], w["text"], w["pid"]) for w in self.windows() if w["visible"]]
            parts.append(f"visible windows {shown!r}")
        except ProbeError as e:
            parts.append(f"no window list: {e}")
        return "; ".join(parts)

    def started(self, app, title=None, timeout=30):
        """Waits until a normal start is over: the marked window is visible with the skin's title."""
        if title is None:
            title = self.default_skin.title
        return self.main_window(app.instance_name, timeout=timeout, title=title, visible=True)

    # -- input --

    def key(self, hwnd, keys):
        """Sends real key strokes to a Wine window: X focus on its own X window, then xdotool."""
        props = self.state(hwnd).get("props", {})
        xwin = props.get("__wine_x11_whole_window")
        expect(xwin, f"window {hwnd} has no X window to send keys to")
        subprocess.run(["timeout", "10", "xdotool", "windowfocus", "--sync", str(xwin)], env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["timeout", "10", "xdotool", "key", "--clearmodifiers", *keys.split()], env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def click(self, x, y):
        # No --sync: it waits for the pointer to move, forever if it is already there. The
        # server handles the motion before the click in any case.
        subprocess.run(["timeout", "10", "xdotool", "mousemove", str(x), str(y), "click", "1"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pointer(self, *steps):
        """Runs xdotool pointer steps in one go, e.g. ("mousemove", 10, 20), ("mousedown", 1),
        ("sleep", 0.1): moves, presses and releases in the order given."""
        args = ["timeout", "20", "xdotool"]
        for step in steps:
            args += [str(a) for a in step]
        subprocess.run(args, env=self.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def double_click(self, x, y):
        """Two clicks on one spot, close enough in time to make a double-click."""
        self.pointer(("mousemove", x, y), ("sleep", 0.1), ("click", "--repeat", 2, "--delay", 80, 1))

    def click_child(self, hwnd, match):
        """Clicks the middle of the first child for which match(child) holds."""
        children = [c for c in self.state(hwnd)["children"] if match(c)]
        expect(children, f"window {hwnd} has no such child")
        l, t, r, b = children[0]["screen"]
        self.click((l + r) // 2, (t + b) // 2)

    def post(self, hwnd, msg, wparam=0, lparam=0):
        expect(self.probe("post", hwnd, msg, wparam, lparam)["ok"], f"posting message {msg} to {hwnd} failed")

    def command(self, hwnd, ident):
        self.post(hwnd, WM_COMMAND, ident, 0)

    def right_click(self, x, y):
        self.pointer(("mousemove", x, y), ("sleep", 0.1), ("click", 3))

    def hover(self, x, y):
        """Rests the pointer on a spot, arriving with a small move as a hand would."""
        self.pointer(("mousemove", x - 2, y - 2), ("sleep", 0.1), ("mousemove", x, y))

    # -- the notification area --

    # Wine's taskbar gives each notification icon a slot of SM_CXSMICON plus a border of 2 on
    # either side, placed right to left from the screen's right edge (measured: 20 pixels).
    TRAY_SLOT = 20

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle (Windows screen coordinates, which are the X root's
        here): rows of (r, g, b)."""
        r = subprocess.run(["timeout", "30", "import", "-display", self.display, "-window", "root",
                            "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                           capture_output=True, timeout=40)
        expect(r.returncode == 0 and len(r.stdout) == width * height * 3,
               f"a screenshot of {width}x{height}+{x}+{y} failed: {r.stderr.decode(errors='replace').strip()}")
        data = r.stdout
        return [[tuple(data[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
                for row in range(height)]

    def taskbar(self):
        """The virtual desktop's taskbar window (Shell_TrayWnd), or None before Wine's desktop
        has made it (it comes with the first program that opens a window)."""
        bars = [w for w in self.windows() if w["class"] == "Shell_TrayWnd" and w["visible"]]
        expect(len(bars) <= 1, f"expected one visible taskbar, found {bars}")
        return bars[0] if bars else None

    def tray_icons(self):
        """The centres of the icons in the notification area, rightmost first: the slots from the
        right edge that hold any pixel of another colour than the taskbar's own. No taskbar, no icons."""
        bar = self.taskbar()
        if bar is None:
            return []
        left, top, right, bottom = bar["rect"]
        width = min(right - left, self.TRAY_SLOT * 10)
        pixels = self.grab(right - width, top, width, bottom - top)
        # The slot's border is the taskbar's colour.
        background = pixels[0][width - 1]
        icons = []
        for slot in range(width // self.TRAY_SLOT):
            x1 = width - slot * self.TRAY_SLOT
            x0 = x1 - self.TRAY_SLOT
            if not any(p != background for row in pixels for p in row[x0:x1]):
                break
            icons.append((right - width + (x0 + x1) // 2, (top + bottom) // 2))
        return icons

    def tray_icon(self, timeout=20):
        """Waits for exactly one icon in the notification area and returns its centre."""
        icons = wait_for(lambda: (lambda i: i if len(i) == 1 else None)(self.tray_icons()),
                         "exactly one icon in the notification area", timeout=timeout)
        return icons[0]

    def no_tray_icon(self, timeout=20):
        wait_for(lambda: not self.tray_icons(), "the notification area to be empty", timeout=timeout)

    def popup_menu(self, pid, timeout=10):
        """Waits for a visible popup menu window of the process; returns its window entry."""
        def find():
            menus = [w for w in self.windows_of(pid) if w["class"] == "#32768" and w["visible"]]
            return menus[0] if menus else None
        return wait_for(find, f"a popup menu of process {pid}", timeout=timeout)

    def no_popup_menu(self, pid, timeout=10):
        wait_for(lambda: not [w for w in self.windows_of(pid) if w["class"] == "#32768" and w["visible"]],
                 f"the popup menu of process {pid} to close", timeout=timeout)

    def tooltip_text_length(self, near, timeout=10):
        """Waits for a visible tooltip of the taskbar's process above the point near, and returns
        the length of its text (WM_GETTEXTLENGTH; the text itself cannot cross processes here)."""
        bar = self.taskbar()
        expect(bar is not None, "no taskbar")

        def find():
            for w in self.windows_of(bar["pid"]):
                l, t, r, b = w["rect"]
                if w["class"] == "tooltips_class32" and w["visible"] and l - 40 <= near[0] <= r + 40:
                    return w
            return None
        tip = wait_for(find, "the icon's tooltip", timeout=timeout)
        return self.probe("send", tip["hwnd"], WM_GETTEXTLENGTH, 0, 0)["result"]

    # -- the registry of the session's prefix --

    def _reg(self, *args):
        return subprocess.run(["timeout", "60", WINE64, "reg", *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=70)

    def reg_query(self, key, name):
        """(type, data) of a value as `reg query` prints it, or None when the value is absent."""
        r = self._reg("query", key, "/v", name)
        if r.returncode != 0:
            return None
        for line in r.stdout.decode("utf-8", errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                return parts[1], parts[2] if len(parts) > 2 else ""
        raise CaseFailure(f"reg query {key} /v {name}: unreadable answer {r.stdout!r}")

    def reg_add(self, key, name, kind, data):
        r = self._reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")
        expect(r.returncode == 0, f"reg add {key} /v {name} failed: {r.stdout!r} {r.stderr!r}")

    def reg_delete(self, key, name):
        """Removes the value if it is there."""
        self._reg("delete", key, "/v", name, "/f")


# ---- running a table of cases ------------------------------------------------------------

def options(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--exe", required=True, help="Tavoro.exe to test")
    parser.add_argument("--probe-dir", required=True, help="folder of probe.exe and probehook.dll")
    parser.add_argument("--source-dir", required=True, help="the source tree (for scripts/lib.sh)")
    parser.add_argument("--default-skin", default="", help="the packed default skin, Skins/main.skin")
    parser.add_argument("--host-bin", default="", help="the host build's tools (skinpack, skinview)")
    parser.add_argument("--case", action="append", default=[], help="run only cases whose name contains this")
    parser.add_argument("--budget", type=int, default=280, help="seconds this script may take")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    return parser.parse_args()


def _terminate(signum, frame):
    raise SystemExit(f"stopped by signal {signum}")


def run(script, description, cases):
    """Runs (name, function) cases in one session; each failure names its case. Exit status 1 on any."""
    opts = options(description)
    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGINT, _terminate)
    selected = [(n, f) for n, f in cases if not opts.case or any(c in n for c in opts.case)]
    failed = []
    if not selected:
        print(f"FAIL [{script}]: no case matches {opts.case}", flush=True)
        return 1
    try:
        with Session(opts, script) as session:
            print(f"{script}: display {session.display}, prefix {session.prefix}", flush=True)
            for name, fn in selected:
                if session.time_left() < 20:
                    print(f"FAIL [{script}] {name}: not run, the time budget is spent", flush=True)
                    failed.append(name)
                    continue
                t0 = time.monotonic()
                try:
                    fn(session)
                    print(f"ok   [{script}] {name} ({time.monotonic() - t0:.1f} s)", flush=True)
                except (CaseFailure, ProbeError) as e:
                    print(f"FAIL [{script}] {name}: {e}", flush=True)
                    failed.append(name)
                except Exception:
                    print(f"FAIL [{script}] {name}: unexpected error", flush=True)
                    traceback.print_exc(file=sys.stdout)
                    failed.append(name)
                finally:
                    session.reset()
    except SystemExit as e:
        print(f"FAIL [{script}]: {e}", flush=True)
        return 1
    except Exception:
        print(f"FAIL [{script}]: the session could not be set up or torn down", flush=True)
        traceback.print_exc(file=sys.stdout)
        return 1
    print(f"[{script}] {len(selected) - len(failed)} of {len(selected)} cases passed"
          + (": failed " + ", ".join(failed) if failed else ""), flush=True)
    return 1 if failed else 0
