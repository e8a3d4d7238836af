#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Lays the seven pictures side by side in one PNG, for the docs.

Run by hand after changing a scene:
  <build>/tools/make_pictures/make_pictures /tmp/pictures --preview /tmp/previews
  python3 tools/make_pictures/contact_sheet.py /tmp/previews docs/pictures.png
The previews are the screens as the viewer leaves them (every image drawn, the last
colour table in force); make_pictures checks each file against giflib's reading of it.
"""

import os
import struct
import sys
import zlib

PICTURES = ["title", "info", "win1", "win2", "lose1", "end1", "end2"]
COLUMNS = 4
WIDTH, HEIGHT, GAP = 320, 200, 8
BACKGROUND = bytes((24, 24, 32))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, size, maxval, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P6" or maxval != b"255" or (width, height) != (WIDTH, HEIGHT):
        raise ValueError(f"{path}: not a 320 x 200 binary PPM")
    return pixels


def chunk(kind, body):
    data = kind + body
    return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data))


def main():
    folder, out = sys.argv[1], sys.argv[2]
    rows = (len(PICTURES) + COLUMNS - 1) // COLUMNS
    sheet_w = COLUMNS * WIDTH + (COLUMNS + 1) * GAP
    sheet_h = rows * HEIGHT + (rows + 1) * GAP
    sheet = bytearray(BACKGROUND * (sheet_w * sheet_h))
    for i, name in enumerate(PICTURES):
        pixels = read_ppm(os.path.join(folder, name + ".gif.ppm"))
        left = GAP + (i % COLUMNS) * (WIDTH + GAP)
        top = GAP + (i // COLUMNS) * (HEIGHT + GAP)
        for y in range(HEIGHT):
            at = ((top + y) * sheet_w + left) * 3
            sheet[at:at + WIDTH * 3] = pixels[y * WIDTH * 3:(y + 1) * WIDTH * 3]
    raw = b"".join(b"\0" + bytes(sheet[y * sheet_w * 3:(y + 1) * sheet_w * 3])
                   for y in range(sheet_h))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", sheet_w, sheet_h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
