#!/usr/bin/env python3
"""Draws the images of the default skin (Python standard library only).

Run it from anywhere after changing the look; it rewrites the images beside itself:
    python3 skins/default/make_images.py

Every piece is cut from one imagined window (paint_window), so corners, edges, tabs and
buttons meet without seams. Every image is an uncompressed 24-bit BMP, which skinpack embeds
as it is, so a skinpack built without libpng (the Windows build) packs this skin too; PNG
sources of the same pixels would pack to the same bytes.
"""

import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

KEY = (255, 0, 255)  # cut out of the window and of the buttons

# Layout; manifest.json uses the same numbers.
TITLE_H = 36          # title bar, including the separator row at its bottom
BORDER = 6            # frame at the sides and the bottom
RADIUS = 8            # outer corner rounding
TL_W, TR_W = 200, 48  # top corners; TR_W is a multiple of BORDER so the right edge tiles in step
BOTTOM_CORNER = 12    # bottom corners, square; a multiple of BORDER for the same reason
TAB_W, TAB_H, TAB_Y = 112, 30, TITLE_H - 30
TAB_X = (150, 266)
TAB_RADIUS = 6
BTN_W, BTN_H, BTN_Y = 36, 28, 4
BTN_RADIUS = 6
# Right-anchored buttons: distances of their left and right sides from the client's right edge.
BTN_EXIT = (BORDER + BTN_W, BORDER)
BTN_MAX = (BTN_EXIT[0] + 2 + BTN_W, BTN_EXIT[0] + 2)
BTN_MIN = (BTN_MAX[0] + 2 + BTN_W, BTN_MAX[0] + 2)

# A light theme: the browser's pages are mostly white, and the buttons draw their captions in
# the system's button text colour, which is dark.
OUTLINE = (150, 160, 174)
BAR_TOP = (253, 253, 254)
BAR_BOTTOM = (234, 238, 243)
FRAME = BAR_BOTTOM
SEPARATOR = (210, 216, 224)
PAGE = (255, 255, 255)
INK = (38, 43, 51)
MUTED = (96, 106, 120)
ACCENT_A = (255, 122, 69)   # logo gradient, top left
ACCENT_B = (236, 44, 92)    # logo gradient, bottom right
ACCENT = (236, 64, 84)
HOVER = (222, 227, 234)
PRESSED = (205, 212, 222)
EXIT_HOVER = (232, 17, 35)
EXIT_PRESSED = (196, 14, 30)
WHITE = (255, 255, 255)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


# ---------------------------------------------------------------- the imagined window


def inside_rounded(x, y, w, h, r_top, r_bottom):
    """Whether pixel (x, y) lies in a w x h rectangle with rounded corners (crisp cut)."""
    if x < 0 or y < 0 or x >= w or y >= h:
        return False
    px, py = x + 0.5, y + 0.5
    for r, cy_ in ((r_top, r_top), (r_bottom, h - r_bottom)):
        if r <= 0:
            continue
        in_band = py < r if cy_ == r else py > h - r
        if not in_band:
            continue
        for cx_ in (r, w - r):
            if (px < r and cx_ == r) or (px > w - r and cx_ == w - r):
                if math.hypot(px - cx_, py - cy_) > r - 0.3:
                    return False
    return True


def bar_colour(y):
    return mix(BAR_TOP, BAR_BOTTOM, max(0, y - 1) / (TITLE_H - 3))


def paint_window(x, y, w, h):
    """The frame of a w x h window at pixel (x, y), or KEY outside its shape."""
    def inside(px, py):
        return inside_rounded(px, py, w, h, RADIUS, RADIUS)

    if not inside(x, y):
        return KEY
    if not (inside(x - 1, y) and inside(x + 1, y) and inside(x, y - 1) and inside(x, y + 1)):
        return OUTLINE
    last = TITLE_H - 1
    if y < last:
        return bar_colour(y)
    page_edge = (x == BORDER - 1 or x == w - BORDER or y == last or y == h - BORDER)
    if BORDER - 1 <= x <= w - BORDER and last <= y <= h - BORDER and page_edge:
        return SEPARATOR
    if BORDER <= x < w - BORDER and TITLE_H <= y < h - BORDER:
        return PAGE
    return FRAME


# ---------------------------------------------------------------- a small anti-aliased canvas

