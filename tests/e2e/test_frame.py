#!/usr/bin/env python3
"""End-to-end: the skinned frame, the window shape, moving and resizing the real window.

The program's pixels are compared with skinview's render of the same skin at the same size,
pixel for pixel, everywhere outside the browser area and the caption buttons' rectangles.
Pixels outside the window's shape must show the desktop as it looked before the program
started, and the region the window carries must be exactly the render's opaque pixels.
Besides the default skin, the cases pack skins of their own (corners of different sizes and
cut shapes, a top edge taller than its corner, a right edge wider than its corner) with
skinpack.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tavoro_e2e as e2e  # noqa: E402
from tavoro_e2e import CaseFailure, expect, expect_equal, wait_for  # noqa: E402

SC_MAXIMIZE = 0xF030
KEY = (0xFF, 0x00, 0xFF)
TITLE = "Frame test"
TASKBAR = 38

# ---- images and skins made here ----------------------------------------------------------


def write_bmp(path, width, height, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


# Corners of four different sizes and cuts; edge pieces whose patterns repeat with periods the
# window sizes do not divide, so a tile laid from the wrong origin shows.
def _top_left(x, y):      # 24 x 30, a quarter circle cut at the outer corner
    return KEY if x < 12 and y < 12 and (x - 12) ** 2 + (y - 12) ** 2 > 144 else (40 + x * 5, 60 + y * 4, 90)


def _top_right(x, y):     # 16 x 20, lower than the top-left corner: a notch below it
    return KEY if (15 - x) + y < 6 else (200, 30 + x * 8, 40 + y * 6)


def _bottom_left(x, y):   # 20 x 14, a diagonal cut
    return KEY if x + (13 - y) < 8 else (30 + x * 6, 150, 20 + y * 10)


def _bottom_right(x, y):  # 28 x 22, opaque, taller than the bottom-left corner
    return ((x * 8) % 256, y * 10, 180)


ASYM_IMAGES = {
    "topLeft": (24, 30, _top_left),
    "topRight": (16, 20, _top_right),
    "bottomLeft": (20, 14, _bottom_left),
    "bottomRight": (28, 22, _bottom_right),
    "top": (10, 40, lambda x, y: (x * 20, 100 + y * 3, 50)),        # taller than the top-left corner
    "right": (24, 7, lambda x, y: (90 + x * 5, y * 30, 200)),       # wider than the top-right corner
    "bottom": (9, 10, lambda x, y: (y * 20, 80, 60 + x * 15)),
    "left": (8, 5, lambda x, y: (250 - x * 10, 60 + y * 30, 10)),
}
ASYM_MARGINS = [20, 40, 14, 12]


class Skin:
    """A packed skin with what the comparisons need: its path, browser margins and buttons."""

    def __init__(self, name, path, margins, buttons, initial):
        self.name = name
        self.path = path
        self.margins = margins
        self.buttons = buttons
        self.initial = tuple(initial)
        with open(path, "rb") as f:
            self.bytes = e2e.SkinBytes(f.read())
        self.title = self.bytes.title


def _tool(session, name):
    path = os.path.join(os.path.abspath(session.options.host_bin or ""), name)
    if not os.path.exists(path):
        raise CaseFailure(f"the host tool {path} is missing (pass --host-bin)")
    return path


def pack_manifest(session, manifest, manifest_path, out):
    """Writes the manifest and packs it into `out` with the host's skinpack."""
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f)
    r = subprocess.run([_tool(session, "skinpack"), manifest_path, "-o", out], capture_output=True, text=True,
                       timeout=60)
    expect(r.returncode == 0, f"skinpack failed on {os.path.basename(manifest_path)}: {r.stderr.strip()}")


def anchored_rect(rect, anchors, width, height):
    """A button's rectangle in a client of width x height: a coordinate anchored to the right (2)
    or the bottom (4) edge is measured from that edge."""
    l, t, r, b = rect
    if anchors.get("left") == 2:
        l = width - l
    if anchors.get("right") == 2:
        r = width - r
    if anchors.get("top") == 4:
        t = height - t
    if anchors.get("bottom") == 4:
        b = height - b
    return (l, t, r, b)


