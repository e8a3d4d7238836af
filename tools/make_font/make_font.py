#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Builds console/font_cp437.cpp: the code page 437 glyphs at 8x16 and 8x8.

The glyphs come from Debian's console fonts, looked up by Unicode code point
through each PSF file's Unicode table (or, for a font without one, through the
code page its glyphs are laid out in). The few cp437 glyphs that no font carries
in the PC's design are drawn below.

Both packages install their fonts into /usr/share/consolefonts:
  console-setup-linux  "All console fonts are public domain by nature" (its
                       copyright file)
  console-data         covered by the GNU GPL version 2 (its copyright file,
                       /usr/share/doc/console-data/copyright)

Run by hand (`make font` installs the packages first):
  python3 tools/make_font/make_font.py > console/font_cp437.cpp
"""

import gzip
import os
import sys

FONT_DIR = "/usr/share/consolefonts"

PACKAGE_OF = {"console-setup-linux": "public domain", "console-data": "GPL-2"}


class Font:
    """One PSF file searched for glyphs.

    only: the code points taken from it (None: all it has).
    cp437_bytes: for a font without a Unicode table, the byte ranges (first, last)
    where its layout is code page 437's.
    """

    def __init__(self, name, package, only=None, cp437_bytes=None):
        self.name, self.package, self.only, self.cp437_bytes = name, package, only, cp437_bytes


# Searched in this order; the first font that maps a code point supplies it.
# The Full* fonts come first: they carry the true cp437 designs of the symbols
# (suits, triangles), where the others map those code points onto stand-in glyphs
# such as plain arrows. The smileys come from console-data's default8x16, the PC's
# VGA design: the Full* fonts give them a narrower mouth.
FONTS_16 = [Font("default8x16.psf.gz", "console-data", only={0x263A, 0x263B}),
            Font("FullGreek-VGA16.psf.gz", "console-setup-linux"),
            Font("FullCyrSlav-VGA16.psf.gz", "console-setup-linux"),
            Font("Uni2-VGA16.psf.gz", "console-setup-linux"),
            Font("Lat15-VGA16.psf.gz", "console-setup-linux"),
            Font("Uni1-VGA16.psf.gz", "console-setup-linux")]

# gr8x8 is the PC's own 8x8 design (its "A" is 30 78 CC CC FC CC CC 00) with Greek
# letters in place of the Latin ones. It has no Unicode table; outside 0x80-0xAF and
# 0xE0-0xF0 its layout is code page 437's. lat1-08 supplies the Latin letters and
# signs of 0x80-0xAF in the same style; neither carries the PC's designs for the rest
# of 0xE0-0xF0, which are drawn.
FONTS_8 = [Font("gr8x8.psf.gz", "console-data",
                cp437_bytes=[(0x01, 0x7F), (0xB0, 0xDF), (0xF1, 0xFE)]),
           Font("lat1-08.psf.gz", "console-data")]

# The graphic characters a VGA shows for the control bytes of code page 437.
LOW_GRAPHICS = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]

# The pointers that no 8x16 font carries (the others map them onto arrows).
DRAWN_16 = {
    0x25BA: ["........",  # ► black right-pointing pointer
             "........",
             "X.......",
             "XX......",
             "XXX.....",
             "XXXX....",
             "XXXXX...",
             "XXXXXXX.",
             "XXXXX...",
             "XXXX....",
             "XXX.....",
             "XX......",
             "X.......",
             "........",
             "........",
             "........"],
    0x25C4: ["........",  # ◄ black left-pointing pointer
             "........",
             "......X.",
             ".....XX.",
             "....XXX.",
             "...XXXX.",
             "..XXXXX.",
             "XXXXXXX.",
             "..XXXXX.",
             "...XXXX.",
             "....XXX.",
             ".....XX.",
             "......X.",
             "........",
             "........",
             "........"],
}

# The 8x8 glyphs that no font carries in the PC's design, drawn after it: the Greek and
# mathematical letters of 0xE0-0xF0 (the fonts that have them use other designs, or
# point them at box-drawing glyphs) and three signs no 8x8 font has. A drawn glyph
# takes precedence over every font.
DRAWN_8 = {
    0x03B1: ["........",  # α
             "........",
             ".XXX.XX.",
             "XX.XXX..",
             "XX..X...",
             "XX.XXX..",
             ".XXX.XX.",
             "........"],
    0x00DF: ["........",  # ß sharp s, the PC's beta
             ".XXXX...",
             "XX..XX..",
             "XXXXX...",
             "XX..XX..",
             "XXXXX...",
             "XX......",
             "XX......"],
    0x0393: ["........",  # Γ
             "XXXXXX..",
             "XX..XX..",
             "XX......",
             "XX......",
             "XX......",
             "XX......",
             "........"],
    0x03C0: ["........",  # π
             "XXXXXXX.",
             ".XX.XX..",
             ".XX.XX..",
             ".XX.XX..",
             ".XX.XX..",
             ".XX.XX..",
             "........"],
    0x03A3: ["XXXXXX..",  # Σ
             "XX..XX..",
             ".XX.....",
             "..XX....",
             ".XX.....",
             "XX..XX..",
             "XXXXXX..",
             "........"],
    0x03C3: ["........",  # σ
             "........",
             ".XXXXXX.",
             "XX.XX...",
             "XX.XX...",
             "XX.XX...",
             ".XXX....",
             "........"],
    0x00B5: ["........",  # µ micro sign
             ".XX..XX.",
             ".XX..XX.",
             ".XX..XX.",
             ".XX..XX.",
             ".XXXXX..",
             ".XX.....",
             "XX......"],
    0x03C4: ["........",  # τ
             ".XXX.XX.",
             "XX.XXX..",
             "...XX...",
             "...XX...",
             "...XX...",
             "...XX...",
             "........"],
    0x03A6: ["XXXXXX..",  # Φ
             "..XX....",
             ".XXXX...",
             "XX..XX..",
             "XX..XX..",
             ".XXXX...",
             "..XX....",
             "XXXXXX.."],
    0x0398: ["..XXX...",  # Θ
             ".XX.XX..",
             "XX...XX.",
             "XXXXXXX.",
             "XX...XX.",
             ".XX.XX..",
             "..XXX...",
             "........"],
    0x03A9: ["..XXX...",  # Ω
             ".XX.XX..",
             "XX...XX.",
             "XX...XX.",
             ".XX.XX..",
             ".XX.XX..",
             "XXX.XXX.",
             "........"],
    0x03B4: ["...XXX..",  # δ
             "..XX....",
             "...XX...",
             ".XXXXX..",
             "XX..XX..",
             "XX..XX..",
             ".XXXX...",
             "........"],
    0x221E: ["........",  # ∞ infinity
             "........",
             ".XXXXXX.",
             "XX.XX.XX",
             "XX.XX.XX",
             ".XXXXXX.",
             "........",
             "........"],
    0x03C6: [".....XX.",  # φ
             "....XX..",
             ".XXXXXX.",
             "XX.XX.XX",
             "XX.XX.XX",
             ".XXXXXX.",
             ".XX.....",
             "XX......"],
    0x03B5: ["..XXX...",  # ε
             ".XX.....",
             "XX......",
             "XXXXX...",
             "XX......",
             ".XX.....",
             "..XXX...",
             "........"],
    0x2229: [".XXXX...",  # ∩ intersection
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "........"],
    0x2261: ["........",  # ≡ identical to
             "XXXXXX..",
             "........",
             "XXXXXX..",
             "........",
             "XXXXXX..",
             "........",
             "........"],
    0x20A7: ["XXXXX...",  # ₧ peseta sign
             "XX..XX..",
             "XX..XX..",
             "XXXXX.X.",
             "XX...XX.",
             "XX..XXXX",
             "XX...XX.",
             "XX...XXX"],
    0x0192: ["....XXX.",  # ƒ florin
             "...XX.XX",
             "...XX...",
             "..XXXX..",
             "...XX...",
             "...XX...",
             "XX.XX...",
             ".XXX...."],
    0x2310: ["........",  # ⌐ reversed not sign
             "........",
             "........",
             "XXXXXX..",
             "XX......",
             "XX......",
             "........",
             "........"],
}


def cp437_code_point(byte):
    if byte < 0x20:
        return LOW_GRAPHICS[byte]
    if byte == 0x7F:
        return 0x2302  # ⌂
    if byte == 0xFF:
        return 0x0000  # no-break space: blank
    return ord(bytes([byte]).decode("cp437"))


def read_psf(path):
    """Returns (height, glyphs, {code point: glyph rows}) of a PSF1 file."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise ValueError(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    if mode & 0x02:
        pos, glyph = 4 + count * height, 0
        in_sequence = False
        while glyph < count and pos + 1 < len(data):
            value = data[pos] | data[pos + 1] << 8
            pos += 2
            if value == 0xFFFF:
                glyph += 1
                in_sequence = False
            elif value == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(value, glyphs[glyph])
    return height, glyphs, table


