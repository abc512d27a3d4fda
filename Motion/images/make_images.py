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
          16: "square", 34: "download", 48: "open", 50: "save", 52: "download",
          # the buttons the Function, View, Tools, Help, NC and Download tabs hold
          60: "gauge", 62: "lamps", 64: "profile", 66: "graph", 68: "cube", 70: "program", 72: "logic",
          74: "globe", 76: "panes", 78: "gear", 80: "book", 82: "info", 84: "switch", 86: "folderlist",
          88: "gcode", 90: "monitor", 92: "close", 94: "stop"}
PROGRAM = {0: "delete", 2: "clear", 4: "open", 6: "save", 8: "run", 10: "step", 12: "pause", 14: "stop"}
COLOURS = {"delete": (220, 60, 50), "clear": (230, 120, 40), "step": (60, 170, 70), "pause": (230, 160, 30),
           "ccw": (40, 140, 230), "cw": (40, 140, 230), "stop": (220, 60, 50), "run": (60, 170, 70),
           "runback": (60, 170, 70), "broadcast": (230, 160, 30), "emg": (220, 40, 40), "home": (50, 120, 210),
           "option": (120, 120, 200), "new": (230, 230, 230), "open": (235, 190, 80), "saveas": (90, 160, 230),
           "save": (90, 160, 230), "connect": (70, 200, 120), "search": (200, 200, 90), "square": (200, 200, 200),
           "download": (120, 190, 240), "gauge": (90, 200, 230), "lamps": (90, 210, 110), "profile": (90, 200, 230),
           "graph": (90, 210, 110), "cube": (150, 170, 240), "program": (230, 230, 230), "logic": (230, 190, 90),
           "globe": (90, 170, 240), "panes": (200, 200, 200), "gear": (180, 180, 200), "book": (235, 190, 80),
           "info": (90, 170, 240), "switch": (90, 210, 110), "folderlist": (235, 190, 80), "gcode": (230, 230, 230),
           "monitor": (150, 200, 240), "close": (220, 80, 70)}


def near(u, v, points, width):
    """Whether (u, v) lies within width of the polyline through points."""
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy or 1)))
        if math.hypot(u - ax - t * dx, v - ay - t * dy) < width:
            return True
    return False


