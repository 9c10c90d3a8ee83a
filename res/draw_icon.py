#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Draws res/veko.ico: a 32x32 and a 16x16 image in the 16 standard colours.

The icon is a navy tile with "01" over "FF", binary over hexadecimal. Run it
from anywhere to redraw the icon after changing the drawing below.
"""

import os
import struct

# The 16-colour Windows palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
NAVY, BLUE, YELLOW, WHITE = 4, 12, 11, 15
CLEAR = None

# A 3x5 pixel font for the four glyphs the icon shows.
FONT = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
}


def tile(size, radius):
    """A navy square with a blue border and rounded, transparent corners."""
    pixels = [[NAVY] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            # Distance into the corner square, if the pixel lies in one.
            dx = max(radius - x, x - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            if dx * dx + dy * dy > radius * radius:
                pixels[y][x] = CLEAR
            elif (x in (0, size - 1) or y in (0, size - 1) or
                  (dx and dy and (dx + 1) ** 2 + (dy + 1) ** 2 >
                   radius * radius)):
                pixels[y][x] = BLUE
    return pixels


def text(pixels, word, left, top, scale, colour):
    for i, glyph in enumerate(word):
        for row, bits in enumerate(FONT[glyph]):
            for col, bit in enumerate(bits):
                if bit != "#":
                    continue
                for sy in range(scale):
                    for sx in range(scale):
                        x = left + (i * 4 + col) * scale + sx
                        y = top + row * scale + sy
                        pixels[y][x] = colour


def draw(size):
    if size == 32:
        pixels = tile(32, 5)
        text(pixels, "01", 9, 4, 2, WHITE)
        text(pixels, "FF", 9, 18, 2, YELLOW)
    else:
        pixels = tile(16, 2)
        text(pixels, "01", 5, 2, 1, WHITE)
        text(pixels, "FF", 5, 9, 1, YELLOW)
    return pixels


def row_bytes(bits):
    """Packs a row of bits and pads it to a multiple of four bytes."""
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for bit in bits[i:i + 8]:
            byte = byte << 1 | bit
        data.append(byte << (8 - len(bits[i:i + 8])))
    return bytes(data) + b"\0" * (-len(data) % 4)


def bitmap(pixels):
    """The image as a 4-bit device-independent bitmap with its AND mask."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0,
                         16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colours = b""
    mask = b""
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if p is CLEAR else p for p in row]
        packed = bytes(nibbles[i] << 4 | nibbles[i + 1]
                       for i in range(0, size, 2))
        colours += packed + b"\0" * (-len(packed) % 4)
        mask += row_bytes([1 if p is CLEAR else 0 for p in row])
    return header + palette + colours + mask


def main():
    images = [bitmap(draw(32)), bitmap(draw(16))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip((32, 16), images):
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4,
                               len(image), offset)
        offset += len(image)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "veko.ico")
    with open(path, "wb") as f:
        f.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