def load(font, height):
    """Returns the {code point: glyph rows} that a font supplies."""
    font_height, glyphs, table = read_psf(os.path.join(FONT_DIR, font.name))
    if font_height != height:
        raise ValueError(f"{font.name}: {font_height} rows, wanted {height}")
    if font.cp437_bytes is not None:
        if table:
            raise ValueError(f"{font.name}: has a Unicode table, use it")
        table = {cp437_code_point(byte): glyphs[byte]
                 for first, last in font.cp437_bytes for byte in range(first, last + 1)}
    elif not table:
        raise ValueError(f"{font.name}: no Unicode table and no cp437 layout given")
    if font.only is not None:
        missing = font.only - table.keys()
        if missing:
            raise ValueError(f"{font.name}: lacks " + ", ".join(f"U+{cp:04X}" for cp in missing))
        table = {cp: rows for cp, rows in table.items() if cp in font.only}
    return table


def build(fonts, height, drawn):
    loaded = [(font, load(font, height)) for font in fonts]
    used = []
    glyphs = []
    for byte in range(256):
        cp = cp437_code_point(byte)
        if cp in (0x0000, 0x0020):
            glyphs.append(bytes(height))
            continue
        if cp in drawn:
            glyphs.append(bytes(int(row.replace("X", "1").replace(".", "0"), 2)
                                for row in drawn[cp]))
            continue
        for font, table in loaded:
            if cp in table:
                glyphs.append(table[cp])
                if font not in used:
                    used.append(font)
                break
        else:
            raise ValueError(f"cp437 0x{byte:02X} (U+{cp:04X}) not found at 8x{height}")
    return glyphs, [font for font in fonts if font in used]


