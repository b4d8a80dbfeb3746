#!/usr/bin/env python3
"""Draws the program icon (a rounded tile with a play sign) at 16, 20, 24, 32, 40, 48 and 256
pixels and writes it as Tavoro.ico: the sizes the system asks for at 100 to 250 % display
scaling (small and large icons), as 32-bit images with alpha and the 1-bit mask old systems
use; the 256-pixel image is stored as PNG, as icons of that size are, to stay small.

Usage: make_icon.py [output.ico]   (default: Tavoro.ico beside this script)
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 256)
PNG_FROM = 256  # images this size or larger are stored as PNG
SUPERSAMPLE = 4  # samples per pixel along each axis, for smooth edges

TOP = (0x2B, 0xA8, 0xF0)     # tile gradient, top
BOTTOM = (0x0B, 0x4F, 0xA8)  # tile gradient, bottom
PLAY = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, size, radius):
    """(x, y) in pixel units; the tile fills the icon less a small margin."""
    margin = size * 0.04
    lo, hi = margin, size - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_play(x, y, size):
    """A triangle pointing right, a little right of centre so it looks centred."""
    s = size
    ax, ay = s * 0.38, s * 0.27
    bx, by = s * 0.38, s * 0.73
    cx, cy = s * 0.74, s * 0.50

    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)

    d1 = side(ax, ay, bx, by, x, y)
    d2 = side(bx, by, cx, cy, x, y)
    d3 = side(cx, cy, ax, ay, x, y)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def render(size):
    """Rows top-down of (r, g, b, a), alpha premultiplication not applied (icons use straight alpha)."""
    radius = size * 0.22
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            tile = play = 0
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    y = py + (sy + 0.5) / n
                    if inside_rounded_square(x, y, size, radius):
                        tile += 1
                        if inside_play(x, y, size):
                            play += 1
            total = n * n
            if tile == 0:
                row.append((0, 0, 0, 0))
                continue
            t = (py + 0.5) / size
            base = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
            w = play / tile
            colour = [round(base[i] * (1 - w) + PLAY[i] * w) for i in range(3)]
            row.append((colour[0], colour[1], colour[2], round(255 * tile / total)))
        rows.append(row)
    return rows


def dib(size, rows):
    """BITMAPINFOHEADER (height doubled for image and mask), BGRA rows bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:  # transparent where a system without alpha would show the background
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + mask


def png(size, rows):
    """An RGBA PNG of the rows (straight alpha), as icon files hold large images."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def icon(sizes):
    images = [png(s, render(s)) if s >= PNG_FROM else dib(s, render(s)) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    return bytes(out)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Tavoro.ico")
    with open(target, "wb") as f:
        f.write(icon(SIZES))


if __name__ == "__main__":
    main()
