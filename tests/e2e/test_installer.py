#!/usr/bin/env python3
"""The installer and uninstaller, run silently (/S) as an administrator's deployment would, in
a throwaway prefix: what lands where, the entry in the installed programs, an upgrade over a
running copy with changed settings that starts the new program again as the old one was
(shown, or hidden in the tray), an upgrade that fails on a file held open and says so, an
uninstall that keeps its entry while a file it cannot remove remains, and an uninstall that
leaves nothing of ours behind but keeps what the user added.

Run with --installer <Tavoro-Setup-VERSION.exe> and --exe <the stripped Tavoro.exe it holds>
(scripts/test passes both after scripts/package)."""

import os
import re
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tavoro_e2e as e2e
from tavoro_e2e import CaseFailure, SkinBytes, expect, expect_equal, run, wait_for

WINE64 = e2e.WINE64
INSTALL_WIN = "C:\\Program Files\\Tavoro"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavoro"
RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
RUN_VALUE = "tavoro"
FEATURE_KEY = "HKCU\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
EMULATION_KEY = FEATURE_KEY + "FEATURE_BROWSER_EMULATION"
GPU_KEY = FEATURE_KEY + "FEATURE_GPU_RENDERING"
FEATURE_MARKS_KEY = "HKCU\\Software\\Tavoro\\FeatureControl\\Tavoro.exe"
SHORTCUT = ("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Tavoro.lnk")
OUR_FILES = ("Tavoro.exe", "openurl.exe", "config.ini", "Uninstall.exe", os.path.join("Skins", "main.skin"))
FIRST_CONFIG = b"[Main]\r\nSkin=main\r\n"
ID_TRAY_RUNATSTARTUP = 32774
SETUP_ENDS_WITHIN = 120  # seconds for one silent run, with a running copy to wait for
EFFECTS_WITHIN = 60  # the uninstaller hands over to a copy of itself and returns at once


def installer_path():
    """The setup file, from --installer (this script's own option, taken off before the driver's)."""
    if "--installer" not in sys.argv:
        raise SystemExit("usage: test_installer.py --installer SETUP.exe --exe Tavoro.exe ...")
    i = sys.argv.index("--installer")
    path = os.path.abspath(sys.argv[i + 1])
    del sys.argv[i:i + 2]
    return path


INSTALLER = installer_path()