def emit(out, name, height, glyphs):
    out.write(f"const std::array<std::array<std::uint8_t, {height}>, 256> {name} = {{{{\n")
    for byte, glyph in enumerate(glyphs):
        rows = ", ".join(f"0x{row:02X}" for row in glyph)
        out.write(f"    {{{{{rows}}}}},  // 0x{byte:02X}\n")
    out.write("}};\n")


def sources(fonts):
    return "; ".join(f"{font.package} {font.name} ({PACKAGE_OF[font.package]})" for font in fonts)


def main():
    glyphs16, used16 = build(FONTS_16, 16, DRAWN_16)
    glyphs8, used8 = build(FONTS_8, 8, DRAWN_8)
    out = sys.stdout
    # The font's own terms (docs/copyright), as tools/check-licence expects them.
    out.write("// SPDX-License-Identifier: GPL-2.0-only AND LicenseRef-u-vga16\n")
    out.write("// Generated by tools/make_font/make_font.py from Debian's console fonts; do not edit.\n")
    out.write("// 8x16: " + sources(used16) + ".\n")
    out.write("// 8x8: " + sources(used8) + ".\n")
    out.write("// The glyphs no font carries in the PC's design are drawn in make_font.py.\n")
    out.write("// console-data's fonts are covered by the GNU GPL version 2 (see its copyright\n")
    out.write("// file); console-setup-linux's are public domain.\n")
    out.write("// clang-format off\n")
    out.write('#include "console/font_cp437.h"\n\nnamespace vandrelmoor {\n\n')
    emit(out, "kFont8x16", 16, glyphs16)
    out.write("\n")
    emit(out, "kFont8x8", 8, glyphs8)
    out.write("\n}  // namespace vandrelmoor\n")


if __name__ == "__main__":
    main()
