#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""Reads a window's frame from two screenshots of a compositor's output.

frame.py SHOT_A SHOT_B BACKGROUND CLIENT_WIDTH CLIENT_HEIGHT

SHOT_A and SHOT_B are xwd dumps of the same output with the pointer in two
different places; a pixel counts only where both agree, so the pointer is
left out, and the window is the largest patch of such pixels. BACKGROUND is the desktop's colour (RRGGBB). The one window on it
has a client area of CLIENT_WIDTH x CLIENT_HEIGHT at its bottom, within a
border as wide at the bottom as at the sides, and its caption bar above.

Prints what it sees, one fact a line:
  window X Y WIDTH HEIGHT   the window's extent on the output
  title LEFT WIDTH          the run of ink that starts the caption bar
  marks N                   the runs of ink in the caption bar, the title's included
  last X Y                  the middle of the last run: a box, if there is one
  room N                    pixels from the title's start to the last run
"""
import struct
import sys


def read_xwd(path):
    with open(path, "rb") as dump:
        data = dump.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask, colours = header[14], header[15], header[16], header[19]
    if bits_per_pixel != 32:
        sys.exit(f"frame.py: {path}: {bits_per_pixel} bits per pixel, only 32 are read")
    pixels = data[header_size + 12 * colours:]
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = (shift(red_mask), shift(green_mask), shift(blue_mask))
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        values = struct.unpack(f"{order}{width}I", line)
        rows.append([tuple((v >> s) & 0xFF for s in shifts) for v in values])
    return rows


def luminance(rgb):
    red, green, blue = rgb
    return (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255


def runs(columns, joined_by):
    """Runs of true columns, two runs joined where at most joined_by columns part them."""
    found = []
    for x, ink in enumerate(columns):
        if not ink:
            continue
        if found and x - found[-1][1] - 1 <= joined_by:
            found[-1][1] = x
        else:
            found.append([x, x])
    return found


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    first, second = read_xwd(sys.argv[1]), read_xwd(sys.argv[2])
    background = tuple(int(sys.argv[3][i:i + 2], 16) for i in (0, 2, 4))
    client_width, client_height = int(sys.argv[4]), int(sys.argv[5])
    height, width = len(first), len(first[0])
    if (len(second), len(second[0])) != (height, width):
        sys.exit("frame.py: the two screenshots differ in size")

    def window_pixel(x, y):
        pixel = first[y][x]
        return pixel == second[y][x] and pixel != background

    # The window is the largest patch of such pixels; a pointer that the
    # compositor had not yet moved when a screenshot was taken is a small one.
    seen = [[False] * width for _ in range(height)]
    best = []
    for y0 in range(height):
        for x0 in range(width):
            if seen[y0][x0] or not window_pixel(x0, y0):
                continue
            seen[y0][x0] = True
            patch, todo = [], [(x0, y0)]
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if 0 <= nx < width and 0 <= ny < height and not seen[ny][nx] \
                            and window_pixel(nx, ny):
                        seen[ny][nx] = True
                        todo.append((nx, ny))
            if len(patch) > len(best):
                best = patch
    if not best:
        sys.exit("frame.py: no window on the output")
    left, right = min(x for x, _ in best), max(x for x, _ in best)
    top, bottom = min(y for _, y in best), max(y for _, y in best)
    print(f"window {left} {top} {right - left + 1} {bottom - top + 1}")

    # The caption bar lies between the top and the client area; its middle
    # rows cross the title and the boxes, not the bar's outline.
    border = max(0, (right - left + 1 - client_width) // 2)
    band_top, band_bottom = top + border, bottom - client_height - border
    if band_bottom - band_top < 6:
        print("title 0 0\nmarks 0\nlast 0 0\nroom 0")
        return
    middle = (band_top + band_bottom) // 2
    rows = range(middle - 3, middle + 4)
    inner = range(left + 2 * border - 1, right - 2 * border + 2)
    shades = {}
    for y in rows:
        for x in inner:
            shade = round(luminance(first[y][x]), 1)
            shades[shade] = shades.get(shade, 0) + 1
    bar = max(shades, key=shades.get)
    columns = [
        any(abs(luminance(first[y][x]) - bar) > 0.2 for y in rows) for x in inner
    ]
    # Letters of one title, or the edges and the glyph of one box, are a few
    # pixels apart at most; the title and a box, or two boxes, further.
    marks = runs(columns, joined_by=4)
    print(f"marks {len(marks)}")
    if not marks:
        print("title 0 0\nlast 0 0\nroom 0")
        return
    start = inner.start
    title = marks[0]
    print(f"title {start + title[0]} {title[1] - title[0] + 1}")
    last = marks[-1]
    print(f"last {start + (last[0] + last[1]) // 2} {middle}")
    print(f"room {last[0] - title[0]}")


if __name__ == "__main__":
    main()
