#!/usr/bin/env python3
"""Validates Fennix's desktop entry and AppStream file, and checks that they
agree with each other and with the project's version.

usage: check_desktop_files.py DESKTOP_FILE METAINFO_FILE VERSION SOURCE_DIR
"""
import configparser
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# The findings of a run, shared by the check scripts; no __pycache__ left
# in the source tree by the import.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import expect, fail, finish

# The names an AVI file goes by in the shared MIME database and elsewhere,
# then the MP4, QuickTime, 3GP, Matroska, WebM, MPEG-TS/PS, ASF, FLV and Ogg types as
# the database names them.
MEDIA_TYPES = ["video/x-msvideo", "video/avi", "video/msvideo", "video/vnd.avi",
               "video/mp4", "audio/mp4", "video/quicktime", "video/3gpp",
               "video/x-matroska", "video/webm",
               "video/mp2t", "video/vnd.dlna.mpeg-tts", "video/mpeg", "video/x-ms-vob",
               "video/x-ms-wmv", "audio/x-ms-wma", "video/x-ms-asf", "video/x-flv", "audio/ogg",
               "video/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/x-speex+ogg"]
MEDIA_TYPES_LINE = "".join(f"{t};" for t in MEDIA_TYPES)


def run_validator(command):
    """Runs a validator; hints and infos pass, warnings and errors fail."""
    result = subprocess.run(command, capture_output=True, text=True)
    output = result.stdout + result.stderr
    bad = [line for line in output.splitlines()
           if "error:" in line or "warning:" in line or line.startswith(("E:", "W:"))]
    if result.returncode != 0 or bad:
        fail(f"{command[0]} failed (status {result.returncode}):\n{output}")


def check_desktop(path, version):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    entry = parser["Desktop Entry"] if parser.has_section("Desktop Entry") else {}
    for key, want in [
        ("Type", "Application"),
        ("Name", "Fennix"),
        # One file at a time: the file manager's choice, or the one xdg-open opens.
        ("Exec", "fennix %f"),
        ("MimeType", MEDIA_TYPES_LINE),
        ("Icon", "fennix"),
        ("Terminal", "false"),
        ("X-Fennix-Version", version),
    ]:
        expect(f"desktop {key}", entry.get(key), want)
    if not entry.get("Comment", "").strip():
        fail("desktop Comment is empty")
    categories = set(entry.get("Categories", "").split(";"))
    for category in ("AudioVideo", "Utility"):
        if category not in categories:
            fail(f"desktop Categories lack {category}")
    return entry


def check_metainfo(path, desktop_path, desktop, version, source_dir):
    root = ET.parse(path).getroot()
    expect("metainfo type", root.get("type"), "desktop-application")
    component_id = root.findtext("id")
    expect("desktop file name", Path(desktop_path).name, f"{component_id}.desktop")
    expect("launchable", root.findtext("launchable[@type='desktop-id']"),
           f"{component_id}.desktop")
    expect("metainfo file name", Path(path).name, f"{component_id}.metainfo.xml")
    expect("name", root.findtext("name"), desktop.get("Name"))
    expect("stock icon", root.findtext("icon[@type='stock']"), desktop.get("Icon"))
    expect("release versions", [r.get("version") for r in root.iter("release")], [version])
    expect("binaries", sorted(b.text for b in root.iter("binary")), ["dirclip", "fennix"])
    expect("project licence", root.findtext("project_license"), "MIT")
    expect("media types", [m.text for m in root.iter("mediatype")], MEDIA_TYPES)
    images = [i.text or "" for i in root.iter("image")]
    if not any(i.endswith("/docs/screenshot.png") for i in images):
        fail(f"no screenshot of docs/screenshot.png among {images}")
    shot = Path(source_dir) / "docs/screenshot.png"
    if not shot.is_file() or shot.read_bytes()[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"the screenshot {shot} is missing or not a PNG image")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    desktop_path, metainfo_path, version, source_dir = sys.argv[1:]
    run_validator(["desktop-file-validate", desktop_path])
    run_validator(["appstreamcli", "validate", "--no-net", "--no-color", metainfo_path])
    desktop = check_desktop(desktop_path, version)
    check_metainfo(metainfo_path, desktop_path, desktop, version, source_dir)
    finish()


if __name__ == "__main__":
    main()
