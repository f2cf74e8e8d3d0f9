#!/usr/bin/env python3
"""Draws the editor's logo (a mosaic of triangles in the map colours) into a PNG; standard library only."""
import struct
import sys
import zlib

WIDTH, HEIGHT = 320, 160
BLUE = (89, 132, 214)
AMBER = (206, 141, 36)
GREY = (153, 161, 176)


def inside(px, py, a, b, c):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])

    d1, d2, d3 = side(a, b, (px, py)), side(b, c, (px, py)), side(c, a, (px, py))
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def triangles():
    # A row of alternating up and down triangles across the middle, coloured from blue to amber.
    size, gap, top = 48, 4, 32
    count = 11
    left = (WIDTH - (count + 1) * size // 2) // 2
    for i in range(count):
        x = left + i * size // 2
        if i % 2 == 0:
            tri = ((x + gap, top + 2 * size - gap), (x + size // 2, top + gap), (x + size - gap, top + 2 * size - gap))
        else:
            tri = ((x + gap, top + gap), (x + size - gap, top + gap), (x + size // 2, top + 2 * size - gap))
        t = i / (count - 1)
        colour = tuple(round(BLUE[k] * (1 - t) + AMBER[k] * t) for k in range(3))
        if i == count // 2:
            colour = GREY
        yield tri, colour


def render():
    shapes = list(triangles())
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])
        for x in range(WIDTH):
            pixel = (0, 0, 0, 0)
            for tri, colour in shapes:
                # Four samples per pixel for softer edges.
                hits = sum(inside(x + dx, y + dy, *tri) for dx in (0.25, 0.75) for dy in (0.25, 0.75))
                if hits:
                    pixel = colour + (hits * 255 // 4,)
                    break
            row += bytes(pixel)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