def exe_version(path):
    """The product version in an executable's version resource, as "a.b.c.d"."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise CaseFailure(f"{path} has no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 16)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


class Installed:
    """The installed copy, shaped like the driver's AppDir for Session.start and started."""

    def __init__(self, s):
        self.win = INSTALL_WIN
        self.unix = os.path.join(s.prefix, "drive_c", "Program Files", "Tavoro")
        self.exe_name = "Tavoro.exe"
        self.instance_name = "Tavoro"
        self.exe_win = self.win + "\\Tavoro.exe"

    def path(self, *parts):
        return os.path.join(self.unix, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write(self, data, *parts):
        with open(self.path(*parts), "wb") as f:
            f.write(data)


# ---- the prefix and the registry -----------------------------------------------------------

def prepare(s):
    """What an installer needs in a test prefix: Wine's menu builder off (it would write
    launchers into the real home) and the user's shell folders as plain folders, not links
    into the home of whoever runs the tests."""
    overrides = s.env.get("WINEDLLOVERRIDES", "")
    if "winemenubuilder" not in overrides:
        s.env["WINEDLLOVERRIDES"] = overrides + ";winemenubuilder.exe=d"
    users = os.path.join(s.prefix, "drive_c", "users")
    for user in os.listdir(users):
        home = os.path.join(users, user)
        if os.path.islink(home) or not os.path.isdir(home):
            continue
        for name in os.listdir(home):
            entry = os.path.join(home, name)
            if os.path.islink(entry):
                os.unlink(entry)
                os.makedirs(entry)


def reg(s, *args):
    return subprocess.run(["timeout", "60", WINE64, "reg", *args], env=s.env, capture_output=True, text=True,
                          timeout=70)


def reg_values(s, key, *view):
    """The values of a key as {name: (type, data)}, or None when the key does not exist."""
    result = reg(s, "query", key, *view)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        parts = re.split(r"\s{4}", line.strip(), maxsplit=2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def run_value(s, hive, *view):
    values = reg_values(s, f"{hive}\\{RUN_KEY}", *view) or {}
    return values.get(RUN_VALUE)


def feature_value(s, key, exe="Tavoro.exe"):
    return (reg_values(s, key) or {}).get(exe)


def shortcut_path(s):
    return os.path.join(s.prefix, "drive_c", *SHORTCUT)


def wine_processes(s, needle):
    """Unix processes of this prefix whose command line holds needle (case-insensitive)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if f"WINEPREFIX={s.prefix}".encode() in env and needle.lower() in cmdline.lower():
            found.append(int(pid))
    return found


# ---- running the installer and the uninstaller ---------------------------------------------

def run_setup(s, *args):
    """Runs the setup file with wine64 and returns its exit code."""
    try:
        result = subprocess.run(["timeout", "-k", "5", str(SETUP_ENDS_WITHIN), WINE64, INSTALLER, *args],
                                env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=SETUP_ENDS_WITHIN + 20)
    except subprocess.TimeoutExpired:
        raise CaseFailure(f"the installer did not end within {SETUP_ENDS_WITHIN} s") from None
    return result.returncode


def install(s):
    prepare(s)
    code = run_setup(s, "/S")
    expect_equal(code, 0, "the silent installer's exit code")
    app = Installed(s)
    expect(os.path.isfile(app.path("Tavoro.exe")), "no Tavoro.exe after a silent install")
    return app


def uninstall(s, expect_done=True):
    """Runs the uninstall command the installed-programs entry gives, silently, and waits
    until its work is done: it returns at once and goes on in a copy of itself."""
    values = reg_values(s, UNINSTALL_KEY)
    expect(values is not None, "no uninstall entry to run")
    command = values.get("UninstallString", ("", ""))[1]
    match = re.fullmatch(r'"([^"]+)"', command)
    expect(match, f"the uninstall command is not one quoted path: {command!r}")
    subprocess.run(["timeout", "-k", "5", "60", WINE64, match.group(1), "/S"], env=s.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=80)
    if expect_done:
        wait_for(lambda: reg_values(s, UNINSTALL_KEY) is None, "the uninstaller to remove its entry",
                 timeout=EFFECTS_WITHIN)
    # The entry goes last; the copy then ends.
    wait_for(lambda: not wine_processes(s, "~nsu"), "the uninstaller's copy of itself to end",
             timeout=20 if expect_done else EFFECTS_WITHIN)


def expect_nothing_of_ours(s, app, user_files=()):
    """Every file, shortcut and registry value we made is gone; files the user added stay."""
    for name in OUR_FILES:
        expect(not os.path.exists(app.path(name)), f"{name} is still installed")
    for name in user_files:
        expect(os.path.isfile(app.path(name)), f"the user's {name} was removed")
    if not user_files and os.path.exists(app.unix):
        raise CaseFailure(f"the install folder remains, holding {os.listdir(app.unix)}")
    expect(not os.path.exists(shortcut_path(s)), "the Start menu shortcut remains")
    expect(reg_values(s, UNINSTALL_KEY) is None, "the uninstall entry remains")
    for hive in ("HKLM", "HKCU"):
        expect(run_value(s, hive) is None, f"the run-at-log-on value remains under {hive}")
    expect(run_value(s, "HKLM", "/reg:32") is None, "the run-at-log-on value remains in the 32-bit view")


# ---- the cases -----------------------------------------------------------------------------

def install_lays_out_the_program(s):
    app = install(s)
    expect_equal(app.read("Tavoro.exe"), open(s.exe, "rb").read(), "the installed Tavoro.exe (bytes)")
    expect_equal(app.read("Skins", "main.skin"), s.default_skin.data, "the installed Skins\\main.skin (bytes)")
    expect_equal(app.read("config.ini"), FIRST_CONFIG, "the installed config.ini")
    expect(app.read("openurl.exe")[:2] == b"MZ", "openurl.exe is not a program")
    expect(os.path.isfile(app.path("Uninstall.exe")), "no Uninstall.exe")
    expect_equal(sorted(os.listdir(app.unix)), sorted(["Tavoro.exe", "openurl.exe", "config.ini", "Uninstall.exe",
                                                         "Skins"]), "the install folder")
    expect_equal(os.listdir(app.path("Skins")), ["main.skin"], "the Skins folder")

    link = open(shortcut_path(s), "rb").read() if os.path.exists(shortcut_path(s)) else None
    expect(link is not None, "no Start menu shortcut in the all-users Programs folder")
    target = app.exe_win
    expect(target.encode("cp1252") in link or target.encode("utf-16-le") in link,
           f"the shortcut does not point at {target}")

    version = exe_version(s.exe)
    expect(os.path.basename(INSTALLER) == f"Tavoro-Setup-{version}.exe",
           f"the setup file {os.path.basename(INSTALLER)} does not carry the program's version {version}")
    values = reg_values(s, UNINSTALL_KEY)
    expect(values is not None, "no entry in the installed programs")
    expected = {
        "DisplayName": "Tavoro",
        "DisplayVersion": version,
        "Publisher": "Tavoro",
        "DisplayIcon": target + ",0",
        "InstallLocation": INSTALL_WIN,
        "UninstallString": f'"{INSTALL_WIN}\\Uninstall.exe"',
        "QuietUninstallString": f'"{INSTALL_WIN}\\Uninstall.exe" /S',
    }
    for name, data in expected.items():
        expect_equal(values.get(name), ("REG_SZ", data), f"the uninstall entry's {name}")
    kind, size = values.get("EstimatedSize", ("", ""))
    expect_equal(kind, "REG_DWORD", "the type of EstimatedSize")
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(app.unix) for f in fs)
    expect(abs(int(size, 16) - total // 1024) <= 2,
           f"EstimatedSize {int(size, 16)} KB for {total // 1024} KB of files")
    for name in ("NoModify", "NoRepair"):
        expect_equal(values.get(name), ("REG_DWORD", "0x1"), f"the uninstall entry's {name}")

    # The installed program runs with the skin its config names: no complaint about the skin.
    s.start(app)
    s.started(app)
    expect_equal(s.message_boxes(), [], "message boxes after starting the installed program")


def installer_speaks_chinese(s):
    prepare(s)
    folder = Installed(s).unix
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    proc = subprocess.Popen(["timeout", "-k", "5", "60", WINE64, INSTALLER], env=s.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    s.procs.append(e2e.Proc(proc, "the installer"))

    def setup_window():
        return [w for w in s.windows() if w["visible"] and w["class"] == "#32770" and w["text"] == "Tavoro 安装"]
    hwnd = wait_for(setup_window, "the installer's window titled in Chinese", timeout=30)[0]["hwnd"]
    buttons = {c["text"] for c in s.state(hwnd)["children"] if c["class"] == "Button"}
    for text in ("下一步(&N) >", "取消(&C)"):
        expect(text in buttons, f"no {text!r} button on the first page; buttons: {sorted(buttons)}")
    s.kill_started()
    after = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    expect_equal(after, before, "the install folder after leaving the installer on its first page")


def upgrade_keeps_settings_and_quits_the_running_copy(s):
    app = install(s)
    extra = s.default_skin.with_title("Upgrade kept me")
    app.write(extra.data, "Skins", "extra.skin")
    config = b"; mine\r\n[Main]\r\nSkin=extra\r\n"
    app.write(config, "config.ini")
    app.write(b"damaged", "Skins", "main.skin")
    # The same build goes over itself: a damaged program shows whether the files were replaced.
    shipped_openurl = app.read("openurl.exe")
    app.write(b"MZ damaged", "openurl.exe")
    running = s.start(app)
    hwnd = s.started(app, title="Upgrade kept me")
    # An open About box must not keep the program from quitting.
    s.post(hwnd, e2e.WM_SYSCOMMAND, e2e.IDM_ABOUTBOX)
    wait_for(lambda: [w for w in s.windows() if w["visible"] and w["text"] == e2e.ABOUT_CAPTION],
             "the About box")

    expect_equal(run_setup(s, "/S"), 0, "the upgrade's exit code")
    expect(running.wait_exit(5), "the running copy still runs after the upgrade")
    # The upgrade started the new program again, shown as the old one was.
    restarted = s.started(app, title="Upgrade kept me")
    expect(restarted != hwnd, "the old window is still there")
    expect_equal(app.read("config.ini"), config, "config.ini after the upgrade")
    expect_equal(app.read("Skins", "extra.skin"), extra.data, "the user's extra skin after the upgrade")
    expect_equal(app.read("Skins", "main.skin"), s.default_skin.data, "Skins\\main.skin after the upgrade")
    expect_equal(app.read("Tavoro.exe"), open(s.exe, "rb").read(), "Tavoro.exe after the upgrade")
    expect(app.read("openurl.exe") == shipped_openurl, "openurl.exe was not replaced by the upgrade")

    s.start(app)
    s.started(app, title="Upgrade kept me")
    close(s, app, restarted)


def close(s, app, hwnd):
    """Ends a copy the setup started, which the session does not know of, as its menu would."""
    s.command(hwnd, e2e.ID_TRAY_CLOSE)
    wait_for(lambda: not s.marked(app.instance_name), "the restarted program to end")


def upgrade_restarts_a_hidden_program_hidden(s):
    app = install(s)
    app.write(FIRST_CONFIG, "config.ini")
    running = s.start(app, "-h")
    hwnd = s.main_window(app.instance_name, title=s.default_skin.title, visible=False)
    expect_equal(run_setup(s, "/S"), 0, "the upgrade's exit code")
    expect(running.wait_exit(5), "the running copy still runs after the upgrade")
    restarted = s.main_window(app.instance_name, title=s.default_skin.title, visible=False)
    expect(restarted != hwnd, "the old hidden window is still there")
    e2e.holds(lambda: not s.state(restarted)["visible"], "the restarted program hidden in the tray", seconds=2)
    close(s, app, restarted)


def upgrade_over_a_file_held_open_fails(s):
    app = install(s)
    # An older version's record, which a failed upgrade must leave as it is.
    expect_equal(reg(s, "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.9.0.0", "/f").returncode, 0,
                 "setting an older version record")
    app.write(b"MZ old", "Tavoro.exe")
    held = INSTALL_WIN + "\\Tavoro.exe"
    s.probe("holdfile", held)
    try:
        code = run_setup(s, "/S")
    finally:
        s.probe("release", held)
    expect(code != 0, "the silent setup reported success although Tavoro.exe could not be replaced")
    expect_equal(reg_values(s, UNINSTALL_KEY).get("DisplayVersion"), ("REG_SZ", "0.9.0.0"),
                 "the version record after the failed upgrade")
    expect_equal(app.read("Tavoro.exe"), b"MZ old", "Tavoro.exe after the failed upgrade")
    # Once the file is free the same setup succeeds.
    expect_equal(run_setup(s, "/S"), 0, "the exit code of the setup run again")
    expect_equal(app.read("Tavoro.exe"), open(s.exe, "rb").read(), "Tavoro.exe after the second run")
    expect_equal(reg_values(s, UNINSTALL_KEY).get("DisplayVersion"), ("REG_SZ", exe_version(s.exe)),
                 "the version record after the second run")


def uninstall_keeps_its_entry_while_a_file_remains(s):
    # No skins a user left from an earlier case: the folder must go in the end.
    shutil.rmtree(Installed(s).unix, ignore_errors=True)
    app = install(s)
    held = INSTALL_WIN + "\\openurl.exe"
    s.probe("holdfile", held)
    try:
        uninstall(s, expect_done=False)
        expect(os.path.isfile(app.path("openurl.exe")), "the file held open is gone")
        expect(reg_values(s, UNINSTALL_KEY) is not None, "the uninstall entry went while a file of ours remains")
    finally:
        s.probe("release", held)
    # Free again: the entry still uninstalls it all.
    uninstall(s)
    expect_nothing_of_ours(s, app)


def uninstall_quits_the_program_and_keeps_user_skins(s):
    app = install(s)
    # Whatever an earlier case configured: the bundled skin, so the start is a known one.
    app.write(FIRST_CONFIG, "config.ini")
    mine = SkinBytes(s.default_skin.data).with_title("Mine")
    app.write(mine.data, "Skins", "mine.skin")
    # Another program's browser setting, which the uninstall must leave alone.
    expect_equal(reg(s, "add", EMULATION_KEY, "/v", "other.exe", "/t", "REG_DWORD", "/d", "7000", "/f").returncode, 0,
                 "adding another program's browser setting")
    running = s.start(app, "-h")
    hwnd = s.main_window(app.instance_name, title=s.default_skin.title, visible=False)
    # The program set the control's document mode and GPU rendering for itself, and marked them.
    wait_for(lambda: feature_value(s, GPU_KEY) is not None, "the program's browser settings", timeout=10)
    expect_equal(feature_value(s, EMULATION_KEY), ("REG_DWORD", "0x2af9"), "the program's document mode")
    expect(reg_values(s, FEATURE_MARKS_KEY), "the program marked no browser setting as its own")
    # The program registers itself per machine; a user who may not write there gets a per-user value.
    s.command(hwnd, ID_TRAY_RUNATSTARTUP)
    wait_for(lambda: run_value(s, "HKLM"), "the program's own run-at-log-on value", timeout=10)
    result = reg(s, "add", f"HKCU\\{RUN_KEY}", "/v", RUN_VALUE, "/d", f'"{app.exe_win}" -h', "/f")
    expect_equal(result.returncode, 0, "adding the per-user run value")

    uninstall(s)
    expect(running.wait_exit(5), "the hidden program still runs after the uninstall")
    expect_nothing_of_ours(s, app, user_files=[os.path.join("Skins", "mine.skin")])
    expect_equal(os.listdir(app.unix), ["Skins"], "what the install folder holds after the uninstall")
    expect_equal(app.read("Skins", "mine.skin"), mine.data, "the user's skin")
    # The settings the program wrote are gone, with their marks; another program's stays.
    expect(feature_value(s, EMULATION_KEY) is None, "the program's document mode remains")
    expect(feature_value(s, GPU_KEY) is None, "the program's GPU rendering remains")
    expect(reg_values(s, FEATURE_MARKS_KEY) is None, "the marks of the program's browser settings remain")
    expect_equal(feature_value(s, EMULATION_KEY, "other.exe"), ("REG_DWORD", "0x1b58"),
                 "another program's browser setting")


def uninstall_leaves_nothing(s):
    # A machine that never had it: no files a user left from an earlier case.
    shutil.rmtree(Installed(s).unix, ignore_errors=True)
    # A document mode the user chose for the program, which it never wrote: it stays.
    expect_equal(reg(s, "add", EMULATION_KEY, "/v", "Tavoro.exe", "/t", "REG_DWORD", "/d", "10001", "/f").returncode,
                 0, "adding the user's own document mode")
    app = install(s)
    uninstall(s)
    expect_nothing_of_ours(s, app)
    expect_equal(feature_value(s, EMULATION_KEY), ("REG_DWORD", "0x2711"), "the user's own document mode")


CASES = [
    ("install lays out the program", install_lays_out_the_program),
    ("the installer speaks Chinese", installer_speaks_chinese),
    ("an upgrade keeps settings and quits the running copy", upgrade_keeps_settings_and_quits_the_running_copy),
    ("an upgrade over a hidden running program leaves the new one running hidden",
     upgrade_restarts_a_hidden_program_hidden),
    ("an upgrade that cannot replace a file held open fails and keeps the old version record",
     upgrade_over_a_file_held_open_fails),
    ("an uninstall that cannot remove a file held open keeps its entry", uninstall_keeps_its_entry_while_a_file_remains),
    ("uninstall quits the program and keeps the user's skins", uninstall_quits_the_program_and_keeps_user_skins),
    ("uninstall leaves nothing", uninstall_leaves_nothing),
]

if __name__ == "__main__":
    sys.exit(run("installer", __doc__, CASES))
