#!/usr/bin/env python3
"""Writes the motion module's splash picture logo.png (570 x 320): a light field with the traces of
two axes, a dark band at the bottom. The splash library draws the version text at the top right.

Run from this folder; the PNG is kept beside it and compiled into the module's resources.
"""
import math
import struct
import zlib

W, H = 570, 320


def pixel(x, y):
    band = y >= 276
    if band:
        return (38, 44, 58)
    t = y / 276.0
    base = [int(250 - 18 * t), int(250 - 14 * t), int(252 - 8 * t)]
    # Two motion traces: an S-curve speed profile and a circle of an interpolated move.
    cx, cy, r = 150, 150, 82
    d = abs(math.hypot(x - cx, y - cy) - r)
    if d < 2.2:
        return (40, 110, 200)
    ramp = 230 - 150 / (1 + math.exp(-(x - 380) / 28.0))
    if 250 <= x <= 530 and abs(y - ramp) < 2.0:
        return (220, 120, 40)
    if 250 <= x <= 530 and y in (230, 231):
        return (150, 150, 160)
    return tuple(base)


def png(path):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    png("logo.png")