def _workdir(session):
    d = getattr(session, "_frame_dir", None)
    if d is None:
        d = tempfile.mkdtemp(prefix="frame-", dir=session.root)
        session._frame_dir = d
    return d


def default_skin(session):
    manifest_path = os.path.join(session.source_dir, "skins", "default", "manifest.json")
    with open(manifest_path, encoding="utf-8") as f:
        m = json.load(f)
    skin = Skin("default", os.path.abspath(session.options.default_skin), m["browserMargins"], m["buttons"],
                m["initialSize"])
    # The buttons' rectangles come from the manifest: it must be the one the packed skin was made from.
    expect_equal(skin.bytes.initial, skin.initial, "initial size of the packed default skin against its manifest")
    return skin


def asym_skin(session, name, initial, minimum, maximum):
    """The skin of uneven corners and edges, with the given sizes."""
    cache = session.__dict__.setdefault("_frame_skins", {})
    if name in cache:
        return cache[name]
    work = _workdir(session)
    images = os.path.join(work, "asym")
    if not os.path.isdir(images):
        os.makedirs(images)
        for piece, (w, h, fn) in ASYM_IMAGES.items():
            write_bmp(os.path.join(images, piece + ".bmp"), w, h, fn)
    manifest = {
        "initialSize": list(initial), "maxSize": list(maximum), "minSize": list(minimum),
        "title": TITLE, "frameKey": "#FF00FF", "browserMargins": ASYM_MARGINS,
        "frame": {piece: piece + ".bmp" for piece in ASYM_IMAGES},
        "buttons": [],
    }
    out = os.path.join(work, name + ".skin")
    pack_manifest(session, manifest, os.path.join(images, name + ".json"), out)
    skin = Skin(name, out, ASYM_MARGINS, [], initial)
    cache[name] = skin
    return skin


def asym(session):
    return asym_skin(session, "asym", (520, 360), (300, 200), (0, 0))


def bounded(session):
    return asym_skin(session, "bounded", (500, 340), (300, 200), (600, 400))


def fixed(session):
    return asym_skin(session, "fixed", (480, 320), (480, 320), (480, 320))


# ---- pixels ------------------------------------------------------------------------------


def _raw(args, what):
    r = subprocess.run(args, capture_output=True, timeout=60)
    if r.returncode != 0:
        raise CaseFailure(f"{what} failed: {r.stderr.decode(errors='replace').strip()}")
    return r.stdout


def render(session, skin, width, height):
    """skinview's picture of the window: (rgb bytes, alpha bytes), row by row."""
    cache = session.__dict__.setdefault("_frame_renders", {})
    key = (skin.path, width, height)
    if key not in cache:
        png = os.path.join(_workdir(session), f"{skin.name}-{width}x{height}.png")
        r = subprocess.run([_tool(session, "skinview"), skin.path, "--size", f"{width}x{height}", "-o", png],
                           capture_output=True, text=True, timeout=60)
        expect(r.returncode == 0, f"skinview failed: {r.stderr.strip()}")
        rgba = _raw(["convert", "png:" + png, "-depth", "8", "rgba:-"], "reading skinview's PNG")
        expect_equal(len(rgba), width * height * 4, "size of skinview's picture")
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        cache[key] = (bytes(rgb), rgba[3::4])
    return cache[key]


class Screen:
    """The X root window as raw RGB, and where Windows' screen origin lies in it."""

    def __init__(self, session):
        self.session = session
        geometry = subprocess.run(["xwininfo", "-root"], env=session.env, capture_output=True, text=True,
                                  timeout=20).stdout
        self.width = int(geometry.split("Width:")[1].split()[0])
        self.height = int(geometry.split("Height:")[1].split()[0])
        self.origin = self._desktop_origin()

    def _desktop_origin(self):
        # Wine's virtual desktop is one X window; Windows' screen coordinates start at its corner.
        r = subprocess.run(["xdotool", "search", "--name", "Wine desktop"], env=self.session.env,
                           capture_output=True, text=True, timeout=20)
        ids = r.stdout.split()
        expect(ids, "no Wine desktop window on the X server")
        g = subprocess.run(["xwininfo", "-id", ids[0]], env=self.session.env, capture_output=True, text=True,
                           timeout=20).stdout
        self.desktop_size = (int(g.split("Width:")[1].split()[0]), int(g.split("Height:")[1].split()[0]))
        return (int(g.split("Absolute upper-left X:")[1].split()[0]),
                int(g.split("Absolute upper-left Y:")[1].split()[0]))

    def grab(self):
        data = _raw(["import", "-display", self.session.display, "-window", "root", "-depth", "8", "rgb:-"],
                    "a screenshot")
        expect_equal(len(data), self.width * self.height * 3, "size of the screenshot")
        return data

    def row(self, shot, x0, y, width):
        """width pixels of screen row y from x0, in Windows screen coordinates."""
        ox, oy = self.origin
        base = ((y + oy) * self.width + x0 + ox) * 3
        return shot[base:base + width * 3]


