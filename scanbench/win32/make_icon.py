#!/usr/bin/env python3
# Writes scanbench.ico: the Qt face's drawn icon (a barcode on a rounded
# card) as 16, 32 and 48 pixel images, 32-bit with alpha.
#   python3 make_icon.py > scanbench.ico
import struct
import sys

CARD, BORDER, BAR = (0xF4, 0xF6, 0xF8), (0x2B, 0x55, 0x7A), (0x1B, 0x1F, 0x24)
BARS = [2, 1, 1, 3, 1, 2, 1, 3]  # widths in units, one unit apart


def pixels(size):
    unit = size / 24.0
    radius = size / 8.0
    border = max(1, round(size / 16.0))
    bars = []
    x = 2.5 * unit
    for width in BARS:
        bars.append((x, x + width * unit))
        x += (width + 1) * unit
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            # Distance outside the rounded rectangle's inner corner square.
            dx = max(radius - cx, 0, cx - (size - radius))
            dy = max(radius - cy, 0, cy - (size - radius))
            if (dx * dx + dy * dy) ** 0.5 > radius:
                row.append((0, 0, 0, 0))
                continue
            edge = min(cx, cy, size - cx, size - cy)
            inner = (dx * dx + dy * dy) ** 0.5
            if edge < border or inner > radius - border:
                row.append(BORDER + (255,))
            elif 5 * unit <= cy < 19 * unit and any(a <= cx < b for a, b in bars):
                row.append(BAR + (255,))
            else:
                row.append(CARD + (255,))
        rows.append(row)
    return rows


def image(size):
    rows = pixels(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(rows):
        line = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + colour + mask


sizes = [16, 32, 48]
images = [image(s) for s in sizes]
out = struct.pack('<HHH', 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for size, data in zip(sizes, images):
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
sys.stdout.buffer.write(out + b''.join(images))
