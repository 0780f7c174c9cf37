#!/usr/bin/env python3
"""Reads a BMP file as any viewer would, from its own header fields, and prints its size and
its pixels: one line per row from the top, each pixel as the hex RGB of its palette entry."""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit("not a BMP file")
    file_size, _, pixel_offset = struct.unpack_from("<IIL", data, 2)
    (header_size, width, height, planes, bits, compression, image_size, _, _, colours,
     _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    if planes != 1 or bits != 1 or compression != 0:
        sys.exit("not an uncompressed 1-bit BMP")
    palette_at = 14 + header_size
    palette = []
    for i in range(colours or 2):
        b, g, r, _ = struct.unpack_from("<BBBB", data, palette_at + 4 * i)
        palette.append("%02x%02x%02x" % (r, g, b))
    stride = (width + 31) // 32 * 4
    rows = []
    for stored in range(abs(height)):
        start = pixel_offset + stored * stride
        row = data[start:start + stride]
        rows.append(" ".join(palette[(row[x // 8] >> (7 - x % 8)) & 1] for x in range(width)))
    if height > 0:
        rows.reverse()  # stored from the bottom up
    print("size %d file %d width %d height %d" % (len(data), file_size, width, abs(height)))
    for row in rows:
        print(row)


main(sys.argv[1])