def screen(session):
    if getattr(session, "_frame_screen", None) is None:
        session._frame_screen = Screen(session)
        # The desktop as it is before any program window: what the cut corners must show.
        session._frame_background = session._frame_screen.grab()
    return session._frame_screen


def _skipped_rects(skin, width, height):
    """The browser area and the caption buttons' rectangles, in client coordinates."""
    ml, mt, mr, mb = skin.margins
    rects = [(ml, mt, width - mr, height - mb)]
    for button in skin.buttons:
        rects.append(anchored_rect(button["rect"], button.get("anchors", {}), width, height))
    return rects


def _segments(width, y, skipped):
    """The x ranges of row y that lie outside every skipped rectangle."""
    cuts = sorted((max(0, l), min(width, r)) for l, t, r, b in skipped if t <= y < b and l < r)
    out, x = [], 0
    for l, r in cuts:
        if l > x:
            out.append((x, l))
        x = max(x, r)
    if x < width:
        out.append((x, width))
    return out


def _region_mask(rects, width, height):
    mask = [bytearray(width) for _ in range(height)]
    for l, t, r, b in rects:
        for y in range(max(0, t), min(height, b)):
            mask[y][max(0, l):min(width, r)] = b"\xff" * (min(width, r) - max(0, l))
    return mask


def frame_fault(session, hwnd, skin):
    """What differs between the window and skinview's render, or None when they agree."""
    scr = screen(session)
    s = session.state(hwnd)
    l, t, r, b = s["rect"]
    w, h = r - l, b - t
    if s["client"] != [0, 0, w, h]:
        return f"client rectangle {s['client']} is not the whole {w}x{h} window"
    dw, dh = scr.desktop_size
    if l < 0 or t < 0 or r > dw or b > dh:
        return f"window {s['rect']} is not wholly on the {dw}x{dh} desktop"
    rgb, alpha = render(session, skin, w, h)

    # The shape: the region the window carries is exactly the render's opaque pixels.
    if s["region"] == "none":
        return "the window has no region"
    mask = _region_mask(s["region"], w, h)
    for y in range(h):
        want = alpha[y * w:(y + 1) * w]
        if bytes(mask[y]) != want:
            x = next(i for i in range(w) if mask[y][i] != want[i])
            return (f"region differs from the render's shape at ({x},{y}): region "
                    f"{'in' if mask[y][x] else 'out'}, render alpha {want[x]}")

    shot = scr.grab()
    background = session._frame_background
    skipped = _skipped_rects(skin, w, h)
    bad, first, through = 0, None, 0
    for y in range(h):
        want = bytearray(rgb[y * w * 3:(y + 1) * w * 3])
        arow = alpha[y * w:(y + 1) * w]
        x = arow.find(0)
        if x >= 0:
            # Outside the shape the desktop shows through, as it was before the program ran.
            under = scr.row(background, l, t + y, w)
            for x in range(x, w):
                if arow[x] == 0:
                    want[x * 3:x * 3 + 3] = under[x * 3:x * 3 + 3]
                    through += 1
        got = scr.row(shot, l, t + y, w)
        for x0, x1 in _segments(w, y, skipped):
            if got[x0 * 3:x1 * 3] == want[x0 * 3:x1 * 3]:
                continue
            for x in range(x0, x1):
                if got[x * 3:x * 3 + 3] != want[x * 3:x * 3 + 3]:
                    bad += 1
                    if first is None:
                        first = (x, y, tuple(got[x * 3:x * 3 + 3]), tuple(want[x * 3:x * 3 + 3]), arow[x])
    if bad:
        x, y, got_px, want_px, a = first
        return (f"{bad} pixels differ from skinview's {w}x{h} render; first at ({x},{y}): screen {got_px}, "
                f"expected {want_px} ({'frame' if a else 'desktop through the cut'})")
    # Around the window the desktop is as it was: no sizing outline or old frame left behind.
    # Wine's taskbar comes up with the program's notification icon; it is not the desktop.
    bar = session.taskbar()
    bar_top = bar["rect"][1] if bar is not None and bar["rect"][3] > bar["rect"][1] else dh
    for y in range(min(dh, bar_top)):
        spans = [(0, dw)] if not t <= y < b else [(0, max(0, l)), (min(dw, r), dw)]
        for x0, x1 in spans:
            if x1 > x0 and scr.row(shot, x0, y, x1 - x0) != scr.row(background, x0, y, x1 - x0):
                x = next(i for i in range(x0, x1)
                         if scr.row(shot, i, y, 1) != scr.row(background, i, y, 1))
                return f"the desktop at ({x},{y}), outside the window {s['rect']}, is not as it was before the program"
    if through == 0:
        # Every skin here cuts its corners: a comparison that saw no cut pixel checked no shape.
        return f"the {w}x{h} render of {skin.name} has no pixel outside the shape"
    return None


