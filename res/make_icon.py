#!/usr/bin/env python3
"""Draws Glimvar's icon and writes it as res/glimvar.ico: one 32 x 32 image in 16 colours (4 bits
per pixel, the standard 16-colour palette) with a transparency mask. The output depends on nothing
but this file, so running it again gives the same bytes."""

import os
import struct

SIZE = 32
# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREEN, NAVY, TEAL, SILVER, GRAY, LIME, YELLOW, BLUE, AQUA, WHITE = 0, 2, 4, 6, 7, 8, 10, 11, 12, 14, 15
CLEAR = None


def draw():
    """The picture, rows top-down: a small photo in the lower left, the dashed outline of the
    larger size it grows to, and an arrow from the photo's corner to the outline's corner."""
    image = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            image[y][x] = colour

    # The larger size: a dashed outline along the whole icon.
    for i in range(1, 31):
        dash = SILVER if (i // 2) % 2 == 0 else GRAY
        for x, y in ((i, 1), (i, 30), (1, i), (30, i)):
            put(x, y, dash)

    # The photo: sky, sun, two hills, framed in white with a dark edge.
    left, top, right, bottom = 3, 13, 18, 28
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x in (left, right) or y in (top, bottom):
                colour = BLACK
            elif x in (left + 1, right - 1) or y in (top + 1, bottom - 1):
                colour = WHITE
            else:
                colour = AQUA if y < 21 else BLUE
                if (x - 14) ** 2 + (y - 17) ** 2 <= 5:
                    colour = YELLOW
                if y >= 27 - (6 - abs(x - 8)) and abs(x - 8) <= 6:
                    colour = GREEN
                if y >= 26 - (4 - abs(x - 13)) and abs(x - 13) <= 4:
                    colour = LIME if y < 24 else GREEN
            put(x, y, colour)

    # The arrow from the photo's top-right corner to the outline's, with a dark edge below it.
    for step in range(0, 9):
        x, y = 19 + step, 11 - step
        put(x, y, YELLOW)
        put(x, y + 1, YELLOW)
        put(x + 1, y + 1, NAVY)
    # Its head: a filled corner at the top right.
    for y in range(3, 9):
        for x in range(23, 29):
            if x - 23 >= y - 3:
                put(x, y, YELLOW)
    for i in range(6):
        put(22 + i, 3 + i, NAVY)
    return image


def ico_bytes(image):
    xor_rows = []
    and_rows = []
    for y in reversed(range(SIZE)):  # bottom-up, as in every DIB
        row = image[y]
        nibbles = [0 if c is CLEAR else c for c in row]
        xor_rows.append(bytes((nibbles[x] << 4) | nibbles[x + 1] for x in range(0, SIZE, 2)))
        mask = 0
        for c in row:
            mask = (mask << 1) | (1 if c is CLEAR else 0)
        and_rows.append(mask.to_bytes(4, 'big'))
    xor = b''.join(xor_rows)
    and_mask = b''.join(and_rows)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    # The icon's header counts both masks in its height.
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    image_data = header + palette + xor + and_mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image_data), 6 + 16)
    return directory + entry + image_data


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'glimvar.ico')
    with open(path, 'wb') as out:
        out.write(ico_bytes(draw()))


if __name__ == '__main__':
    main()
