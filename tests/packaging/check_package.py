#!/usr/bin/env python3
"""Installs the build into a temporary root, either with `cmake --install` or by
building the Debian package with CPack and unpacking it, and checks what lands.

usage: check_package.py install|deb BUILD_DIR CMAKE_OR_CPACK APP_ID VERSION PROGRAM...

PROGRAM names each program that belongs in bin/, fennix and dirclip among them.
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

# The findings of a run, shared by the check scripts; no __pycache__ left
# in the source tree by the import.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import fail, finish


def expected_files(app_id, version, programs):
    """Path under the prefix -> check of the file found there."""
    def executable(path):
        return None if os.access(path, os.X_OK) else "is not executable"

    def png(size):
        def check(path):
            data = path.read_bytes()
            if data[:8] != b"\x89PNG\r\n\x1a\n":
                return "is not a PNG image"
            got = struct.unpack(">II", data[16:24])
            return None if got == (size, size) else f"is {got[0]}x{got[1]}, want {size}x{size}"
        return check

    def shared_object(path):
        return None if path.read_bytes()[:4] == b"\x7fELF" else "is not an ELF object"

    def catalog(path):
        magic = path.read_bytes()[:4]
        return None if magic in (b"\xde\x12\x04\x95", b"\x95\x04\x12\xde") else "is no .mo catalog"

    def text_with(needle):
        def check(path):
            return None if needle in path.read_text() else f"does not contain {needle!r}"
        return check

    def gzip_text_with(needle):
        def check(path):
            data = path.read_bytes()
            if data[:2] != b"\x1f\x8b":
                return "is not gzip-compressed"
            # gzip -n: no name and no time stamp, so builds repeat byte for byte.
            if data[3] & 0x08 or data[4:8] != b"\0\0\0\0":
                return "keeps a file name or a time stamp"
            text = gzip.decompress(data).decode()
            return None if needle in text else f"does not contain {needle!r}"
        return check

    icons = "share/icons/hicolor"
    doc = "share/doc/fennix"
    files = {f"bin/{program}": executable for program in programs}
    files.update({f"share/man/man1/{program}.1.gz": gzip_text_with(f".TH \"{program}\" \"1\"")
                  for program in programs})
    files.update({
        f"share/applications/{app_id}.desktop": text_with("Exec=fennix"),
        f"share/metainfo/{app_id}.metainfo.xml": text_with(f"<id>{app_id}</id>"),
        f"{icons}/16x16/apps/fennix.png": png(16),
        f"{icons}/32x32/apps/fennix.png": png(32),
        f"{icons}/scalable/apps/fennix.svg": text_with("<svg"),
        f"{doc}/copyright": text_with("License: Expat\n Permission is hereby granted"),
        f"{doc}/changelog.gz": gzip_text_with(f"fennix ({version})"),
        # the codec registry, opened by the programs on first use
        "lib/fennix/codecs/fennix-codecs.so": shared_object,
        # the French catalog, where gettext looks for it beside bin/
        "share/locale/fr/LC_MESSAGES/fennix.mo": catalog,
    })
    if "fennix" in programs:
        # the dialog, opened by fennix when a window will show
        files["lib/fennix/gui/fennix-gui.so"] = shared_object
    return files


def check_tree(prefix, app_id, version, build_dir, programs):
    files = expected_files(app_id, version, programs)
    found = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if not p.is_dir())
    extra = [f for f in found if f not in files]
    if extra:
        fail(f"unexpected files installed: {extra}")
    for name, check in files.items():
        path = prefix / name
        if not path.is_file():
            fail(f"{name} is missing")
            continue
        problem = check(path)
        if problem:
            fail(f"{name} {problem}")
    for program in programs:
        path = prefix / "bin" / program
        if path.is_file():
            dynamic = subprocess.run(["readelf", "-d", path], capture_output=True,
                                     text=True).stdout
            if str(build_dir) in dynamic:
                fail(f"bin/{program} still loads libraries from the build tree")


def check_manual_options(prefix, programs):
    """Each option that a program's --help names is in its manual page."""
    for program in programs:
        page = prefix / f"share/man/man1/{program}.1.gz"
        if program == "dirclip" or not page.is_file():
            continue
        roff = gzip.decompress(page.read_bytes()).decode().replace("\\-", "-")
        roff = re.sub(r"\\f[BIRP]", "", roff)
        usage = subprocess.run([prefix / "bin" / program, "--help"], capture_output=True,
                               text=True).stdout
        options = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage))
        missing = sorted(o for o in options if not re.search(rf"(?<![\w-]){o}(?![\w-])", roff))
        if missing:
            fail(f"the manual page of {program} lacks {missing}, which --help names")


def check_french(prefix):
    """The installed fennix-list finds its catalog from where it is."""
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    program = prefix / "bin" / "fennix-list"
    if "fr_fr.utf8" not in locales.split() or not program.is_file():
        return
    env = {"PATH": os.environ.get("PATH", ""), "LANG": "fr_FR.UTF-8"}
    result = subprocess.run([program, "--bogus"], capture_output=True, text=True, env=env)
    if "option inconnue" not in result.stderr:
        fail(f"the installed fennix-list speaks no French: {result.stderr!r}")


