#!/usr/bin/env python3
"""Writes the motion module's picture strips (pairs: enabled at n, disabled at n + 1).

Run from this folder; the PNG files are kept beside it and compiled into the module's resources.
"""
import math
import struct
import zlib

# Glyphs by picture pair: the enabled picture's index and the shape drawn.
LARGE = {0: "ccw", 2: "cw", 4: "stop", 6: "run", 8: "runback"}
SMALL = {0: "broadcast", 2: "emg", 4: "home", 6: "option", 8: "option", 28: "option"}
RIBBON = {0: "new", 2: "open", 6: "saveas", 8: "save", 10: "connect", 12: "search", 14: "run",
          16: "square", 34: "download", 48: "open", 50: "save", 52: "download"}
PROGRAM = {0: "delete", 2: "clear", 4: "open", 6: "save", 8: "run", 10: "step", 12: "pause", 14: "stop"}
COLOURS = {"delete": (220, 60, 50), "clear": (230, 120, 40), "step": (60, 170, 70), "pause": (230, 160, 30),
           "ccw": (40, 140, 230), "cw": (40, 140, 230), "stop": (220, 60, 50), "run": (60, 170, 70),
           "runback": (60, 170, 70), "broadcast": (230, 160, 30), "emg": (220, 40, 40), "home": (50, 120, 210),
           "option": (120, 120, 200), "new": (230, 230, 230), "open": (235, 190, 80), "saveas": (90, 160, 230),
           "save": (90, 160, 230), "connect": (70, 200, 120), "search": (200, 200, 90), "square": (200, 200, 200),
           "download": (120, 190, 240)}


def inside(shape, x, y, s):
    """Whether pixel (x, y) of an s × s cell belongs to the shape (coordinates 0..1)."""
    u, v = (x + 0.5) / s, (y + 0.5) / s
    du, dv = u - 0.5, v - 0.5
    r = math.hypot(du, dv)
    if shape in ("cw", "ccw"):
        ring = 0.26 < r < 0.40
        ang = math.atan2(dv, du)
        gap = (-0.6 < ang < 0.2) if shape == "cw" else (math.pi - 0.2 < ang or ang < -math.pi + 0.6)
        head_x = 0.86 if shape == "cw" else 0.14
        head = abs(v - 0.42) < 0.14 - abs(u - head_x) * 0.9 and abs(u - head_x) < 0.14
        return (ring and not gap) or head
    if shape == "stop" or shape == "square":
        return abs(du) < 0.28 and abs(dv) < 0.28
    if shape == "run":
        return 0.25 < u < 0.8 and abs(dv) < (u - 0.25) * 0.7
    if shape == "runback":
        return 0.2 < u < 0.75 and abs(dv) < (0.75 - u) * 0.7
    if shape == "delete":
        return abs(abs(du) - abs(dv)) < 0.07 and r < 0.4
    if shape == "clear":
        return (abs(du) < 0.3 and abs(dv) < 0.3) and not (abs(du) < 0.2 and abs(dv) < 0.2)
    if shape == "step":
        return (0.2 < u < 0.62 and abs(dv) < (u - 0.2) * 0.7) or (0.66 < u < 0.78 and abs(dv) < 0.3)
    if shape == "pause":
        return abs(dv) < 0.3 and (0.08 < abs(du) < 0.2)
    if shape == "broadcast":
        return r < 0.1 or 0.2 < r < 0.27 or 0.35 < r < 0.42
    if shape == "emg":
        return r < 0.42 and not (abs(du) < 0.07 and -0.25 < dv < 0.1) and not (abs(du) < 0.07 and 0.17 < dv < 0.27)
    if shape == "home":
        roof = dv < 0 and abs(du) < (dv + 0.4) * 1.1 and dv > -0.4
        body = abs(du) < 0.28 and 0 <= dv < 0.35 and not (abs(du) < 0.08 and dv > 0.12)
        return roof or body
    if shape == "option":
        return r < 0.38 and not r < 0.16 or (abs(du) < 0.06 and r < 0.46)
    if shape == "new":
        return 0.25 < u < 0.75 and 0.15 < v < 0.85 and not (u > 0.6 and v < 0.3)
    if shape == "open":
        return 0.15 < u < 0.85 and 0.35 < v < 0.8 or (0.15 < u < 0.45 and 0.25 < v <= 0.35)
    if shape in ("save", "saveas"):
        outer = abs(du) < 0.33 and abs(dv) < 0.33
        window = abs(du) < 0.18 and -0.33 < dv < -0.1
        return outer and not window or (shape == "saveas" and u > 0.7 and v > 0.7)
    if shape == "connect":
        return (abs(dv) < 0.06 and abs(du) < 0.38) or (abs(du + 0.25) < 0.1 and abs(dv) < 0.2) or (
            abs(du - 0.25) < 0.1 and abs(dv) < 0.2)
    if shape == "search":
        return 0.18 < math.hypot(du + 0.08, dv + 0.08) < 0.28 or (du > 0.1 and dv > 0.1 and abs(du - dv) < 0.07 and du < 0.38)
    if shape == "download":
        return (abs(du) < 0.08 and -0.35 < dv < 0.1) or (dv >= 0.0 and abs(du) < 0.3 - dv * 1.0 and dv < 0.3)
    return False


def strip(size, glyphs, count):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for cell in range(count):
            base = cell - cell % 2
            shape = glyphs.get(base)
            if shape is None and glyphs is RIBBON:
                shape = "square"
            disabled = cell % 2 == 1
            for x in range(size):
                if shape and inside(shape, x, y, size):
                    c = COLOURS[shape]
                    if disabled:
                        g = sum(c) // 3 // 2 + 60
                        c = (g, g, g)
                    row += bytes(c) + b"\xff"
                else:
                    row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return size * count, size, b"".join(rows)


def write_png(path, width, height, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


write_png("images46.png", *strip(46, LARGE, 10))
write_png("images32.png", *strip(32, SMALL, 30))
write_png("program24.png", *strip(24, PROGRAM, 16))
write_png("ribbon32.png", *strip(32, RIBBON, 60))
