#!/usr/bin/env python3
"""End-to-end: the real window at display scales of 96, 120, 144 and 192 DPI.

The system DPI d is the prefix's HKCU LogPixels, read by a process when it starts, so each
case sets it and then starts the program. With S(n) = MulDiv(n, d, 96), the window at d must be
what skinview --dpi d renders for the skin at S(its initial size): shape and pixels, the caption
buttons at their scaled, anchored rectangles with shapes cut from their scaled bitmaps, the
caption font at d, and the hit-test bands, corner zone floor, drag threshold and size limits
scaled by S. At 192 the window is also checked against the same program at 96, every pixel a
2x2 block. The skin is packed here with odd sizes everywhere (window, corners, edges, buttons)
and patterns that change with every column and row, so that the uneven repetition of columns
and rows at 120 and 144 shows when it is wrong.

The probe runs at 96 DPI: Wine scales another process's SetWindowPos by the caller's own DPI,
so LogPixels goes back to 96 once the program is up, before the probe might be restarted.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tavoro_e2e as e2e  # noqa: E402
import test_frame as frame  # noqa: E402  (bitmaps, the asymmetric frame, the screen, drags)
from tavoro_e2e import CaseFailure, expect, expect_equal, wait_for  # noqa: E402

DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
TITLE = "DPI test"
FIRST_ID = 1100
BROWSER_ID = 1002

# Odd sizes: at 120 and 144 DPI some of them land on a half and round up.
INITIAL = (451, 317)
MINIMUM = (301, 211)
MAXIMUM = (480, 345)

BUTTON_KEY = (1, 2, 3)

HTCAPTION, HTLEFT, HTRIGHT, HTTOP, HTBOTTOM, HTBOTTOMRIGHT = 2, 10, 11, 12, 15, 17
WM_NCHITTEST = 0x0084


def S(n, d):
    """MulDiv(n, d, 96) for n >= 0: rounded to nearest, halves up."""
    return (n * d + 48) // 96


# ---- the skin ------------------------------------------------------------------------------


def _pattern(seed):
    """A look whose colour changes with every column and row, never the button key."""
    r0, g0, b0 = seed
    return lambda x, y: (40 + (r0 + 13 * x) % 200, 40 + (g0 + 29 * y) % 200, b0)


def _cut(w, h):
    """Key pixels of a normal look: diagonal corners and a 3 x 3 hole off the centre."""
    def keyed(x, y):
        corner = min(x, w - 1 - x) + min(y, h - 1 - y) < 3
        hole = w // 4 <= x < w // 4 + 3 and h // 3 <= y < h // 3 + 3
        return corner or hole
    return keyed


def _button(name, rect, size, looks, kind=None, caption=None, anchors=None, url=None):
    return {"name": name, "rect": rect, "size": size, "looks": looks, "type": kind, "caption": caption,
            "anchors": anchors or {}, "url": url}


RIGHT = {"left": 2, "right": 2}
BOTTOM = {"top": 4, "bottom": 4}
BUTTONS = [
    # The first tab is selected at start: it shows look 1 and its caption moved by one pixel.
    _button("TAB_HOME", [41, 9, 102, 34], (61, 25), 3, "PUSHBUTTON", "Home", url="/home"),
    _button("TAB_LIST", [105, 9, 166, 34], (61, 25), 3, "PUSHBUTTON", "List", url="/list"),
    _button("PAGE_NOTE", [150, 11, 173, 2], (23, 9), 3, anchors=BOTTOM, url="/note"),
    _button("BUTTON_MINIMIZE", [119, 11, 96, 30], (23, 19), 3, anchors=RIGHT),
    _button("BUTTON_MAXIMIZE", [93, 11, 70, 30], (23, 19), 6, anchors=RIGHT),
    _button("BUTTON_EXIT", [67, 11, 44, 30], (23, 19), 3, anchors=RIGHT),
]
LOOKS_AT_START = {0: 1}  # skinview's --look: the selected tab


def _look(i, k):
    w, h = BUTTONS[i]["size"]
    colour = _pattern((37 * i + 11 * k, 53 * k + 7 * i, 60 + 30 * k))
    if k != 0:
        return colour
    keyed = _cut(w, h)
    return lambda x, y: BUTTON_KEY if keyed(x, y) else colour(x, y)


class Skin:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.bytes = e2e.SkinBytes(f.read())
        expect_equal(self.bytes.initial, INITIAL, "initial size of the packed skin")


def dpi_skin(session):
    """Packed once per session: its page addresses are on the session's web server."""
    if getattr(session, "_dpi_skin", None):
        return session._dpi_skin
    work = os.path.join(frame._workdir(session), "dpi")
    os.makedirs(work, exist_ok=True)
    for piece, (w, h, fn) in frame.ASYM_IMAGES.items():
        frame.write_bmp(os.path.join(work, piece + ".bmp"), w, h, fn)
    buttons = []
    for i, b in enumerate(BUTTONS):
        w, h = b["size"]
        files = []
        for k in range(b["looks"]):
            name = f"{b['name']}_{k}.bmp"
            frame.write_bmp(os.path.join(work, name), w, h, _look(i, k))
            files.append(name)
        entry = {"name": b["name"], "rect": b["rect"], "key": "#%02X%02X%02X" % BUTTON_KEY, "bitmaps": files}
        for member in ("type", "caption"):
            if b[member]:
                entry[member] = b[member]
        if b["anchors"]:
            entry["anchors"] = b["anchors"]
        if b["url"]:
            entry["url"] = session.http.url(b["url"])
        buttons.append(entry)
    manifest = {
        "initialSize": list(INITIAL), "maxSize": list(MAXIMUM), "minSize": list(MINIMUM), "title": TITLE,
        "frameKey": "#FF00FF", "browserMargins": frame.ASYM_MARGINS,
        "frame": {piece: piece + ".bmp" for piece in frame.ASYM_IMAGES}, "buttons": buttons,
    }
    out = os.path.join(work, "dpi.skin")
    frame.pack_manifest(session, manifest, os.path.join(work, "manifest.json"), out)
    session._dpi_skin = Skin(out)
    return session._dpi_skin


