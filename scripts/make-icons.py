#!/usr/bin/env python3
"""Makes the icon files of Fennix from its art in res/.

res/fennix.svg is the one source of Windows' icon: rendered (rsvg-convert, of
Debian's librsvg2-bin) at 16, 24, 32, 48 and 256 pixels into res/fennix.ico,
32 bits a pixel with alpha, the 256-pixel image as PNG, as Windows takes them.
res/app_icon_16.xpm and res/app_icon_32.xpm, the same design in 16 colours,
give res/fennix-16.png and res/fennix-32.png (for the desktop's icon theme).
With --check it writes nothing and fails when a committed file no longer
shows the art.
"""
import argparse
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

from xpm import read_xpm

SIZES = (16, 32)
ICO_SIZES = (16, 24, 32, 48, 256)
# Windows reads images from this size up as PNG.
PNG_FROM = 256
# A render by another librsvg may differ by a few levels at an edge.
TOLERANCE = 24

# The 16 colours of the standard Windows palette, in its order.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def render(svg, size):
    """The SVG at size x size: rows of (r, g, b, a)."""
    tool = shutil.which("rsvg-convert")
    if tool is None:
        sys.exit("make-icons: rsvg-convert is missing (Debian package librsvg2-bin)")
    png = subprocess.run([tool, "-w", str(size), "-h", str(size), "-f", "png", str(svg)],
                         check=True, capture_output=True).stdout
    return png_rgba(png)


def bmp_image(rows):
    """A 32-bit icon image: header, BGRA bottom row first, then the AND mask."""
    size = len(rows)
    and_stride = (size + 31) // 32 * 4
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):
        bits = bytearray(and_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def bmp_rows(data):
    """The pixels of an image bmp_image wrote."""
    size = struct.unpack_from("<i", data, 4)[0]
    colour = data[40:40 + size * size * 4]
    rows = []
    for y in range(size):
        line = colour[y * size * 4:(y + 1) * size * 4]
        rows.append([(line[x * 4 + 2], line[x * 4 + 1], line[x * 4], line[x * 4 + 3])
                     for x in range(size)])
    return list(reversed(rows))


def make_ico(images):
    """images: {size: rows of RGBA}."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, rows in images.items():
        blob = make_png_rgba(rows) if size >= PNG_FROM else bmp_image(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def read_ico(data):
    """{size: rows of RGBA} of an icon file make_ico wrote; ValueError otherwise."""
    if len(data) < 6 or struct.unpack_from("<HHH", data)[:2] != (0, 1):
        raise ValueError("not an icon file")
    images = {}
    for k in range(struct.unpack_from("<H", data, 4)[0]):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data,
                                                                             6 + 16 * k)
        size = w or 256
        if (w, colours, planes, bits) != (h, 0, 1, 32):
            raise ValueError(f"image {k}: {w}x{h}, {bits} bits")
        blob = data[offset:offset + length]
        rows = png_rgba(blob) if blob[:8] == b"\x89PNG\r\n\x1a\n" else bmp_rows(blob)
        if size >= PNG_FROM and blob[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError(f"the {size}-pixel image is not PNG")
        images[size] = rows
    return images


def close(a, b):
    return len(a) == len(b) and all(
        len(ra) == len(rb) and all(abs(x - y) <= TOLERANCE for pa, pb in zip(ra, rb)
                                   for x, y in zip(pa, pb))
        for ra, rb in zip(a, b))


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def make_png(rows):
    """An 8-bit RGBA PNG of rows of 0xRRGGBB, None where transparent."""
    return make_png_rgba([[(0, 0, 0, 0) if rgb is None else
                           (rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF, 0xFF) for rgb in row]
                          for row in rows])


def make_png_rgba(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def png_rgba(data):
    """Rows of (r, g, b, a) of an 8-bit RGBA PNG, any row filter."""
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
    stride = width * 4
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return rows


def png_pixels(data):
    """Pixels of a PNG written by make_png, in read_xpm's form."""
    return [[None if a == 0 else r << 16 | g << 8 | b for r, g, b, a in row]
            for row in png_rgba(data)]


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

    rendered = {size: render(args.res / "fennix.svg", size) for size in ICO_SIZES}
    pngs = {size: make_png(art[size]) for size in SIZES}
    ico_path = args.res / "fennix.ico"
    if not args.check:
        ico_path.write_bytes(make_ico(rendered))
        for size, data in pngs.items():
            (args.res / f"fennix-{size}.png").write_bytes(data)
        return

    stale = []
    try:
        committed = read_ico(ico_path.read_bytes())
        if sorted(committed) != sorted(rendered) or not all(
                close(committed[size], rendered[size]) for size in rendered):
            stale.append(ico_path.name)
    except (OSError, ValueError, zlib.error, struct.error):
        stale.append(ico_path.name)
    for size in SIZES:
        path = args.res / f"fennix-{size}.png"
        try:
            if png_pixels(path.read_bytes()) != art[size]:
                stale.append(path.name)
        except (OSError, ValueError, zlib.error):
            stale.append(path.name)
    if stale:
        sys.exit("make-icons: out of date with the art: " + ", ".join(stale) +
                 " (run scripts/make-icons.py)")


if __name__ == "__main__":
    main()