def frame(u, v, left, top, right, bottom, width=0.045):
    return near(u, v, [(left, top), (right, top), (right, bottom), (left, bottom), (left, top)], width)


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
    if shape == "run":  # points right, the way a plus move goes
        return 0.25 < u < 0.8 and abs(dv) < (0.8 - u) * 0.7
    if shape == "runback":  # points left, the way a minus move goes
        return 0.2 < u < 0.75 and abs(dv) < (u - 0.2) * 0.7
    if shape == "delete":
        return abs(abs(du) - abs(dv)) < 0.07 and r < 0.4
    if shape == "clear":
        return (abs(du) < 0.3 and abs(dv) < 0.3) and not (abs(du) < 0.2 and abs(dv) < 0.2)
    if shape == "step":
        return (0.2 < u < 0.62 and abs(dv) < (0.62 - u) * 0.7) or (0.66 < u < 0.78 and abs(dv) < 0.3)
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
    if shape == "gauge":  # a dial with its needle
        return (0.30 < r < 0.40 and dv < 0.12) or near(u, v, [(0.5, 0.5), (0.7, 0.28)], 0.05) or r < 0.08
    if shape == "lamps":  # a grid of signal lamps
        return any(math.hypot(du - i * 0.25, dv - j * 0.25) < 0.08 for i in (-1, 0, 1) for j in (-1, 0, 1))
    if shape == "profile":  # a speed profile: ramp up, run, ramp down
        return near(u, v, [(0.08, 0.8), (0.3, 0.28), (0.7, 0.28), (0.92, 0.8)], 0.05) or near(
            u, v, [(0.05, 0.85), (0.95, 0.85)], 0.03)
    if shape == "graph":  # a trend over its axes
        return near(u, v, [(0.15, 0.7), (0.35, 0.45), (0.55, 0.58), (0.75, 0.25), (0.9, 0.35)], 0.05) or near(
            u, v, [(0.1, 0.12), (0.1, 0.88), (0.92, 0.88)], 0.03)
    if shape == "cube":  # a wire cube
        return (frame(u, v, 0.15, 0.35, 0.65, 0.85) or frame(u, v, 0.35, 0.15, 0.85, 0.65) or
                near(u, v, [(0.15, 0.35), (0.35, 0.15)], 0.045) or near(u, v, [(0.65, 0.35), (0.85, 0.15)], 0.045) or
                near(u, v, [(0.65, 0.85), (0.85, 0.65)], 0.045) or near(u, v, [(0.15, 0.85), (0.35, 0.65)], 0.045))
    if shape == "program":  # a list of steps
        return frame(u, v, 0.2, 0.1, 0.8, 0.9) or any(
            near(u, v, [(0.32, y), (0.68, y)], 0.035) for y in (0.3, 0.45, 0.6, 0.75))
    if shape == "gcode":  # a sheet with a tool path
        return frame(u, v, 0.2, 0.1, 0.8, 0.9) or near(
            u, v, [(0.3, 0.7), (0.42, 0.35), (0.55, 0.65), (0.68, 0.3)], 0.045)
    if shape == "logic":  # two conditions joined into one action
        return (frame(u, v, 0.08, 0.15, 0.35, 0.38) or frame(u, v, 0.08, 0.62, 0.35, 0.85) or
                frame(u, v, 0.65, 0.38, 0.92, 0.62) or near(u, v, [(0.35, 0.27), (0.5, 0.27), (0.5, 0.73), (0.35, 0.73)], 0.04)
                or near(u, v, [(0.5, 0.5), (0.65, 0.5)], 0.04))
    if shape == "globe":  # the world's languages
        return (0.34 < r < 0.42) or (abs(du) < 0.04 and r < 0.4) or (abs(dv) < 0.035 and r < 0.4) or (
            0.8 < math.hypot(du / 0.18, dv / 0.4) < 1.0)
    if shape == "panes":  # a window split into panels
        return frame(u, v, 0.1, 0.15, 0.9, 0.85) or near(u, v, [(0.4, 0.15), (0.4, 0.85)], 0.04) or near(
            u, v, [(0.4, 0.5), (0.9, 0.5)], 0.04) or (0.1 < u < 0.9 and 0.15 < v < 0.27)
    if shape == "gear":  # settings
        teeth = 0.3 < r < 0.44 and (math.atan2(dv, du) * 8 / math.pi) % 2 < 1
        return teeth or (0.14 < r < 0.32)
    if shape == "book":  # the manual
        return near(u, v, [(0.5, 0.3), (0.1, 0.22), (0.1, 0.8), (0.5, 0.88), (0.9, 0.8), (0.9, 0.22), (0.5, 0.3),
                           (0.5, 0.88)], 0.045)
    if shape == "info":  # about the module
        return (0.34 < r < 0.43) or (abs(du) < 0.055 and -0.05 < dv < 0.25) or math.hypot(du, dv + 0.18) < 0.06
    if shape == "switch":  # an output switched on: the track and its knob at the on side
        return 0.14 < math.hypot(max(abs(du) - 0.18, 0), dv) < 0.2 or math.hypot(du - 0.18, dv) < 0.11
    if shape == "folderlist":  # folders of projects
        return (0.12 < u < 0.6 and 0.38 < v < 0.75) or (0.12 < u < 0.3 and 0.3 < v <= 0.38) or any(
            near(u, v, [(0.68, y), (0.9, y)], 0.035) for y in (0.45, 0.58, 0.71))
    if shape == "monitor":  # a picture of the machine
        return frame(u, v, 0.1, 0.15, 0.9, 0.7) or near(u, v, [(0.5, 0.7), (0.5, 0.82)], 0.05) or near(
            u, v, [(0.3, 0.85), (0.7, 0.85)], 0.05)
    if shape == "close":  # leave the tab
        return near(u, v, [(0.25, 0.25), (0.75, 0.75)], 0.07) or near(u, v, [(0.75, 0.25), (0.25, 0.75)], 0.07)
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
write_png("ribbon32.png", *strip(32, RIBBON, 96))
