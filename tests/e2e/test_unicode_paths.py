#!/usr/bin/env python3
"""The program in a deep folder with Chinese names and spaces, under a Chinese executable
name, every path longer than MAX_PATH: one instance by the Chinese base name, config.ini in
UTF-8 or UTF-16 naming a skin with a Chinese name, that skin loaded, a broken one reported with
its full path; and the manifest the executable carries."""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import WM_CLOSE, expect, expect_equal, holds, run, wait_for

EXE_NAME = "淘 视频.exe"
SKIN_NAME = "蓝色"
FOLDER_LENGTH = 300  # the program's path is then 309 characters, config.ini's 311
SECOND_START_ENDS_WITHIN = 20  # seconds; generous for a loaded machine

_folders = 0


def deep_folder(label):
    """A folder under C:\\e2e whose Windows path is exactly FOLDER_LENGTH characters: nested
    folders "深层 文件夹 NN", the last one filled up with "末 层夹夹..."."""
    global _folders
    _folders += 1
    folder = f"e2e\\deep{_folders:02d}-{label}"
    for i in range(10, 100):
        if len("C:\\" + folder) + 20 > FOLDER_LENGTH:
            break
        folder += f"\\深层 文件夹 {i}"
    rest = FOLDER_LENGTH - len("C:\\" + folder)
    folder += "\\末 层" + "夹" * (rest - 4)
    assert len("C:\\" + folder) == FOLDER_LENGTH
    return folder


def skin_set(s):
    """Skins\\main.skin and Skins\\蓝色.skin, told apart by title and initial size."""
    base = s.default_skin
    return {"main": base.with_title("e2e main").with_initial_size(*base.variant_size(20, 10)),
            SKIN_NAME: base.with_title("蓝色 e2e").with_initial_size(*base.variant_size(45, 31))}


def install(s, label, skins, config=None, encoding="utf-8"):
    app = s.new_app(label, exe_name=EXE_NAME, skins=skins, folder=deep_folder(label))
    expect(len(app.exe_win) > 260, f"the program's path is only {len(app.exe_win)} characters")
    if config is not None:
        app.write_config(config, encoding)
    return app


def expect_skin(s, app, hwnd, skin, what):
    st = s.state(hwnd)
    l, t, r, b = st["rect"]
    expect_equal(st["text"], skin.title, f"window title ({what})")
    expect_equal((r - l, b - t), skin.initial, f"window size ({what})")


# config.ini (text, encoding; None: no file) and the skin it must select.
CONFIG_TABLE = [
    ("UTF-16 little-endian config.ini", f"[Main]\nSkin={SKIN_NAME}\n", "utf-16-le", SKIN_NAME),
    ("UTF-16 big-endian config.ini, lower-case names", f"[main]\nskin = {SKIN_NAME}\n", "utf-16-be", SKIN_NAME),
    ("no config.ini", None, None, "main"),
]


def config_case(config, encoding, expected):
    def case(s):
        skins = skin_set(s)
        app = install(s, "config", skins, config, encoding)
        proc = s.start(app)
        hwnd = s.started(app, title=skins[expected].title)
        expect_skin(s, app, hwnd, skins[expected], f"Skins\\{expected}.skin")
        expect_equal(s.message_boxes(), [], "message boxes")
        expect(proc.alive(), "the program ended")
    return case


def one_instance_by_the_chinese_name(s):
    skins = skin_set(s)
    app = install(s, "instance", skins, f"[Main]\r\nSkin={SKIN_NAME}\r\n", "utf-8")
    first = s.start(app)
    hwnd = s.started(app, title=skins[SKIN_NAME].title)
    expect_skin(s, app, hwnd, skins[SKIN_NAME], "UTF-8 config.ini naming the Chinese skin")
    expect_equal(app.instance_name, "淘 视频", "instance name")
    expect(s.probe("semaphore", app.instance_name)["exists"], "no instance semaphore named 淘 视频")
    expect_equal(s.probe("prop", hwnd, app.instance_name)["value"], 1, "the window's instance property")

    # Hidden in the tray, then started again from the same deep folder.
    s.post(hwnd, WM_CLOSE)
    wait_for(lambda: not s.state(hwnd)["visible"], "closing to hide the window")
    s.decoy()
    second = s.start(app)
    expect(second.wait_exit(SECOND_START_ENDS_WITHIN),
           f"the second start still runs after {SECOND_START_ENDS_WITHIN} s")
    expect_equal(s.marked(app.instance_name), [hwnd], "windows carrying the instance property")
    wait_for(lambda: s.state(hwnd)["visible"], "the second start to show the first instance's window")
    wait_for(lambda: s.foreground() == hwnd, "the first instance's window to be the foreground window", timeout=5)
    expect(first.alive(), "the first instance ended")


def broken_skin_names_its_full_path(s):
    skins = skin_set(s)
    skins[SKIN_NAME] = skins[SKIN_NAME].data[:len(skins[SKIN_NAME].data) // 2]
    app = install(s, "broken", skins, f"[Main]\nSkin={SKIN_NAME}\n", "utf-16-le")
    proc = s.start(app)
    path = app.skin_win(SKIN_NAME)
    expect(len(path) > 300, f"the skin's path is only {len(path)} characters")
    box = wait_for(lambda: s.message_boxes(), "a message box", timeout=30)
    expect_equal(len(box), 1, "message boxes shown at once")
    text = " ".join(c["text"] for c in s.state(box[0])["children"] if c["class"].lower() == "static" and c["text"])
    expect(path in text, f"the message should name {path}; it says {text!r}")
    s.click_child(box[0], lambda c: c["class"].lower() == "button")
    wait_for(lambda: not s.state(box[0])["exists"], "the message box to close")
    hwnd = s.started(app, title=s.default_skin.title)
    expect_skin(s, app, hwnd, s.default_skin, "the built-in skin")
    holds(lambda: not s.message_boxes() and proc.alive(), "no second message box, program running", seconds=1.5)


WINDOWS_SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WINDOWS_SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


def manifest(s):
    # Read from a copy in a short folder: Wine makes no activation context from a longer path.
    app = s.new_app("manifest")
    wanted = [(WINDOWS_SETTINGS_2005, "dpiAware", "true/pm"),
              (WINDOWS_SETTINGS_2016, "dpiAwareness", "PerMonitorV2, PerMonitor"),
              (WINDOWS_SETTINGS_2016, "longPathAware", "true"), (WINDOWS_SETTINGS_2016, "dpiAware", None)]
    for ns, name, value in wanted:
        expect_equal(s.probe("manifest", app.exe_win, ns, name)["value"], value, f"{name} in {ns}")


CASES = [(f"config: {label}", config_case(config, encoding, expected))
         for label, config, encoding, expected in CONFIG_TABLE] + [
    ("one instance by the Chinese base name; UTF-8 config.ini; a second start shows the hidden window",
     one_instance_by_the_chinese_name),
    ("a broken skin at a long Chinese path is reported with its full path", broken_skin_names_its_full_path),
    ("the executable's manifest: per-monitor DPI aware, long-path aware", manifest),
]

if __name__ == "__main__":
    sys.exit(run("unicode_paths", __doc__, CASES))