def expect_frame(session, hwnd, skin, timeout=10):
    """Waits until the window's pixels and shape equal skinview's render of its current size."""
    seen = []

    def agrees():
        fault = frame_fault(session, hwnd, skin)
        seen[:] = [fault]
        return fault is None
    try:
        wait_for(agrees, "the frame to match", timeout=timeout, interval=0.3)
    except CaseFailure:
        raise CaseFailure(f"{skin.name}: {seen[0]}") from None


# ---- the program and the pointer ---------------------------------------------------------


def start(session, skin):
    screen(session)  # the background is taken before the first window shows
    app = session.new_app(skin.name, skins={"main": skin.bytes})
    session.start(app)
    hwnd = session.started(app, title=skin.title)
    return hwnd, session.state(hwnd)["pid"]


def rect(session, hwnd):
    return session.state(hwnd)["rect"]


def settle(session, pid):
    expect(session.probe("idle", pid, 5000)["idle"], "the program did not go idle")


def place(session, hwnd, pid, x, y, w, h):
    expect(session.probe("setpos", hwnd, x, y, w, h)["ok"], "SetWindowPos failed")
    wait_for(lambda: rect(session, hwnd) == [x, y, x + w, y + h], f"the window at {x},{y} {w}x{h}", timeout=5)
    settle(session, pid)


