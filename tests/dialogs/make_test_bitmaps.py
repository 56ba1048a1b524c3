#!/usr/bin/env python3
# Writes the pictures the dialog tests compile into their resources: 24-bit
# BMP files whose pixel (x, y) has red x, green y and blue 0x80, so that a
# test can tell from any painted pixel where in the picture it came from.
import struct
import sys
from pathlib import Path


def write_bmp(path, width, height):
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(height)):  # bottom-up rows
        line = bytearray()
        for x in range(width):
            line += bytes((0x80, y & 0xFF, x & 0xFF))  # B, G, R
        line += bytes(row - len(line))
        pixels += line
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    size = 14 + len(header) + len(pixels)
    path.write_bytes(b'BM' + struct.pack('<IHHI', size, 0, 0, 14 + len(header)) + header + pixels)


out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
write_bmp(out / 'preview.bmp', 155, 115)
write_bmp(out / 'dialog.bmp', 190, 144)
write_bmp(out / 'emblem.bmp', 70, 70)