# ---- what the window must be at d --------------------------------------------------------


def expected_button_rect(b, d, cw, ch):
    """The button's rectangle at d in a client of cw x ch: each value scaled, then anchored."""
    return list(frame.anchored_rect([S(v, d) for v in b["rect"]], b["anchors"], cw, ch))


def expected_button_shape(i, d):
    """The normal look resized to S(w) x S(h) by nearest neighbour at pixel centres, then cut by
    the key: the pixels of the button's shape, in its own coordinates."""
    w, h = BUTTONS[i]["size"]
    sw, sh = S(w, d), S(h, d)
    look = _look(i, 0)
    return {(x, y) for y in range(sh) for x in range(sw)
            if look((2 * x + 1) * w // (2 * sw), (2 * y + 1) * h // (2 * sh)) != BUTTON_KEY}


def render(session, skin, d, w, h):
    """skinview --dpi d of the window at w x h: (rgb bytes, alpha bytes), row by row."""
    cache = session.__dict__.setdefault("_dpi_renders", {})
    key = (d, w, h)
    if key not in cache:
        png = os.path.join(frame._workdir(session), f"dpi-{d}-{w}x{h}.png")
        args = [frame._tool(session, "skinview"), skin.path, "--size", f"{w}x{h}", "--dpi", str(d), "-o", png]
        for button, look in LOOKS_AT_START.items():
            args += ["--look", f"{button}={look}"]
        r = subprocess.run(args, capture_output=True, text=True, timeout=60)
        expect(r.returncode == 0, f"skinview failed: {r.stderr.strip()}")
        rgba = frame._raw(["convert", "png:" + png, "-depth", "8", "rgba:-"], "reading skinview's PNG")
        expect_equal(len(rgba), w * h * 4, "size of skinview's picture")
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        cache[key] = (bytes(rgb), rgba[3::4])
    return cache[key]


def pixel_set(region):
    return {(x, y) for l, t, r, b in region for y in range(t, b) for x in range(l, r)}


def describe_sets(got, want):
    missing, extra = sorted(want - got, key=lambda p: (p[1], p[0])), sorted(got - want, key=lambda p: (p[1], p[0]))
    return (f"{len(missing)} pixels missing (first {missing[0] if missing else None}), "
            f"{len(extra)} too many (first {extra[0] if extra else None})")


# ---- one program at d --------------------------------------------------------------------


class Window:
    """The program started at d, as read once it is up: state, buttons, fonts, pixels."""

    def __init__(self, session, skin, d):
        self.session, self.skin, self.d = session, skin, d
        scr = frame.screen(session)  # the desktop is taken before the first window shows
        session.reg_add(DESKTOP_KEY, "LogPixels", "REG_DWORD", str(d))
        try:
            app = session.new_app(f"dpi{d}", skins={"main": skin.bytes})
            session.start(app)
            self.hwnd = session.started(app, title=TITLE)
        finally:
            session.reg_add(DESKTOP_KEY, "LogPixels", "REG_DWORD", "96")
        self.pid = session.state(self.hwnd)["pid"]
        wait_for(lambda: len(self.buttons()) == len(BUTTONS), "the caption buttons")
        self.fonts = [session.probe("font", c["hwnd"]) for c in self.buttons()]
        # Otherwise a failure below would blame the program for a prefix that ignored LogPixels.
        expect_equal(self.fonts[0]["logPixels"], d, "LOGPIXELSY inside the program's process")
        self.scr = scr
        l, t, r, b = self.state()["rect"]
        dw, dh = scr.desktop_size
        if l < 0 or t < 0 or r > dw or b > dh:
            # Where the window opens is not what is tested; the screenshot needs all of it.
            frame.place(session, self.hwnd, self.pid, 10, 10, r - l, b - t)
        self.park_pointer()

    def state(self):
        return self.session.state(self.hwnd)

    def buttons(self):
        kids = [c for c in self.state()["children"] if FIRST_ID <= c["id"] < FIRST_ID + 100]
        return sorted(kids, key=lambda c: c["id"])

    def size(self):
        l, t, r, b = self.state()["rect"]
        return r - l, b - t

    def park_pointer(self):
        # The top-right corner of the desktop: off the window at every scale tested here.
        dw = frame.screen(self.session).desktop_size[0]
        self.session.pointer(("mousemove", dw - 3, 3))

    def caption_boxes(self):
        """Per button, where its caption may leave ink (button coordinates), or None: the
        caption's extent in the button's own font, centred as DrawText centres it in the
        rectangle less 2 pixels each side, widened by the pressed look's 1-pixel shift and
        2 pixels of anti-aliasing."""
        boxes = []
        for b, child, font in zip(BUTTONS, self.buttons(), self.fonts):
            if not b["caption"] or "extent" not in font:
                boxes.append(None)
                continue
            l, t, r, bottom = child["rect"]
            cx, cy = font["extent"]
            x0 = 2 + (r - l - 4 - cx) // 2
            y0 = (bottom - t - cy) // 2
            boxes.append((x0 - 2, y0 - 2, x0 + cx + 3, y0 + cy + 3))
        return boxes

    def compared(self, w, h):
        """Rows of w bytes: 1 where the window's pixel is the skin's, not the browser's, no
        caption's and not a button's pixel outside its shape (Wine does not clip a child to its
        region); per button, 2 where its caption may be."""
        _, alpha = render(self.session, self.skin, self.d, w, h)
        mask = [bytearray(alpha[y * w:(y + 1) * w]) for y in range(h)]
        for row in mask:
            row[:] = row.replace(b"\xff", b"\x01")
        ml, mt, mr, mb = (S(v, self.d) for v in frame.ASYM_MARGINS)
        for y in range(max(0, mt), min(h, h - mb)):
            mask[y][ml:max(ml, w - mr)] = bytes(max(0, w - mr - ml))
        boxes = self.caption_boxes()
        for i, child in enumerate(self.buttons()):
            l, t, r, b = child["rect"]
            for y in range(max(0, t), min(h, b)):
                for x in range(max(0, l), min(w, r)):
                    mask[y][x] = 0
            for x, y in expected_button_shape(i, self.d):
                px, py = l + x, t + y
                if 0 <= px < w and 0 <= py < h and px < r and py < b and alpha[py * w + px]:
                    box = boxes[i]
                    in_caption = box is not None and box[0] <= x < box[2] and box[1] <= y < box[3]
                    mask[py][px] = 2 if in_caption else 1
        return mask

    def pixels(self):
        """The window's pixels from a screenshot, as rows of bytes."""
        s = self.state()
        l, t, r, b = s["rect"]
        shot = self.scr.grab()
        return [self.scr.row(shot, l, t + y, r - l) for y in range(b - t)]


# ---- the checks --------------------------------------------------------------------------


def check_size(win):
    w, h = win.size()
    want = (S(INITIAL[0], win.d), S(INITIAL[1], win.d))
    if (w, h) != want:
        return f"window {w}x{h}, expected S({INITIAL[0]}x{INITIAL[1]}) = {want[0]}x{want[1]}"
    s = win.state()
    if s["client"] != [0, 0, w, h]:
        return f"client rectangle {s['client']} is not the whole {w}x{h} window"
    return None


def check_shape(win):
    w, h = win.size()
    s = win.state()
    if s["region"] == "none":
        return "the window has no region"
    _, alpha = render(win.session, win.skin, win.d, w, h)
    want = {(i % w, i // w) for i, a in enumerate(alpha) if a}
    got = pixel_set(s["region"])
    if got != want:
        return f"region against skinview --dpi {win.d} {w}x{h}: {describe_sets(got, want)}"
    return None


def check_button_rects(win):
    _, _, cw, ch = win.state()["client"]
    faults = []
    for b, child in zip(BUTTONS, win.buttons()):
        want = expected_button_rect(b, win.d, cw, ch)
        if child["rect"] != want:
            faults.append(f"{b['name']} at {child['rect']}, expected {want}")
    return "; ".join(faults) or None


def check_browser_rect(win):
    s = win.state()
    _, _, cw, ch = s["client"]
    ml, mt, mr, mb = (S(v, win.d) for v in frame.ASYM_MARGINS)
    want = [ml, mt, cw - mr, ch - mb]
    got = [c["rect"] for c in s["children"] if c["id"] == BROWSER_ID]
    if got != [want]:
        return f"browser at {got}, expected the margins {frame.ASYM_MARGINS} scaled: {want}"
    return None


def check_button_shapes(win):
    faults = []
    for i, (b, child) in enumerate(zip(BUTTONS, win.buttons())):
        region = win.session.state(child["hwnd"])["region"]
        if region == "none":
            faults.append(f"{b['name']} has no region")
            continue
        got, want = pixel_set(region), expected_button_shape(i, win.d)
        if got != want:
            faults.append(f"{b['name']}: {describe_sets(got, want)}")
    return "; ".join(faults) or None


def pixel_fault(win):
    w, h = win.size()
    rgb, _ = render(win.session, win.skin, win.d, w, h)
    mask = win.compared(w, h)
    rows = win.pixels()
    rects = [c["rect"] for c in win.buttons()]
    bad, first, inked = 0, None, set()
    for y in range(h):
        got, want, m = rows[y], rgb[y * w * 3:(y + 1) * w * 3], mask[y]
        if got == want:
            continue
        for x in range(w):
            if m[x] and got[x * 3:x * 3 + 3] != want[x * 3:x * 3 + 3]:
                if m[x] == 2:
                    inked.add(next(i for i, (l, t, r, b) in enumerate(rects) if l <= x < r and t <= y < b))
                    continue
                bad += 1
                first = first or (x, y, tuple(got[x * 3:x * 3 + 3]), tuple(want[x * 3:x * 3 + 3]))
    if bad:
        x, y, g, e = first
        return f"{bad} pixels differ from skinview --dpi {win.d} {w}x{h}; first at ({x},{y}): screen {g}, render {e}"
    captioned = {i for i, b in enumerate(BUTTONS) if b["caption"]}
    if inked != captioned:
        return f"captions drawn on buttons {sorted(inked)}, expected on {sorted(captioned)}"
    return None


def check_pixels(win):
    seen = []

    def agrees():
        seen[:] = [pixel_fault(win)]
        return seen[0] is None
    try:
        wait_for(agrees, "the pixels to match", timeout=8, interval=0.3)
    except CaseFailure:
        return seen[0]
    return None


def check_caption_font(win):
    want = -((9 * win.d + 36) // 72)  # -MulDiv(9, d, 72)
    faults = []
    for b, font in zip(BUTTONS, win.fonts):
        if font.get("height") != want or font.get("face") != "MS Shell Dlg":
            faults.append(f"{b['name']}: height {font.get('height')} face {font.get('face')!r}")
    return (f"expected the dialog font, 9 pt 'MS Shell Dlg' at {win.d} DPI (height {want}): " + "; ".join(faults)
            if faults else None)


def hit_points(w, h, d):
    """(what, client point, code): the innermost pixel of each band and the pixel past it, and
    the bottom-right corner's zone, an opaque corner's, which is the 10-pixel floor scaled."""
    band = S(10, d)
    return [
        ("left band", (band - 1, h // 2), HTLEFT),
        ("past the left band", (band, h // 2), HTCAPTION),
        ("right band", (w - band + 1, h // 2), HTRIGHT),
        ("past the right band", (w - band, h // 2), HTCAPTION),
        ("top band", (w // 2, band - 1), HTTOP),
        ("past the top band", (w // 2, band), HTCAPTION),
        ("bottom band", (w // 2, h - band + 1), HTBOTTOM),
        ("past the bottom band", (w // 2, h - band), HTCAPTION),
        ("bottom-right zone", (w - band, h - band), HTBOTTOMRIGHT),
        ("left of the bottom-right zone", (w - band - 1, h - band), HTCAPTION),
        ("above the bottom-right zone", (w - band, h - band - 1), HTCAPTION),
    ]


def check_hit_test(win):
    l, t, r, b = win.state()["rect"]
    faults = []
    for what, (x, y), want in hit_points(r - l, b - t, win.d):
        # Screen points, sent as they are: Wine does not map WM_NCHITTEST between processes.
        got = win.session.probe("send", win.hwnd, WM_NCHITTEST, 0, ((t + y) << 16) | (l + x))["result"]
        if got != want:
            faults.append(f"{what} at ({x},{y}) answers {got}, expected {want}")
    return "; ".join(faults) or None


def check_drags(win):
    """Edge drags just within and just past S(20), then the bottom-right corner out past the
    maximum and in past the minimum."""
    s, d = win.session, win.d
    w, h = win.size()
    frame.place(s, win.hwnd, win.pid, 10, 10, w, h)
    threshold = S(20, d)
    faults = []

    def drag(press, move, want, what):
        rc = frame.rect(s, win.hwnd)
        p = press(*rc)
        try:
            frame.drag(s, p, (p[0] + move[0], p[1] + move[1]), hwnd=win.hwnd)
            if want is None:
                frame.expect_rect_stays(s, win.hwnd, win.pid, rc, what)
            else:
                frame.expect_rect(s, win.hwnd, win.pid, want(*rc), what)
        except CaseFailure as e:
            faults.append(str(e))

    left_edge = lambda l, t, r, b: (l, (t + b) // 2)  # noqa: E731
    corner = lambda l, t, r, b: (r - 3, b - 3)  # noqa: E731
    # Out to the maximum before the left edge moves in, so the pointer stays on the desktop.
    drag(left_edge, (threshold - 2, 0), None, f"left edge dragged {threshold - 2} px")
    mw, mh = S(MAXIMUM[0], d), S(MAXIMUM[1], d)
    l, t, r, b = frame.rect(s, win.hwnd)
    drag(corner, (mw - (r - l) + 30, mh - (b - t) + 30), lambda l, t, r, b: [l, t, l + mw, t + mh],
         f"bottom-right corner dragged past S(maximum) = {mw}x{mh}")
    drag(left_edge, (threshold + 3, 0), lambda l, t, r, b: [l + threshold + 3, t, r, b],
         f"left edge dragged {threshold + 3} px")
    nw, nh = S(MINIMUM[0], d), S(MINIMUM[1], d)
    l, t, r, b = frame.rect(s, win.hwnd)
    drag(corner, (nw - (r - l) - 30, nh - (b - t) - 30), lambda l, t, r, b: [l, t, l + nw, t + nh],
         f"bottom-right corner dragged past S(minimum) = {nw}x{nh}")
    return "; ".join(faults) or None


# In this order: the drags change the window, so they come last.
CHECKS = [
    ("size", check_size),
    ("shape", check_shape),
    ("browser rectangle", check_browser_rect),
    ("button rectangles", check_button_rects),
    ("button shapes", check_button_shapes),
    ("pixels", check_pixels),
    ("caption font", check_caption_font),
    ("hit test", check_hit_test),
    ("drags", check_drags),
]


def run_checks(win, checks):
    faults = []
    for name, check in checks:
        try:
            fault = check(win)
        except (CaseFailure, e2e.ProbeError) as e:
            fault = str(e)
        if fault:
            faults.append(f"[{name}] {fault}")
    if faults:
        raise CaseFailure(f"{len(faults)} of {len(checks)} checks failed at {win.d} DPI: " + " | ".join(faults))


def case_at(d):
    def case(session):
        run_checks(Window(session, dpi_skin(session), d), CHECKS)
    return case


def case_doubled(session):
    """At 192 the window is the 96-DPI one with every pixel doubled, checked against the same
    program at 96 rather than against skinview."""
    skin = dpi_skin(session)
    small = Window(session, skin, 96)
    sw, sh = small.size()
    small_mask = small.compared(sw, sh)
    small_region = pixel_set(small.state()["region"])
    fault = check_pixels(small)
    expect(fault is None, f"at 96 DPI: {fault}")
    small_rows = small.pixels()
    session.reset()

    big = Window(session, skin, 192)
    w, h = big.size()
    expect_equal((w, h), (2 * sw, 2 * sh), "window size at 192 against 96")
    got_region = pixel_set(big.state()["region"])
    want_region = {(2 * x + i, 2 * y + j) for x, y in small_region for i in (0, 1) for j in (0, 1)}
    expect(got_region == want_region, f"region at 192 against the 96 one doubled: {describe_sets(got_region, want_region)}")
    big_mask = big.compared(w, h)
    seen = []

    def doubled():
        rows = big.pixels()
        bad, first, compared = 0, None, 0
        for y in range(h):
            for x in range(w):
                if big_mask[y][x] == 1 and small_mask[y // 2][x // 2] == 1:
                    compared += 1
                    got = rows[y][x * 3:x * 3 + 3]
                    want = small_rows[y // 2][(x // 2) * 3:(x // 2) * 3 + 3]
                    if got != want:
                        bad += 1
                        first = first or (x, y, tuple(got), tuple(want))
        seen[:] = [bad, first, compared]
        return bad == 0
    try:
        wait_for(doubled, "the 192-DPI pixels to be the 96-DPI ones doubled", timeout=8, interval=0.3)
    except CaseFailure:
        bad, first, compared = seen
        raise CaseFailure(f"{bad} of {compared} pixels are not their 96-DPI pixel; first (x, y, screen, at 96): "
                          f"{first}") from None
    # Most of the frame and every button's shape outside its caption were compared.
    expect(seen[2] > sum(m.count(1) for m in small_mask) * 3, f"only {seen[2]} pixels compared")


CASES = [
    *[(f"{d} DPI: size, shape, browser and buttons, pixels, caption font, hit test and drags at S = {d}/96", case_at(d))
      for d in (96, 120, 144, 192)],
    ("192 DPI: the 96-DPI window with every pixel a 2x2 block", case_doubled),
]


if __name__ == "__main__":
    sys.exit(e2e.run("dpi", __doc__.splitlines()[0], CASES))