def drag(session, start_pt, end_pt, hwnd, steps=8):
    """Press at start_pt, move to end_pt in small steps, release there."""
    (x0, y0), (x1, y1) = start_pt, end_pt
    # A press outside the window's shape would reach the desktop and prove nothing.
    s = session.state(hwnd)
    cx, cy = x0 - s["rect"][0], y0 - s["rect"][1]
    expect(s["region"] != "none" and any(l <= cx < r and t <= cy < b for l, t, r, b in s["region"]),
           f"the press point {start_pt} is outside the window's shape")
    args = ["xdotool", "mousemove", str(x0), str(y0), "sleep", "0.15", "mousedown", "1", "sleep", "0.15"]
    for i in range(1, steps + 1):
        args += ["mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps), "sleep", "0.04"]
    args += ["sleep", "0.15", "mouseup", "1"]
    subprocess.run(["timeout", "20", *args], env=session.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def expect_rect(session, hwnd, pid, want, what):
    try:
        wait_for(lambda: rect(session, hwnd) == want, what, timeout=5)
    except CaseFailure:
        raise CaseFailure(f"{what}: expected {want}, got {rect(session, hwnd)}") from None
    settle(session, pid)
    expect_equal(rect(session, hwnd), want, what + " (after the program went idle)")


def expect_rect_stays(session, hwnd, pid, want, what):
    settle(session, pid)
    time.sleep(0.3)
    settle(session, pid)
    expect_equal(rect(session, hwnd), want, what)


# ---- cases -------------------------------------------------------------------------------


def _frame_at_sizes(session, skin, sizes):
    hwnd, pid = start(session, skin)
    l, t, r, b = rect(session, hwnd)
    expect_equal((r - l, b - t), skin.initial, "initial window size")
    expect_frame(session, hwnd, skin)
    for w, h in sizes:
        place(session, hwnd, pid, 10, 10, w, h)
        expect_frame(session, hwnd, skin)


def case_default_frame(session):
    _frame_at_sizes(session, default_skin(session), [(640, 420), (811, 533), (1003, 701)])


def case_uneven_frame(session):
    _frame_at_sizes(session, asym(session), [(300, 200), (457, 311), (777, 541)])


# Drags on the default skin, the window first placed at 100,60 and 800x560. A case is a list
# of drags, each: press point (client offsets from the "tl" or "br" corner), move by (dx, dy),
# expected rectangle as a function of the one before the drag.
_STAYS = "stays"
DRAG_CASES = [
    ("title bar drag moves the window", [
        (("tl", 420, 18), (37, 29), lambda l, t, r, b: [l + 37, t + 29, r + 37, b + 29])]),
    # The second drag shows the first one's press landed on a live edge.
    ("left edge dragged 15 px stays, 25 px follows", [
        (("tl", 0, 280), (15, 0), _STAYS),
        (("tl", 0, 280), (25, 0), lambda l, t, r, b: [l + 25, t, r, b])]),
    ("bottom edge stays at 20 px, follows at 22 px", [
        (("br", -400, -1), (0, -19), _STAYS),
        (("br", -400, -1), (0, -21), lambda l, t, r, b: [l, t, r, b - 22])]),
    ("top and right edges follow beyond 20 px", [
        (("tl", 420, 0), (0, 30), lambda l, t, r, b: [l, t + 30, r, b]),
        (("br", -1, -280), (-30, 0), lambda l, t, r, b: [l, t, r - 31, b])]),
    ("bottom-right press 4 px inside shrinks by 4", [
        (("br", -4, -4), (0, 0), lambda l, t, r, b: [l, t, r - 4, b - 4])]),
    ("bottom-right corner follows from the first pixel", [
        (("br", -6, -6), (3, 5), lambda l, t, r, b: [l, t, r - 3, b - 1])]),
    ("bottom-right corner stops at the minimum", [
        (("br", -6, -6), (-400, -300), lambda l, t, r, b: [l, t, l + 640, t + 420])]),
    ("top-left corner stops at the minimum, right and bottom kept", [
        (("tl", 6, 6), (400, 300), lambda l, t, r, b: [r - 640, b - 420, r, b])]),
]


def _press_point(rc, where):
    corner, dx, dy = where
    l, t, r, b = rc
    return (l + dx, t + dy) if corner == "tl" else (r + dx, b + dy)


def _drag_case(steps, skin_of=default_skin, placed=(100, 60, 800, 560)):
    def case(session):
        skin = skin_of(session)
        hwnd, pid = start(session, skin)
        place(session, hwnd, pid, *placed)
        for press, move, expected in steps:
            rc = rect(session, hwnd)
            p = _press_point(rc, press)
            drag(session, p, (p[0] + move[0], p[1] + move[1]), hwnd=hwnd)
            what = f"window after a drag from {press} by {move}"
            if expected == _STAYS:
                expect_rect_stays(session, hwnd, pid, rc, what)
            else:
                expect_rect(session, hwnd, pid, expected(*rc), what)
        # After a resize the window is repainted and reshaped for its new size.
        expect_frame(session, hwnd, skin)
    return case


def case_maximum_clamp(session):
    skin = bounded(session)
    hwnd, pid = start(session, skin)
    place(session, hwnd, pid, 100, 60, 500, 340)
    l, t, r, b = rect(session, hwnd)
    drag(session, (r - 2, b - 2), (r + 250, b + 200), hwnd=hwnd)
    expect_rect(session, hwnd, pid, [l, t, l + 600, t + 400], "bottom-right drag past the maximum")
    expect_frame(session, hwnd, skin)
    place(session, hwnd, pid, 300, 250, 500, 340)
    l, t, r, b = rect(session, hwnd)
    drag(session, (l + 8, t + 8), (l - 150, t - 120), hwnd=hwnd)
    expect_rect(session, hwnd, pid, [r - 600, b - 400, r, b], "top-left drag past the maximum, right and bottom kept")


# On a fixed-size skin every press on the frame is a caption press: the window moves instead.
FIXED_PRESSES = [
    ("left edge", ("tl", 0, 150)),
    ("top edge", ("tl", 240, 0)),
    ("bottom-right corner", ("br", -2, -2)),
    ("bottom-right 4 px inside", ("br", -4, -4)),
]


def case_fixed_size_moves(session):
    skin = fixed(session)
    hwnd, pid = start(session, skin)
    place(session, hwnd, pid, 150, 100, 480, 320)
    for name, where in FIXED_PRESSES:
        rc = rect(session, hwnd)
        p = _press_point(rc, where)
        drag(session, p, (p[0] + 31, p[1] + 23), hwnd=hwnd)
        expect_rect(session, hwnd, pid, [rc[0] + 31, rc[1] + 23, rc[2] + 31, rc[3] + 23],
                    f"fixed-size window after a drag on its {name}")
    expect_frame(session, hwnd, skin)


def case_maximize_covers_work_area(session):
    skin = default_skin(session)
    hwnd, pid = start(session, skin)
    dw, dh = screen(session).desktop_size
    before = session.probe("workarea")["rect"]
    expect(before[:3] == [0, 0, dw] and before[3] <= dh, f"work area {before} on the {dw}x{dh} desktop")
    # A taskbar's worth more reserved at the bottom, set inside the program (Wine keeps the
    # work area per process), so that the maximised window must follow a work area it did not
    # start with.
    work = [0, 0, dw, before[3] - TASKBAR]
    expect(session.probe("setworkarea", hwnd, *work)["ok"], "setting the program's work area failed")
    session.post(hwnd, e2e.WM_SYSCOMMAND, SC_MAXIMIZE, 0)
    wait_for(lambda: session.state(hwnd)["zoomed"], "the window to be maximised", timeout=5)
    expect_rect(session, hwnd, pid, work, "maximised window")
    expect_frame(session, hwnd, skin)


def case_many_size_changes(session):
    skin = asym(session)
    hwnd, pid = start(session, skin)
    # Under Wine each change costs a plain window 8 to 16 ms already, so the sizes stay small.
    final = (431, 307)
    answer = session.probe("sizeloop", hwnd, 5000, 20, 20, 300, 200, *final,
                           timeout=max(30, session.time_left() - 40))
    expect_equal(answer["checked"], 5000, "size changes after which the window had the size asked for")
    expect_equal(answer["rect"], [20, 20, 20 + final[0], 20 + final[1]], "window after the last size change")
    settle(session, pid)
    expect_frame(session, hwnd, skin)
    # And it still follows a resize by hand.
    l, t, r, b = rect(session, hwnd)
    drag(session, (r - 2, b - 2), (r + 60, b + 40), hwnd=hwnd)
    expect_rect(session, hwnd, pid, [l, t, r + 60, b + 40], "bottom-right drag after the size changes")
    expect_frame(session, hwnd, skin)


CASES = [
    # First, while the whole time budget is left: the longest case.
    ("5,000 size changes: shape and pixels still right", case_many_size_changes),
    ("default skin: frame and shape at the initial size and after resizes", case_default_frame),
    ("uneven corners and edges: frame and shape at several sizes", case_uneven_frame),
    *[(f"drag: {name}", _drag_case(steps)) for name, steps in DRAG_CASES],
    ("drag: a skin's maximum size stops a resize", case_maximum_clamp),
    ("drag: a fixed-size skin moves instead of resizing", case_fixed_size_moves),
    ("maximise covers the work area, not the taskbar", case_maximize_covers_work_area),
]


if __name__ == "__main__":
    sys.exit(e2e.run("frame", __doc__.splitlines()[0], CASES))
