#!/usr/bin/env python3
"""Builds console/font_cp437.cpp: the code page 437 glyphs at 8x16 and 8x8.

The glyphs come from Debian's public-domain VGA console fonts (package
console-setup-linux), looked up by Unicode code point through each PSF file's
Unicode table. The few cp437 glyphs that no 8x8 font carries, and the two
pointers that no font carries at either size, are drawn below.

Run by hand:  python3 tools/make_font/make_font.py > console/font_cp437.cpp
"""

import gzip
import os
import sys

FONT_DIR = "/usr/share/consolefonts"

# Searched in this order; the first font that maps a code point supplies it.
# The Full* fonts come first: they carry the true cp437 designs of the symbols
# (smileys, suits, triangles), where the others map those code points onto
# stand-in glyphs such as plain arrows.
FONTS_16 = ["FullGreek-VGA16.psf.gz", "FullCyrSlav-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
            "Lat15-VGA16.psf.gz", "Uni1-VGA16.psf.gz"]
FONTS_8 = ["FullGreek-VGA8.psf.gz", "FullCyrSlav-VGA8.psf.gz", "Uni2-VGA8.psf.gz",
           "Lat15-VGA8.psf.gz", "Uni1-VGA8.psf.gz"]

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

# 8x8 glyphs missing from every 8x8 font, drawn to match the 8x16 designs. The
# Greek letters are drawn too: the 8x8 fonts' Unicode tables point them at
# box-drawing glyphs. A drawn glyph takes precedence over every font.
DRAWN_8 = {
    0x03B1: ["........",  # α
             "........",
             ".XXX.XX.",
             "XX.XXX..",
             "XX..X...",
             "XX.XXX..",
             ".XXX.XX.",
             "........"],
    0x0393: ["XXXXXXX.",  # Γ
             "XX...XX.",
             "XX......",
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
    0x03A3: ["XXXXXXX.",  # Σ
             "XX...XX.",
             ".XX.....",
             "..XX....",
             ".XX.....",
             "XX...XX.",
             "XXXXXXX.",
             "........"],
    0x03C3: ["........",  # σ
             "........",
             ".XXXXXX.",
             "XX.XX...",
             "XX.XX...",
             "XX.XX...",
             ".XXX....",
             "........"],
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
    0x03C6: ["......XX",  # φ
             ".....XX.",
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
    0x25BA: ["X.......",  # ► black right-pointing pointer
             "XXX.....",
             "XXXXX...",
             "XXXXXXX.",
             "XXXXX...",
             "XXX.....",
             "X.......",
             "........"],
    0x25C4: ["......X.",  # ◄ black left-pointing pointer
             "....XXX.",
             "..XXXXX.",
             "XXXXXXX.",
             "..XXXXX.",
             "....XXX.",
             "......X.",
             "........"],
    0x20A7: ["XXXX....",  # ₧ peseta sign
             "XX.XX...",
             "XX.XX.X.",
             "XXXX.XXX",
             "XX....X.",
             "XX....X.",
             "XX.....X",
             "........"],
    0x2310: ["........",  # ⌐ reversed not sign
             "........",
             "........",
             "XXXXXX..",
             "XX......",
             "XX......",
             "........",
             "........"],
    0x221E: ["........",  # ∞ infinity
             "........",
             ".XX.XX..",
             "X..X..X.",
             "X..X..X.",
             ".XX.XX..",
             "........",
             "........"],
    0x2229: ["........",  # ∩ intersection
             ".XXXX...",
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "XX..XX..",
             "........",
             "........"],
    0x2261: ["........",  # ≡ identical to
             "XXXXXX..",
             "........",
             "XXXXXX..",
             "........",
             "XXXXXX..",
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
    """Returns (height, {code point: glyph rows}) of a PSF1 or PSF2 file."""
    data = gzip.open(path).read()
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        if not mode & 0x02:
            return height, table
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
        return height, table
    raise ValueError(f"{path}: not a PSF1 font")


def build(fonts, height, drawn):
    loaded = []
    for name in fonts:
        font_height, table = read_psf(os.path.join(FONT_DIR, name))
        if font_height != height:
            raise ValueError(f"{name}: {font_height} rows, wanted {height}")
        loaded.append((name, table))
    used = set()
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
        for name, table in loaded:
            if cp in table:
                glyphs.append(table[cp])
                used.add(name)
                break
        else:
            raise ValueError(f"cp437 0x{byte:02X} (U+{cp:04X}) not found at 8x{height}")
    return glyphs, [name for name in fonts if name in used]


def emit(out, name, height, glyphs):
    out.write(f"const std::array<std::array<std::uint8_t, {height}>, 256> {name} = {{{{\n")
    for byte, glyph in enumerate(glyphs):
        rows = ", ".join(f"0x{row:02X}" for row in glyph)
        out.write(f"    {{{{{rows}}}}},  // 0x{byte:02X}\n")
    out.write("}};\n")


def main():
    glyphs16, used16 = build(FONTS_16, 16, DRAWN_16)
    glyphs8, used8 = build(FONTS_8, 8, DRAWN_8)
    out = sys.stdout
    out.write("// Generated by tools/make_font from Debian's console-setup-linux fonts ("
              + ", ".join(used16 + used8) + "); do not edit.\n")
    out.write("// clang-format off\n")
    out.write('#include "console/font_cp437.h"\n\nnamespace vandrelmoor {\n\n')
    emit(out, "kFont8x16", 16, glyphs16)
    out.write("\n")
    emit(out, "kFont8x8", 8, glyphs8)
    out.write("\n}  // namespace vandrelmoor\n")


if __name__ == "__main__":
    main()
