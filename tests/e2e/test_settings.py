#!/usr/bin/env python3
"""config.ini beside the exe chooses Skins\\<name>.skin; a skin that cannot be loaded is
reported once and the built-in skin is used."""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavoro_e2e import MESSAGE_BOX_TITLE, CaseFailure, expect, expect_equal, holds, run, wait_for


def skin_set(s):
    """Valid skins told apart by title and initial size, none of them the built-in look."""
    base = s.default_skin
    made = {}
    for i, (name, title) in enumerate([("main", "e2e main"), ("blue", "e2e blue"), ("", "e2e empty name"),
                                       ("..\\outside", "e2e outside")]):
        made[name] = base.with_title(title).with_initial_size(*base.variant_size(20 + 17 * i, 10 + 13 * i))
    return made


def comments(size):
    """Comment lines of about `size` bytes in all."""
    return ("; " + "x" * 76 + "\n") * (size // 80)


# config.ini text (None: no file) and the skin it must select.
CONFIG_TABLE = [
    ("no config.ini", None, "main"),
    ("[Main] Skin=blue", "[Main]\nSkin=blue\n", "blue"),
    ("lower-case section and key", "[main]\nskin=blue\n", "blue"),
    ("quoted value", '[Main]\nSkin="blue"\n', "blue"),
    ("blanks around the value", "[Main]\nSkin =   blue   \n", "blue"),
    ("the key only under another section", "[Other]\nSkin=blue\n", "main"),
    ("section Main without the key", "[Main]\nColour=blue\n\n[Other]\nSkin=blue\n", "main"),
    ("an empty config.ini", "", "main"),
    ("an empty value names Skins\\.skin", "[Main]\nSkin=\n", ""),
    ("a relative name is used as it is", "[Main]\nSkin=..\\outside\n", "..\\outside"),
    # Only the first 64 KB of config.ini are read.
    ("a 200 KB config.ini gives the value in its first 64 KB",
     "[Main]\nSkin=blue\n" + comments(200_000) + "[Other]\nSkin=main\n", "blue"),
    ("a value beyond the first 64 KB is not read", "[Main]\nColour=red\n" + comments(100_000) + "Skin=blue\n",
     "main"),
]


def config_case(config, expected):
    def case(s):
        skins = skin_set(s)
        app = s.new_app("config", skins={k: v for k, v in skins.items()}, config=config)
        proc = s.start(app)
        want = skins[expected]
        hwnd = s.started(app, title=want.title)
        l, t, r, b = s.state(hwnd)["rect"]
        expect_equal((r - l, b - t), want.initial, f"window size with the skin {expected!r}")
        expect_equal(s.message_boxes(), [], "message boxes")
        expect(proc.alive(), "the program ended")
    return case


# config.ini, what to put into Skins (name -> how to make its bytes from the default skin),
# the name whose file fails to load, and text the cause must contain where the format fixes it
# (a callable gets the default skin).
BROKEN_TABLE = [
    ("a skin file named by config.ini that does not exist", "[Main]\nSkin=absent\n", {"main": "variant"}, "absent",
     []),
    ("no Skins\\main.skin", None, {}, "main", []),
    ("a skin cut off halfway", None, {"main": lambda d: d[:len(d) // 2]}, "main", []),
    ("a skin cut off inside its sizes", None, {"main": lambda d: d[:10]}, "main", []),
    ("an empty skin file", None, {"main": lambda d: b""}, "main", []),
    ("a file of garbage", None, {"main": lambda d: b"this is no skin. " * 40}, "main", ["Error bfType"]),
    ("a skin whose first bitmap is not a bitmap", None, {"main": "no-BM"}, "main",
     ["Error bfType", lambda k: str(k.first_bitmap_offset)]),
    ("a skin whose first bitmap has an OS/2 header", None, {"main": "os2"}, "main", ["OS/2"]),
]


def broken_bytes(s, how):
    base = s.default_skin
    if how == "variant":
        return base.with_title("e2e should not load").with_initial_size(*base.variant_size()).data
    if how in ("no-BM", "os2"):
        pos = base.first_bitmap_offset
        if base.data[pos:pos + 2] != b"BM":
            raise CaseFailure("the default skin has no bitmap where the format puts the first one")
        if how == "no-BM":
            return base.data[:pos] + b"XM" + base.data[pos + 2:]
        # biSize, right after the 14-byte file header: 12 is the old OS/2 core header.
        return base.data[:pos + 14] + (12).to_bytes(4, "little") + base.data[pos + 18:]
    return how(base.data)


def broken_case(config, skins, failing, causes):
    def case(s):
        app = s.new_app("broken", skins={n: broken_bytes(s, how) for n, how in skins.items()}, config=config)
        proc = s.start(app)
        path = app.skin_win(failing)
        box = wait_for(lambda: s.message_boxes(), f"a message box titled {MESSAGE_BOX_TITLE!r}", timeout=30)
        expect_equal(len(box), 1, "message boxes shown at once")
        texts = [c["text"] for c in s.state(box[0])["children"] if c["class"].lower() == "static" and c["text"]]
        text = " ".join(texts)
        print(f"     message: {text!r}")
        expect(path.lower() in text.lower(), f"the message should name {path}; it says {text!r}")
        cause = text.lower().replace(path.lower(), "")
        expect(sum(ch.isalpha() for ch in cause) >= 3, f"the message should give a cause besides the path: {text!r}")
        for want in causes:
            want = want(s.default_skin) if callable(want) else want
            expect(want in text, f"the message should say {want!r}: {text!r}")
        s.click_child(box[0], lambda c: c["class"].lower() == "button")
        wait_for(lambda: not s.state(box[0])["exists"], "the message box to close")
        # Then the program runs with the built-in skin, and says nothing more.
        built_in = s.default_skin
        hwnd = s.started(app, title=built_in.title)
        l, t, r, b = s.state(hwnd)["rect"]
        expect_equal((r - l, b - t), built_in.initial, "window size with the built-in skin")
        holds(lambda: not s.message_boxes() and proc.alive(), "no second message box, program running", seconds=1.5)
    return case


CASES = [(f"config: {label}", config_case(config, expected)) for label, config, expected in CONFIG_TABLE] + [
    (f"broken skin: {label}", broken_case(config, skins, failing, causes))
    for label, config, skins, failing, causes in BROKEN_TABLE
]

if __name__ == "__main__":
    sys.exit(run("settings", __doc__, CASES))
