#!/usr/bin/env python3
"""Compiles Fennix's resource script into a resource-only Windows program and
reads its version block, icon and cursor back.

usage: check_version_block.py WINDRES LD CPP RC_FILE INCLUDE_DIR ICO_FILE VERSION

VERSION is CMake's project version (1.2.3.4), which every block must carry.
"""
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import pefile

# The findings of a run, shared by the check scripts; no __pycache__ left
# in the source tree by the import.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import expect, fail, finish

COMPANY = "the Fennix authors"
PRODUCT = "Fennix"
FIXED = {
    "Signature": 0xFEEF04BD,
    "FileFlagsMask": 0x3F,
    "FileFlags": 0,
    "FileOS": 0x4,  # 32-bit Windows
    "FileType": 0x1,  # application
    "FileSubtype": 0,
}

STRINGS = {
    "Comments": "",
    "CompanyName": COMPANY,
    "FileDescription": "Fennix  Application",
    "InternalName": "Fennix",
    "LegalTrademarks": "",
    "OriginalFilename": "Fennix.EXE",
    "PrivateBuild": "",
    "ProductName": PRODUCT,
    "SpecialBuild": "",
}


def use_version(version):
    """Fills in the fields that carry the project's version ("1.0.0.1")."""
    parts = [int(p) for p in (version.split(".") + ["0"] * 4)[:4]]
    FIXED["FileVersionMS"] = FIXED["ProductVersionMS"] = parts[0] << 16 | parts[1]
    FIXED["FileVersionLS"] = FIXED["ProductVersionLS"] = parts[2] << 16 | parts[3]
    STRINGS["FileVersion"] = STRINGS["ProductVersion"] = ", ".join(str(p) for p in parts)


def build(windres, ld, cpp, rc, include, work):
    obj, exe = work / "fennix-res.o", work / "fennix-res.exe"
    subprocess.run([windres, f"--preprocessor={cpp}", "--preprocessor-arg=-E",
                    "--preprocessor-arg=-xc", "--preprocessor-arg=-DRC_INVOKED",
                    "-I", include, "-O", "coff", "-o", obj, rc], check=True)
    subprocess.run([ld, "--subsystem", "windows", "-e", "0", "-o", exe, obj], check=True)
    return exe


def check_version(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field, want in FIXED.items():
        expect(field, getattr(fixed, field), want)

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            translations += [var.entry.get(b"Translation") for var in info.Var]
    expect("string tables", [t.LangID for t in tables], [b"040904b0"])
    expect("translations", translations, ["0x0409 0x04b0"])
    if not tables:
        return
    entries = {k.decode(): v.decode().rstrip("\0") for k, v in tables[0].entries.items()}
    copyright_text = entries.pop("LegalCopyright", None)
    if not copyright_text:
        fail("LegalCopyright is missing or empty")
    expect("string names", sorted(entries), sorted(STRINGS))
    for name, want in STRINGS.items():
        expect(name, entries.get(name), want)


def resources(pe, type_name):
    """Resource id -> data of every numbered resource of one type; the named ones
    that wx's own resource script adds to the program are left out."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == pefile.RESOURCE_TYPE[type_name]:
            for entry in kind.directory.entries:
                if entry.id is None:
                    continue
                lang = entry.directory.entries[0]
                found[entry.id] = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
    return found


def only_group(pe, type_name, group_id, what):
    """The data and entry count of group `group_id`, which must be the only one
    of its type; (b"", 0) when it is missing."""
    groups = resources(pe, type_name)
    expect(f"{what} groups", sorted(groups), [group_id])
    if group_id not in groups:
        return b"", 0
    return groups[group_id], struct.unpack_from("<HHH", groups[group_id])[2]


def check_icon(pe, ico_path):
    """Icon group 128 lists exactly the images of the .ico file."""
    group, count = only_group(pe, "RT_GROUP_ICON", 128, "icon")
    if not group:
        return
    # The group's 14-byte entries hold the .ico directory's fields, less the offset.
    got = [struct.unpack_from("<BBBBHHI", group, 6 + 14 * k) for k in range(count)]
    ico = ico_path.read_bytes()
    n = struct.unpack_from("<HHH", ico)[2]
    want = [struct.unpack_from("<BBBBHHI", ico, 6 + 16 * k) for k in range(n)]
    expect("icon 128 images (width, height, colours, _, planes, bits, bytes)", got, want)
    # 16 to 48 pixels and 256 (written as 0), each 32 bits with alpha.
    expect("icon 128 sizes", sorted((e[0] or 256, e[1] or 256, e[5]) for e in got),
           [(16, 16, 32), (24, 24, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)])
    images = resources(pe, "RT_ICON")
    for k in range(count):
        width, image_id = group[6 + 14 * k], struct.unpack_from("<H", group, 6 + 14 * k + 12)[0]
        data = images.get(image_id, b"")
        if width == 0:
            # Windows takes its largest image as PNG.
            if data[:8] != b"\x89PNG\r\n\x1a\n":
                fail("icon 128: the 256-pixel image is not PNG")
            continue
        header = struct.unpack_from("<IiiHH", data) if len(data) >= 16 else (0, 0, 0, 0, 0)
        expect(f"icon 128 {width}-pixel image (header size, bits)", (header[0], header[4]),
               (40, 32))
        # Partly see-through pixels: the alpha channel is the image's own, not a mask's.
        size = width * width * 4
        alpha = set(data[40 + 3:40 + size:4])
        if not any(0 < a < 255 for a in alpha):
            fail(f"icon 128 {width}-pixel image has no soft edges in its alpha channel")


def check_cursor(pe):
    """Cursor 140: one monochrome 32x32 image whose hot spot is the finger tip at 5,0."""
    group, count = only_group(pe, "RT_GROUP_CURSOR", 140, "cursor")
    if not group:
        return
    expect("cursor 140 images", count, 1)
    if count < 1:
        return
    # Width, height of both masks, planes, bits per pixel, size, image id.
    width, height, planes, bits, _, image_id = struct.unpack_from("<HHHHIH", group, 6)
    expect("cursor 140 image", (width, height, planes, bits), (32, 64, 1, 1))
    image = resources(pe, "RT_CURSOR").get(image_id, b"")
    hotspot = struct.unpack_from("<HH", image) if len(image) >= 4 else None
    expect("cursor 140 hot spot", hotspot, (5, 0))


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    windres, ld, cpp, rc, include, ico, version = sys.argv[1:]
    use_version(version)
    with tempfile.TemporaryDirectory() as tmp:
        pe = pefile.PE(str(build(windres, ld, cpp, rc, include, Path(tmp))))
        if not pe.is_exe():
            fail("the linked file is not a Windows program")
        check_version(pe)
        check_icon(pe, Path(ico))
        check_cursor(pe)
    finish()


if __name__ == "__main__":
    main()
