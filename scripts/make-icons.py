#!/usr/bin/env python3
"""Makes the icon files of Fennix from its XPM art in res/.

res/app_icon_16.xpm and res/app_icon_32.xpm are the art; from them this writes
res/fennix.ico (both images, 16 colours, for Windows) and res/fennix-16.png and
res/fennix-32.png (for the desktop's icon theme). With --check it writes nothing
and fails when a committed file no longer shows the art.
"""
import argparse
import struct
import sys
import zlib
from pathlib import Path

from xpm import read_xpm

SIZES = (16, 32)

# The 16 colours of the standard Windows palette, in its order.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def ico_image(rows):
    """One 4-bit icon image: header, palette, colour bits and mask, bottom row first."""
    size = len(rows)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, rgb in enumerate(row):
            if rgb is None:
                index = 0
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                index = PALETTE.index(rgb)
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)
                       for c in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def make_ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for rows in images:
        blob = ico_image(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def make_png(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for rgb in row:
            raw += b"\0\0\0\0" if rgb is None else struct.pack(">I", rgb << 8 | 0xFF)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def png_pixels(data):
    """Pixels of a PNG written by make_png, in read_xpm's form."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if (depth, color) != (8, 6):
                raise ValueError("not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 4
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            raise ValueError("unexpected row filter")
        row = []
        for x in range(width):
            r, g, b, a = line[1 + x * 4:5 + x * 4]
            row.append(None if a == 0 else r << 16 | g << 8 | b)
        rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--res", type=Path, default=Path(__file__).resolve().parent.parent / "res")
    parser.add_argument("--check", action="store_true",
                        help="compare the committed files with the art instead of writing them")
    args = parser.parse_args()

    art = {size: read_xpm(args.res / f"app_icon_{size}.xpm")[0] for size in SIZES}
    for size, rows in art.items():
        if len(rows) != size or any(len(row) != size for row in rows):
            sys.exit(f"make-icons: app_icon_{size}.xpm is not {size}x{size}")
        for row in rows:
            for rgb in row:
                if rgb is not None and rgb not in PALETTE:
                    sys.exit(f"make-icons: app_icon_{size}.xpm uses #{rgb:06X}, "
                             "outside the 16-colour palette")

    ico = make_ico([art[size] for size in SIZES])
    pngs = {size: make_png(art[size]) for size in SIZES}
    ico_path = args.res / "fennix.ico"
    if not args.check:
        ico_path.write_bytes(ico)
        for size, data in pngs.items():
            (args.res / f"fennix-{size}.png").write_bytes(data)
        return

    stale = []
    if not ico_path.exists() or ico_path.read_bytes() != ico:
        stale.append(ico_path.name)
    for size in SIZES:
        path = args.res / f"fennix-{size}.png"
        try:
            if png_pixels(path.read_bytes()) != art[size]:
                stale.append(path.name)
        except (OSError, ValueError, zlib.error):
            stale.append(path.name)
    if stale:
        sys.exit("make-icons: out of date with the XPM art: " + ", ".join(stale) +
                 " (run scripts/make-icons.py)")


if __name__ == "__main__":
    main()
