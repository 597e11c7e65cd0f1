#!/usr/bin/env python3
"""Makes the director's built-in statistics image and writes it as a C++ byte array.

The image is one row of 12 x 32 glyph cells starting at '.', 999 x 54 RGBA pixels.
Only the characters the statistics labels print are drawn; the other cells stay
transparent. Usage: gen_stats_image.py [--verify]  (run from the source root).
"""
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 999, 54
CELL_W, CELL_H = 12, 32
FIRST = ord('.')
SCALE = 2          # each font dot becomes 2 x 2 pixels
TOP = 8            # first pixel row of a glyph inside its cell

# 5 x 7 dot glyphs, '#' = lit.
GLYPHS = {
    '.': ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    '/': ["    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "],
    ':': ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    '0': [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    '1': ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    '2': [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    '3': ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    '4': ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    '5': ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    '6': ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    '7': ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    '8': [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    '9': [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    'G': [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'a': ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    'c': ["     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "],
    'e': ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    'l': [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'r': ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    's': ["     ", "     ", " ####", "#    ", " ### ", "    #", "#### "],
    't': [" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "],
    'v': ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
}


def pixels():
    rgba = bytearray(WIDTH * HEIGHT * 4)
    for ch, rows in GLYPHS.items():
        left = (ord(ch) - FIRST) * CELL_W + 1
        for gy, row in enumerate(rows):
            for gx, dot in enumerate(row):
                if dot != '#':
                    continue
                for dy in range(SCALE):
                    for dx in range(SCALE):
                        x, y = left + gx * SCALE + dx, TOP + gy * SCALE + dy
                        o = (y * WIDTH + x) * 4
                        rgba[o:o + 4] = b'\xff\xff\xff\xff'
    return rgba


def png(rgba):
    raw = b''.join(b'\x00' + bytes(rgba[y * WIDTH * 4:(y + 1) * WIDTH * 4]) for y in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def source(data):
    lines = ['// Made by tools/gen_stats_image.py; do not edit.', '#include "app/StatsImage.h"', '',
             'namespace ge {', '', 'namespace {', '// clang-format off', 'const unsigned char kStatsImagePng[] = {']
    for i in range(0, len(data), 16):
        lines.append('    ' + ' '.join('0x%02x,' % b for b in data[i:i + 16]))
    lines += ['};', '// clang-format on', '}  // namespace', '',
              'const unsigned char* statsImagePng() {', '    return kStatsImagePng;', '}', '',
              'long statsImagePngSize() {', '    return static_cast<long>(sizeof(kStatsImagePng));', '}', '',
              '}  // namespace ge', '']
    return '\n'.join(lines)


def main():
    target = Path('engine/app/StatsImage.cpp')
    text = source(png(pixels()))
    if '--verify' in sys.argv[1:]:
        if target.read_text() != text:
            print('%s differs from what tools/gen_stats_image.py makes' % target)
            return 1
        return 0
    target.write_text(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
