#!/usr/bin/env python3
"""Reads the built Windows programs back: 64-bit, no DLL of the toolchain or of
wx beside them, and Fennix's version block, icon, cursor and manifest.

usage: check_windows_programs.py ICO_FILE FENNIX_EXE [OTHER_EXE...]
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


def check_program(path):
    pe = pefile.PE(str(path))
    expect(f"{path.name} machine", pe.FILE_HEADER.Machine,
                 pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    dlls = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    expect(f"{path.name} DLLs of the toolchain", [d for d in dlls if NOT_SYSTEM.match(d)], [])
    return pe


def check_manifest(pe):
    manifests = block.resources(pe, "RT_MANIFEST")
    expect("manifest ids", sorted(manifests), [1])
    text = manifests.get(1, b"").decode("utf-8", "replace")
    for want in ('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', "PerMonitorV2"):
        if want not in text:
            fail(f"the manifest lacks {want}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ico, fennix, *others = (Path(a) for a in sys.argv[1:])
    pe = check_program(fennix)
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        fail(f"{fennix.name} has no version block")
        finish()
    block.check_version(pe)
    block.check_icon(pe, ico)
    block.check_cursor(pe)
    check_manifest(pe)
    for other in others:
        check_program(other)
    finish()


if __name__ == "__main__":
    main()
