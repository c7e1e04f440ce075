#!/usr/bin/env python3
"""Reads the built Windows programs back: 64-bit, no DLL of the toolchain or of
wx beside them, Media Foundation loaded only when asked for, Fennix's version
block, icon, cursor and manifest, and the console tools' own version blocks,
icon and manifest.

usage: check_windows_programs.py VERSION ICO_FILE FENNIX_EXE FENNIX_LIST_EXE DIRCLIP_EXE
                                 FENNIX_REPAIR_EXE
"""
import re
import sys
from pathlib import Path

import pefile

# No __pycache__ left in the source tree by the imports below.
sys.dont_write_bytecode = True
tests = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(tests / "packaging"), str(tests / "support")]
import check_version_block as block  # noqa: E402
from checks import expect, fail, finish  # noqa: E402

# What a statically linked program must not need at run time.
NOT_SYSTEM = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|wx|mingwm)", re.IGNORECASE)
# Missing from Windows N editions and Server Core: a program that imports it
# does not start there at all.
OPTIONAL = re.compile(r"^(mfplat|mfreadwrite|mf)\.dll$", re.IGNORECASE)

LONG_PATHS = "<longPathAware"

TOOLS = {
    "fennix-list.exe": {"FileDescription": "Fennix stream lister", "InternalName": "fennix-list",
                        "OriginalFilename": "fennix-list.exe"},
    "dirclip.exe": {"FileDescription": "Dirclip path stripper", "InternalName": "dirclip",
                    "OriginalFilename": "dirclip.exe"},
    "fennix-repair.exe": {"FileDescription": "Fennix repair of cut AVI files",
                          "InternalName": "fennix-repair", "OriginalFilename": "fennix-repair.exe"},
}


def check_program(path):
    pe = pefile.PE(str(path))
    expect(f"{path.name} machine", pe.FILE_HEADER.Machine,
           pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    dlls = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    expect(f"{path.name} DLLs of the toolchain", [d for d in dlls if NOT_SYSTEM.match(d)], [])
    expect(f"{path.name} imports of DLLs that some editions lack",
           [d for d in dlls if OPTIONAL.match(d)], [])
    return pe


def icon_groups(pe):
    """Every icon group in the order the shell sees them, named ones first."""
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
            return [str(e.name) if e.id is None else e.id for e in kind.directory.entries]
    return []


def manifest_text(pe, name):
    manifests = block.resources(pe, "RT_MANIFEST")
    expect(f"{name} manifest ids", sorted(manifests), [1])
    return manifests.get(1, b"").decode("utf-8", "replace")


def check_manifest(pe, name, wants):
    text = manifest_text(pe, name)
    for want in wants:
        if want not in text:
            fail(f"{name}: the manifest lacks {want}")


def check_tool_version(pe, name):
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        fail(f"{name} has no version block")
        return
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field in ("FileVersionMS", "FileVersionLS", "ProductVersionMS", "ProductVersionLS"):
        expect(f"{name} {field}", getattr(fixed, field), block.FIXED[field])
    expect(f"{name} FileType", fixed.FileType, 1)
    entries = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                expect(f"{name} string table", table.LangID, b"040904b0")
                entries.update({k.decode(): v.decode().rstrip("\0")
                                for k, v in table.entries.items()})
    want = dict(TOOLS[name], FileVersion=block.STRINGS["ProductVersion"],
                ProductVersion=block.STRINGS["ProductVersion"], ProductName=block.PRODUCT,
                CompanyName=block.COMPANY)
    for field, value in want.items():
        expect(f"{name} {field}", entries.get(field), value)
    if not entries.get("LegalCopyright"):
        fail(f"{name}: LegalCopyright is missing or empty")


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    block.use_version(sys.argv[1])
    ico, fennix, lister, dirclip, repair = (Path(a) for a in sys.argv[2:])
    pe = check_program(fennix)
    # The shell shows a program's first icon group: Fennix's, and no other before it.
    expect("fennix.exe icon groups", icon_groups(pe), [128])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        fail(f"{fennix.name} has no version block")
        finish()
    block.check_version(pe)
    block.check_icon(pe, ico)
    block.check_cursor(pe)
    check_manifest(pe, "fennix.exe", [
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', "PerMonitorV2", LONG_PATHS])

    pe = check_program(lister)
    expect("fennix-list.exe icon groups", icon_groups(pe), [128])
    block.check_icon(pe, ico)
    check_tool_version(pe, "fennix-list.exe")
    check_manifest(pe, "fennix-list.exe", [LONG_PATHS])

    pe = check_program(dirclip)
    expect("dirclip.exe icon groups", icon_groups(pe), [])
    check_tool_version(pe, "dirclip.exe")
    check_manifest(pe, "dirclip.exe", [LONG_PATHS])

    # The same manifest as the other console tools, and a block of its own.
    pe = check_program(repair)
    expect("fennix-repair.exe icon groups", icon_groups(pe), [])
    check_tool_version(pe, "fennix-repair.exe")
    check_manifest(pe, "fennix-repair.exe", [LONG_PATHS])
    expect("fennix-repair.exe manifest", manifest_text(pe, "fennix-repair.exe"),
           manifest_text(check_program(dirclip), "dirclip.exe"))
    finish()


if __name__ == "__main__":
    main()
