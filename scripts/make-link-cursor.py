#!/usr/bin/env python3
"""Makes res/link_cursor.cur, Fennix's cursor 140 for Windows, from its art.

res/link_cursor.xpm is the art: 32x32, black, white and transparent, with the
hot spot in its header. The .cur holds the same pixels as a monochrome image
with its AND mask. With --check it writes nothing and fails when the committed
file no longer shows the art.
"""
import argparse
import struct
import sys
from pathlib import Path

from xpm import read_xpm

ROOT = Path(__file__).resolve().parent.parent
ART = ROOT / "res" / "link_cursor.xpm"
CURSOR = ROOT / "res" / "link_cursor.cur"


def read_art(path):
    """Rows of 'black', 'white' or None, and the hot spot."""
    pixels, header = read_xpm(path)
    if len(header) < 6:
        raise ValueError(f"{path}: no hot spot in the header")
    names = {0x000000: "black", 0xFFFFFF: "white", None: None}
    for row in pixels:
        for rgb in row:
            if rgb not in names:
                raise ValueError(f"{path}: colour #{rgb:06X} is neither black nor white")
    if header[:2] != [32, 32]:
        raise ValueError(f"{path}: the cursor must be 32x32")
    return [[names[rgb] for rgb in row] for row in pixels], header[4], header[5]


def pack_rows(rows, bit_of):
    """1-bit rows, bottom row first, each padded to 32 bits."""
    data = bytearray()
    for row in reversed(rows):
        bits = 0
        for pixel in row:
            bits = (bits << 1) | bit_of(pixel)
        data += bits.to_bytes(4, "big")
    return bytes(data)


def make_cursor(rows, hot_x, hot_y):
    # XOR image: 1 is white. AND mask: 1 leaves the screen as it is.
    xor = pack_rows(rows, lambda p: 1 if p == "white" else 0)
    mask = pack_rows(rows, lambda p: 1 if p is None else 0)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = info + palette + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, hot_x, hot_y, len(image), 6 + 16)
    return directory + entry + image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only compare with the committed file")
    args = parser.parse_args()
    try:
        cursor = make_cursor(*read_art(ART))
    except (OSError, ValueError) as error:
        print(f"make-link-cursor: {error}", file=sys.stderr)
        return 1
    if args.check:
        if not CURSOR.exists() or CURSOR.read_bytes() != cursor:
            print(f"make-link-cursor: {CURSOR} does not match {ART}; run this script", file=sys.stderr)
            return 1
        return 0
    CURSOR.write_bytes(cursor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
