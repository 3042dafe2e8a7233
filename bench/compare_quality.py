#!/usr/bin/env python3
"""Colour error of 256-colour results of one 16-bit strip, as the game sees them.

    compare_quality.py STRIP.tga RESULT...

Each RESULT is a paletted picture (PCX, PNG, ...) of the strip's size. The
cutter keeps 6 bits of every palette component, so a palette byte p counts as
(p >> 2) * 4, and a source channel (5 bits) v as v * 8. Prints MSE per
channel, PSNR and the number of colours used for every result. Needs Pillow.
"""
import math
import struct
import sys

from PIL import Image


def read_strip(name):
    data = open(name, 'rb').read()
    id_length, image_type = data[0], data[2]
    width, height, depth, descriptor = struct.unpack_from('<HHBB', data, 12)
    if image_type != 2 or depth not in (15, 16):
        sys.exit(name + ': not an uncompressed 16-bit TGA file')
    words = struct.unpack_from('<%dH' % (width * height), data, 18 + id_length)
    if not descriptor & 0x20:  # bottom row first
        rows = [words[y * width:(y + 1) * width] for y in range(height)]
        words = [w for row in reversed(rows) for w in row]
    return width, height, words


def error_of(source, name):
    width, height, words = source
    picture = Image.open(name)
    if picture.mode != 'P' or picture.size != (width, height):
        return None
    palette = picture.getpalette() + [0] * 768  # short palettes: unused entries
    shown = [(palette[3 * i] >> 2) * 4 for i in range(256)], \
            [(palette[3 * i + 1] >> 2) * 4 for i in range(256)], \
            [(palette[3 * i + 2] >> 2) * 4 for i in range(256)]
    # Count each (source colour, index) pair once.
    pairs = {}
    for word, index in zip(words, picture.tobytes()):
        key = (word & 0x7FFF) << 8 | index
        pairs[key] = pairs.get(key, 0) + 1
    total = 0
    for key, count in pairs.items():
        word, index = key >> 8, key & 255
        r, g, b = (word >> 10) & 31, (word >> 5) & 31, word & 31
        total += count * ((8 * r - shown[0][index]) ** 2 + (8 * g - shown[1][index]) ** 2 +
                          (8 * b - shown[2][index]) ** 2)
    mse = total / (3 * len(words))
    psnr = 10 * math.log10(255 * 255 / mse) if mse else float('inf')
    return mse, psnr, len({key & 255 for key in pairs})


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source = read_strip(sys.argv[1])
    for name in sys.argv[2:]:
        found = error_of(source, name)
        if found is None:
            print('%-28s not a paletted picture of the strip\'s size' % name)
        else:
            print('%-28s MSE %9.3f  PSNR %6.2f dB  %3d colours' % ((name,) + found))


main()
