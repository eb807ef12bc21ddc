#!/usr/bin/env python3
"""Draws the launcher's icon: a database cylinder on a rounded blue square, with a copy arrow.

Writes palvorenth.ico with five 32-bit images (256, 64, 48, 32 and 16 pixels); the 256-pixel image
is stored as PNG, the others as bitmaps, which every Windows version reads. Run it again after
changing the drawing; the .ico beside it is what the build uses.
"""
import struct
import sys
import zlib

SIZES = [256, 64, 48, 32, 16]
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def colour_at(x, y):
    """RGBA of one sample point in unit coordinates (y grows downwards), or None for transparent."""
    if not inside_rounded_square(x, y, 0.18):
        return None
    # Background: blue to teal from top to bottom.
    t = y
    background = (int(28 + 10 * t), int(78 + 80 * t), int(160 + 20 * t), 255)
    white = (245, 248, 252, 255)
    shade = (190, 214, 236, 255)
    # Cylinder body with three disc edges.
    cx, rx, ry = 0.42, 0.24, 0.07
    top, bottom = 0.24, 0.72
    if inside_ellipse(x, y, cx, top, rx, ry):
        return shade
    if cx - rx <= x <= cx + rx and top <= y <= bottom:
        for edge in (0.40, 0.56):
            if inside_ellipse(x, y, cx, edge, rx, ry) and not inside_ellipse(x, y, cx, edge - 0.025, rx, ry):
                return shade
        return white
    if inside_ellipse(x, y, cx, bottom, rx, ry):
        return white
    # Arrow to the right of the cylinder.
    if 0.66 <= x <= 0.80 and 0.46 <= y <= 0.54:
        return white
    if 0.78 <= x <= 0.90 and abs(y - 0.50) <= (0.90 - x) * 1.0:
        return white
    return background


def render(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(acc[i] / acc[3]) for i in range(3)) + (int(round(alpha)),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main(path):
    images = [png(render(s)) if s == 256 else bitmap(render(s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dimension = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "palvorenth.ico")