SS = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.px = [[background(x, y) for x in range(w)] for y in range(h)]

    def cover(self, bbox, test, colour, alpha=1.0):
        """Blends colour over every pixel by the share of its samples for which test holds."""
        x0, y0, x1, y1 = bbox
        for y in range(max(0, int(math.floor(y0))), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(math.floor(x0))), min(self.w, int(math.ceil(x1)))):
                if self.px[y][x] == KEY:
                    continue
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if test(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    c = colour(x, y) if callable(colour) else colour
                    self.px[y][x] = mix(self.px[y][x], c, alpha * hits / (SS * SS))

    def stroke(self, points, width, colour):
        segs = list(zip(points, points[1:]))
        half = width / 2

        def test(px, py):
            return any(seg_dist(px, py, a, b) <= half for a, b in segs)

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.cover((min(xs) - half - 1, min(ys) - half - 1, max(xs) + half + 1, max(ys) + half + 1), test, colour)

    def ring(self, cx, cy, r, width, colour, start=0.0, end=360.0):
        """An arc of a circle; angles in degrees, 0 to the right, growing clockwise (y down)."""
        half = width / 2

        def test(px, py):
            d = math.hypot(px - cx, py - cy)
            if abs(d - r) > half:
                return False
            if end - start >= 360:
                return True
            a = math.degrees(math.atan2(py - cy, px - cx)) % 360
            return (a - start) % 360 <= (end - start)

        self.cover((cx - r - half - 1, cy - r - half - 1, cx + r + half + 1, cy + r + half + 1), test, colour)

    def polygon(self, points, colour):
        def test(px, py):
            inside = False
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if (ya > py) != (yb > py):
                    if px < xa + (py - ya) * (xb - xa) / (yb - ya):
                        inside = not inside
            return inside

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.cover((min(xs), min(ys), max(xs) + 1, max(ys) + 1), test, colour)

    def round_rect(self, x0, y0, x1, y1, r, colour, alpha=1.0):
        def test(px, py):
            qx = max(x0 + r - px, 0, px - (x1 - r))
            qy = max(y0 + r - py, 0, py - (y1 - r))
            return qx * qx + qy * qy <= r * r and x0 <= px <= x1 and y0 <= py <= y1

        self.cover((x0, y0, x1 + 1, y1 + 1), test, colour, alpha)


def seg_dist(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# ---------------------------------------------------------------- drawing the pieces


def draw_wordmark(c, x, baseline, colour):
    """'Tavoro' in strokes: cap height 14, x-height 10."""
    s = 2.0
    cap, xh = 14, 10
    h = s / 2
    # T
    c.stroke([(x, baseline - cap + h), (x + 11, baseline - cap + h)], s, colour)
    c.stroke([(x + 5.5, baseline - cap + h), (x + 5.5, baseline)], s, colour)
    x += 10.5
    # a: a bowl and a stem
    c.ring(x + 4.6, baseline - xh / 2, xh / 2 - h, s, colour)
    c.stroke([(x + 9.2 - h, baseline - xh), (x + 9.2 - h, baseline)], s, colour)
    x += 11.5
    # v
    c.stroke([(x, baseline - xh + h), (x + 4.5, baseline - h), (x + 9, baseline - xh + h)], s, colour)
    x += 10.5
    # o
    c.ring(x + 5, baseline - xh / 2, xh / 2 - h, s, colour)
    x += 12
    # r: a stem and a shoulder
    c.stroke([(x + h, baseline - xh), (x + h, baseline)], s, colour)
    c.ring(x + 5.2, baseline - xh / 2 + 0.2, xh / 2 - h - 0.2, s, colour, 180, 285)
    x += 8
    # o
    c.ring(x + 5, baseline - xh / 2, xh / 2 - h, s, colour)


def draw_logo(c, x, y, size):
    """A rounded square in the accent gradient with a white play mark."""
    def gradient(px, py):
        t = ((px - x) + (py - y)) / (2 * size)
        return mix(ACCENT_A, ACCENT_B, max(0.0, min(1.0, t)))

    c.round_rect(x, y, x + size, y + size, 6, gradient)
    cx, cy = x + size / 2 + 1.2, y + size / 2
    r = size * 0.26
    c.polygon([(cx - r * 0.8, cy - r), (cx + r, cy), (cx - r * 0.8, cy + r)], WHITE)


def window_piece(x0, y0, w, h, win_w, win_h):
    return Canvas(w, h, lambda x, y: paint_window(x0 + x, y0 + y, win_w, win_h))


def frame_pieces():
    W, H = 1000, 680  # any size works: pieces come from the corners and the straight parts
    tl = window_piece(0, 0, TL_W, TITLE_H, W, H)
    draw_logo(tl, 14, 7, 22)
    draw_wordmark(tl, 45, 25, INK)
    return {
        "top_left.bmp": tl,
        "top_right.bmp": window_piece(W - TR_W, 0, TR_W, TITLE_H, W, H),
        "bottom_left.bmp": window_piece(0, H - BOTTOM_CORNER, BOTTOM_CORNER, BOTTOM_CORNER, W, H),
        "bottom_right.bmp": window_piece(W - BOTTOM_CORNER, H - BOTTOM_CORNER, BOTTOM_CORNER, BOTTOM_CORNER, W, H),
        # The top edge tiles from the window's origin and is a vertical gradient, so one
        # column will do; a few keep the tile from being degenerate in image tools.
        "top.bmp": window_piece(W // 2, 0, 4, TITLE_H, W, H),
        "right.bmp": window_piece(W - BORDER, H // 2, BORDER, 4, W, H),
        "bottom.bmp": window_piece(W // 2, H - BORDER, 4, BORDER, W, H),
        "left.bmp": window_piece(0, H // 2, BORDER, 4, W, H),
    }


def button_canvas(x0, y0, w, h, radius, win_w=1000, win_h=680, square_bottom=False):
    """The window's frame under the button, with the key colour where its shape is cut."""
    def bg(x, y):
        if not inside_rounded(x, y, w, h, radius, 0 if square_bottom else radius):
            return KEY
        return paint_window(x0 + x, y0 + y, win_w, win_h)

    return Canvas(w, h, bg)


def icon_home(c, x, y, colour):
    s = 1.6
    c.stroke([(x + 1, y + 8), (x + 8, y + 1.5), (x + 15, y + 8)], s, colour)
    c.stroke([(x + 3.5, y + 6.5), (x + 3.5, y + 15), (x + 12.5, y + 15), (x + 12.5, y + 6.5)], s, colour)
    c.stroke([(x + 6.8, y + 15), (x + 6.8, y + 10.5), (x + 9.2, y + 10.5), (x + 9.2, y + 15)], 1.4, colour)


def tab_looks(index, icon):
    """Normal, pressed (the selected tab) and hover looks of one tab."""
    x0 = TAB_X[index]
    looks = []
    for look in ("normal", "pressed", "hover"):
        c = button_canvas(x0, TAB_Y, TAB_W, TAB_H, TAB_RADIUS, square_bottom=True)
        if look == "pressed":
            # The selected tab joins the page below it: white, outlined like the page.
            c.round_rect(0, 0, TAB_W - 1, TAB_H + TAB_RADIUS, TAB_RADIUS, SEPARATOR)
            c.round_rect(1, 1, TAB_W - 2, TAB_H + TAB_RADIUS, TAB_RADIUS - 1, PAGE)
            c.round_rect(TAB_RADIUS, 0.2, TAB_W - TAB_RADIUS - 1, 2.4, 1.0, ACCENT)
        elif look == "hover":
            c.round_rect(0, 0, TAB_W - 1, TAB_H - 2, TAB_RADIUS, HOVER)
        icon(c, 12, 8 if look != "pressed" else 9, ACCENT if look == "pressed" else MUTED)
        looks.append(c)
    return looks


def icon_tv(c, x, y, colour):
    s = 1.6
    c.stroke([(x + 4.5, y + 0.8), (x + 8, y + 4), (x + 11.5, y + 0.8)], 1.4, colour)
    # The screen as four strokes keeps its inside the tab's own colour.
    c.stroke([(x + 1.3, y + 5.3), (x + 14.7, y + 5.3), (x + 14.7, y + 14.7), (x + 1.3, y + 14.7), (x + 1.3, y + 5.3)],
             s, colour)
    c.stroke([(x + 5, y + 16.8), (x + 11, y + 16.8)], 1.3, colour)


def caption_button_looks(from_right, glyph, danger=False):
    """Normal, pressed and hover looks of a window button drawn with glyph(canvas, colour)."""
    W = 1000
    x0 = W - from_right[0]
    looks = []
    for look in ("normal", "pressed", "hover"):
        c = button_canvas(x0, BTN_Y, BTN_W, BTN_H, BTN_RADIUS)
        colour = INK
        if look == "hover":
            c.round_rect(0, 0, BTN_W - 1, BTN_H - 1, BTN_RADIUS, EXIT_HOVER if danger else HOVER)
            colour = WHITE if danger else INK
        elif look == "pressed":
            c.round_rect(0, 0, BTN_W - 1, BTN_H - 1, BTN_RADIUS, EXIT_PRESSED if danger else PRESSED)
            colour = WHITE if danger else INK
        glyph(c, colour)
        looks.append(c)
    return looks


def glyph_minimize(c, colour):
    # Coordinates on pixel centres keep one-pixel lines crisp.
    cx, cy = BTN_W / 2, BTN_H / 2
    c.stroke([(cx - 4.5, cy + 0.5), (cx + 4.5, cy + 0.5)], 1.0, colour)


def glyph_maximize(c, colour):
    cx, cy = BTN_W / 2, BTN_H / 2
    c.stroke([(cx - 4.5, cy - 4.5), (cx + 4.5, cy - 4.5), (cx + 4.5, cy + 4.5), (cx - 4.5, cy + 4.5),
              (cx - 4.5, cy - 4.5)], 1.0, colour)


def glyph_restore(c, colour):
    cx, cy = BTN_W / 2, BTN_H / 2
    c.stroke([(cx - 2.5, cy - 2.5), (cx - 2.5, cy - 4.5), (cx + 4.5, cy - 4.5), (cx + 4.5, cy + 2.5),
              (cx + 2.5, cy + 2.5)], 1.0, colour)
    c.stroke([(cx - 4.5, cy - 2.5), (cx + 2.5, cy - 2.5), (cx + 2.5, cy + 4.5), (cx - 4.5, cy + 4.5),
              (cx - 4.5, cy - 2.5)], 1.0, colour)


def glyph_close(c, colour):
    cx, cy = BTN_W / 2, BTN_H / 2
    c.stroke([(cx - 4.5, cy - 4.5), (cx + 4.5, cy + 4.5)], 1.25, colour)
    c.stroke([(cx + 4.5, cy - 4.5), (cx - 4.5, cy + 4.5)], 1.25, colour)


# ---------------------------------------------------------------- file writers


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def check_manifest():
    """The manifest places the buttons; the looks are drawn for those places."""
    with open(os.path.join(HERE, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    expected = {
        "TAB_HOME": [TAB_X[0], TAB_Y, TAB_X[0] + TAB_W, TAB_Y + TAB_H],
        "TAB_TV": [TAB_X[1], TAB_Y, TAB_X[1] + TAB_W, TAB_Y + TAB_H],
        "BUTTON_MINIMIZE": [BTN_MIN[0], BTN_Y, BTN_MIN[1], BTN_Y + BTN_H],
        "BUTTON_MAXIMIZE": [BTN_MAX[0], BTN_Y, BTN_MAX[1], BTN_Y + BTN_H],
        "BUTTON_EXIT": [BTN_EXIT[0], BTN_Y, BTN_EXIT[1], BTN_Y + BTN_H],
    }
    for button in manifest["buttons"]:
        want = expected.get(button["name"])
        if want is not None and button["rect"] != want:
            raise SystemExit("manifest.json: %s has rect %s; the images are drawn for %s"
                             % (button["name"], button["rect"], want))
    if manifest["browserMargins"] != [BORDER, TITLE_H, BORDER, BORDER]:
        raise SystemExit("manifest.json: browserMargins do not match the frame drawn here")


def main():
    check_manifest()
    for name, canvas in frame_pieces().items():
        write_bmp(os.path.join(HERE, name), canvas.px)
    names = ("normal", "pressed", "hover")
    for i, (tab, icon) in enumerate((("tab_home", icon_home), ("tab_tv", icon_tv))):
        for look, canvas in zip(names, tab_looks(i, icon)):
            write_bmp(os.path.join(HERE, "%s_%s.bmp" % (tab, look)), canvas.px)
    for stem, place, glyph, danger in (("minimize", BTN_MIN, glyph_minimize, False),
                                       ("maximize", BTN_MAX, glyph_maximize, False),
                                       ("restore", BTN_MAX, glyph_restore, False),
                                       ("exit", BTN_EXIT, glyph_close, True)):
        for look, canvas in zip(names, caption_button_looks(place, glyph, danger)):
            write_bmp(os.path.join(HERE, "%s_%s.bmp" % (stem, look)), canvas.px)


if __name__ == "__main__":
    main()
