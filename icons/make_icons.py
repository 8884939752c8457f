#!/usr/bin/env python3
"""Draws the launcher's icon: a violet rounded square with a gold ring.

Writes 32x32.png, 128x128.png, 128x128@2x.png and 32x32.rgba (the raw pixels
compiled into the launcher as its window icon) next to this script."""
import os
import struct
import zlib

VIOLET = (0x3b, 0x1f, 0x6b)
GOLD = (0xf2, 0xc1, 0x4e)


def pixel(x, y):
    """Colour and coverage at a point of the unit square."""
    r = 0.22  # corner radius
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    d = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
    if 0.20 <= d <= 0.32:
        return GOLD
    return VIOLET


def draw(size):
    rows = []
    n = 4  # supersampling per axis
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = pixel((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes(round(a / hits) for a in acc) + bytes([round(255 * hits / (n * n))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
    rows = draw(size)
    with open(os.path.join(here, name), "wb") as f:
        f.write(png(rows, size))
    if size == 32:
        with open(os.path.join(here, "32x32.rgba"), "wb") as f:
            f.write(b"".join(rows))