def lint(deb):
    """lintian's errors and warnings on the package."""
    result = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True,
                            text=True)
    found = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
    if found or result.returncode not in (0, 1):
        fail(f"lintian (status {result.returncode}):\n" + "\n".join(found) + result.stderr)


def check_dirclip(program):
    """The installed tool runs and rewrites a file."""
    def utf16(text):
        return text.encode("utf-16-le")

    with tempfile.TemporaryDirectory() as tmp:
        target = Path(tmp) / "list.txt"
        target.write_bytes(utf16('x "C:\\films\\2001\\clip.avi" y'))
        result = subprocess.run([program, str(target)], capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"dirclip exited with {result.returncode}: {result.stderr}")
        lines = result.stdout.splitlines()
        if not lines or not lines[0].startswith("Dirclip"):
            fail(f"dirclip printed no banner: {result.stdout!r}")
        if lines[1:] != ["Found"]:
            fail(f"dirclip reported {lines[1:]!r}, want ['Found']")
        got = target.read_bytes()
        if got != utf16('x "clip.avi" y'):
            fail(f"dirclip wrote {got!r}")


def packages_of(soname):
    """The installed Debian packages that ship a library named `soname`."""
    result = subprocess.run(["dpkg", "-S", f"*/{soname}"], capture_output=True, text=True)
    packages = set()
    for line in result.stdout.splitlines():
        names, _, path = line.partition(": ")
        if Path(path).name == soname:
            packages |= {name.split(":")[0].strip() for name in names.split(",")}
    return packages


def check_depends(deb, root, programs):
    """Every library the programs need comes from a declared package."""
    depends = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], capture_output=True,
                             text=True, check=True).stdout
    declared = {re.split(r"[\s(:]", d.strip())[0] for part in depends.split(",")
                for d in part.split("|") if d.strip()}
    if "xdg-utils" not in declared:
        fail(f"Depends ({depends.strip()}) lacks xdg-utils, which opens the links")
    recommends = subprocess.run(["dpkg-deb", "--field", deb, "Recommends"], capture_output=True,
                                text=True, check=True).stdout
    for wanted in ["gstreamer1.0-plugins-good", "gstreamer1.0-libav"]:
        if wanted not in recommends:
            fail(f"Recommends ({recommends.strip()}) lacks {wanted}, the common decoders")
    objects = [root / "usr/bin" / program for program in programs]
    objects.append(root / "usr/lib/fennix/codecs/fennix-codecs.so")
    objects.append(root / "usr/lib/fennix/gui/fennix-gui.so")
    for path in objects:
        program = path.name
        if not path.is_file():
            continue
        dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
        for soname in re.findall(r"\(NEEDED\).*\[(.+)\]", dynamic):
            packages = packages_of(soname)
            if not packages:
                fail(f"no installed package ships {soname}, needed by {program}")
            elif not packages & declared:
                fail(f"Depends ({depends.strip()}) lacks any of {sorted(packages)}, "
                     f"which ship {soname} for {program}")


def check_fields(deb, version):
    for field, want in [("Package", "fennix"), ("Version", version)]:
        got = subprocess.run(["dpkg-deb", "--field", deb, field], capture_output=True,
                             text=True, check=True).stdout.strip()
        if got != want:
            fail(f"package {field}: got {got!r}, want {want!r}")


def main():
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    mode, build_dir, tool, app_id, version = sys.argv[1:6]
    programs = sys.argv[6:]
    build_dir = Path(build_dir).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        if mode == "install":
            prefix = tmp / "prefix"
            subprocess.run([tool, "--install", build_dir, "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            check_tree(prefix, app_id, version, build_dir, programs)
        elif mode == "deb":
            subprocess.run([tool, "--config", build_dir / "CPackConfig.cmake", "-G", "DEB",
                            "-B", tmp / "out"], check=True, stdout=subprocess.DEVNULL)
            debs = list((tmp / "out").glob("*.deb"))
            if len(debs) != 1:
                sys.exit(f"cpack made {len(debs)} .deb files, want 1")
            root = tmp / "root"
            subprocess.run(["dpkg", "-x", debs[0], root], check=True)
            prefix = root / "usr"
            extra = [str(p.relative_to(root)) for p in root.iterdir() if p != prefix]
            if extra:
                fail(f"package installs outside /usr: {extra}")
            check_tree(prefix, app_id, version, build_dir, programs)
            check_fields(debs[0], version)
            check_depends(debs[0], root, programs)
            lint(debs[0])
        else:
            sys.exit(__doc__)
        check_manual_options(prefix, programs)
        check_french(prefix)
        dirclip = prefix / "bin" / "dirclip"
        if dirclip.is_file():
            check_dirclip(dirclip)
    finish()


if __name__ == "__main__":
    main()
