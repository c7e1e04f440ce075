#!/usr/bin/env bash
# The packages of `make windows-package` under Wine. The zip and the installer
# carry the programs stripped (their debug files kept in the build tree), the
# licence and a Windows README. A silent per-user install puts the programs,
# the Start-menu entry, a full uninstall entry, "Open with Fennix" and Fennix's
# place in "Open with" in place; the uninstaller removes exactly that, empty
# keys and the folders it made included. A folder that holds the user's own
# files gets a Fennix folder of its own, and the user's files survive.
#   installer_test.sh INSTALLER ZIP DEBUG_DIR ICO_FILE VERSION
set -uo pipefail
installer=$1
zip=$2
debug_dir=$3
ico=$4
version=$5
here=$(dirname "$0")
source "$here/wine_session.sh"
wine_session_start
programs=(fennix.exe fennix-list.exe dirclip.exe fennix-repair.exe)
types=(.avi .mp4 .m4v .m4a .mov .3gp .mkv .webm .ts .m2ts .mts .vob .mpg .mpeg .wmv .wma .asf .flv .ogg .ogv .oga .opus .spx)

# The zip: the programs without their debug information, each linked to its
# debug file in the build tree; README.txt and LICENSE.txt with CRLF line ends.
/usr/bin/python3 - "$zip" "$debug_dir" "${programs[@]}" <<'EOF' || fail "packages"
import sys, zipfile
from pathlib import Path
import pefile
zip_path, debug_dir, *programs = sys.argv[1:]
problems = []
archive = zipfile.ZipFile(zip_path)
files = {n.split("/", 1)[1]: n for n in archive.namelist() if "/" in n and not n.endswith("/")}
catalogs = ["locale/fr/LC_MESSAGES/fennix.mo"]
if sorted(files) != sorted(programs + ["README.txt", "LICENSE.txt"] + catalogs):
    problems.append(f"the zip holds {sorted(files)}")
for name in programs:
    if name not in files:
        continue
    data = archive.read(files[name])
    pe = pefile.PE(data=data)
    # Names past 8 bytes are "/OFFSET" into the COFF string table.
    strings = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    def name_of(section):
        short = section.Name.rstrip(b"\0")
        if not short.startswith(b"/") or not pe.FILE_HEADER.PointerToSymbolTable:
            return short.decode()
        at = strings + int(short[1:])
        return data[at:data.index(b"\0", at)].decode()
    sections = {name_of(s): s for s in pe.sections}
    if any(s.startswith(".debug") for s in sections):
        problems.append(f"{name} keeps its debug information: {sorted(sections)}")
    link = sections.get(".gnu_debuglink")
    target = link.get_data().split(b"\0")[0].decode() if link else ""
    if target != name + ".debug" or not (Path(debug_dir) / target).is_file():
        problems.append(f"{name}: debug link '{target}', not a file in {debug_dir}")
for name, first in (("README.txt", b"Fennix "), ("LICENSE.txt", b"MIT License")):
    text = archive.read(files[name]) if name in files else b""
    if not text.startswith(first):
        problems.append(f"{name} begins {text[:20]!r}")
    if b"\n" in text.replace(b"\r\n", b"") or b"\r\n" not in text:
        problems.append(f"{name}: not CRLF line ends")
    for building in (b"cmake", b"apt ", b"make "):
        if name == "README.txt" and building in text:
            problems.append(f"README.txt speaks of building ({building!r})")
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
echo "ok: the zip carries stripped programs, LICENSE.txt and a Windows README"

# The installer and the uninstaller it writes show Fennix's icon, not NSIS's.
# has_fennix_icon PROGRAM: its icon images are those of Fennix's icon file.
has_fennix_icon() {
  /usr/bin/python3 - "$1" "$ico" <<'EOF2'
import struct, sys
from pathlib import Path
import pefile
program, ico = sys.argv[1:]
data = Path(ico).read_bytes()
want = sorted(struct.unpack_from("<BBBBHHI", data, 6 + 16 * k)[:2]
              for k in range(struct.unpack_from("<HHH", data)[2]))
pe = pefile.PE(program)
kinds = [k for k in pe.DIRECTORY_ENTRY_RESOURCE.entries if k.id == pefile.RESOURCE_TYPE["RT_ICON"]]
sizes = []
for entry in kinds[0].directory.entries if kinds else []:
    lang = entry.directory.entries[0]
    image = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
    width, height = struct.unpack_from("<ii", image, 4) if image[:4] == b"(\0\0\0" else (0, 0)
    sizes.append((width, height // 2))
if sorted(sizes) != want:
    sys.exit(f"{program}: icon images {sorted(sizes)}, not Fennix's {want}")
EOF2
}
has_fennix_icon "$installer" || fail "the installer's icon"
# Its version block names the product, its maker and CMake's version, as the programs' do.
/usr/bin/python3 - "$installer" "$version" <<'EOF3' || fail "the installer's version block"
import sys
import pefile
installer, version = sys.argv[1:]
pe = pefile.PE(installer)
strings = {}
for info in pe.FileInfo[0] if hasattr(pe, "FileInfo") else []:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
want = {"ProductName": "Fennix", "CompanyName": "the Fennix authors", "ProductVersion": version,
        "FileVersion": version}
got = {k: strings.get(k) for k in want}
fixed = pe.VS_FIXEDFILEINFO[0]
parts = [int(p) for p in version.split(".")]
if got != want or (fixed.ProductVersionMS, fixed.ProductVersionLS) != (
        parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]):
    sys.exit(f"{got}, not {want}")
EOF3

unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
env_path() { unix_path "$("$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"; }
# reg_get KEY [NAME]: a value's data (the default value without NAME); status 1 when missing.
reg_get() {
  local out
  if [ $# -gt 1 ]; then
    out=$("$wine" reg query "$1" /v "$2" 2>/dev/null) || return 1
  else
    out=$("$wine" reg query "$1" /ve 2>/dev/null) || return 1
  fi
  tr -d '\r' <<<"$out" | sed -n 's/.*REG_[A-Z_]*[[:space:]]*//p' | head -n 1
}
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }
classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fennix'
application="$classes\\Applications\\fennix.exe"

local_app_data=$(env_path LOCALAPPDATA)
[ ! -e "$local_app_data/Programs" ] || fail "the fresh prefix already has $local_app_data/Programs"
"$wine" "$installer" /S >/dev/null 2>&1 || fail "the installer failed"
"$wineserver" -w
dir=$local_app_data/Programs/Fennix
menu=$(env_path APPDATA)/Microsoft/Windows/Start\ Menu/Programs/Fennix.lnk
for p in "${programs[@]}" uninstall.exe README.txt LICENSE.txt locale/fr/LC_MESSAGES/fennix.mo; do
  [ -f "$dir/$p" ] || fail "not installed: $dir/$p"
done
[ -f "$menu" ] || fail "no Start-menu entry at $menu"
has_fennix_icon "$dir/uninstall.exe" || fail "the uninstaller's icon"

for type in "${types[@]}"; do
  verb="$classes\\SystemFileAssociations\\$type\\shell\\Fennix"
  command=$(reg_get "$verb\\command")
  [[ $command == *'\Programs\Fennix\fennix.exe" "%1"' ]] || fail "Open with Fennix on $type: '$command'"
  [ "$(reg_get "$verb")" = "Open with Fennix" ] || fail "the verb's name on $type: $(reg_get "$verb")"
  reg_get "$application\\SupportedTypes" "$type" >/dev/null || fail "$type is not among SupportedTypes"
done
command=$(reg_get "$application\\shell\\open\\command")
[[ $command == *'\Programs\Fennix\fennix.exe" "%1"' ]] || fail "Applications\\fennix.exe: '$command'"
[ "$(reg_get "$application" FriendlyAppName)" = Fennix ] || fail "no FriendlyAppName"

# The entry of "Apps" / "Add or remove programs".
declare -A entry=([DisplayName]=Fennix [DisplayVersion]=$version [Publisher]='the Fennix authors'
  [URLInfoAbout]=https://example.invalid/fennix)
for name in "${!entry[@]}"; do
  got=$(reg_get "$uninstall_key" "$name")
  [ "$got" = "${entry[$name]}" ] || fail "uninstall entry $name: '$got', not '${entry[$name]}'"
done
[[ $(reg_get "$uninstall_key" DisplayIcon) == *'\Programs\Fennix\fennix.exe,0' ]] ||
  fail "DisplayIcon: $(reg_get "$uninstall_key" DisplayIcon)"
size=$(reg_get "$uninstall_key" EstimatedSize)
[ -n "$size" ] && [ $((size)) -gt 1000 ] || fail "EstimatedSize: '$size'"
reg_get "$uninstall_key" UninstallString >/dev/null || fail "no UninstallString"
# Installed for the user alone: nothing under the machine's keys.
has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fennix' &&
  fail "an uninstall entry for the whole machine"
out=$("$wine" "$dir/fennix-list.exe" --help 2>&1 | tr -d '\r')
[[ $out == *usage* ]] || fail "the installed fennix-list does not run: $out"
# A French user's display language finds the catalog beside the program.
if locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
  out=$(LC_ALL=fr_FR.UTF-8 "$wine" "$dir/fennix-list.exe" --bogus 2>&1 | tr -d '\r')
  [[ $out == *"option inconnue"* ]] || fail "the installed fennix-list speaks no French: $out"
fi
echo "ok: the silent install puts the programs, the entries and the registrations in place"

"$wine" "$dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
# It runs from a copy of itself in the temporary folder: wait for that too.
"$wineserver" -w
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
[ ! -e "$local_app_data/Programs" ] || fail "the Programs folder it made is left"
[ ! -e "$menu" ] || fail "the Start-menu entry is left"
for type in "${types[@]}"; do
  has_key "$classes\\SystemFileAssociations\\$type" && fail "a key is left for $type"
done
has_key "$classes\\SystemFileAssociations" && fail "SystemFileAssociations is left"
has_key "$application" && fail "Applications\\fennix.exe is left"
has_key "$uninstall_key" && fail "the uninstall entry is left"
echo "ok: the uninstaller removes them all, empty keys and the folder it made too"

# A file of the user's added to the install folder keeps it through the
# uninstall; a reinstall, silent or not, goes into that folder again and
# does not nest a Fennix folder inside it.
"$wine" "$installer" /S >/dev/null 2>&1 || fail "the second install failed"
"$wineserver" -w
printf 'my clip list\n' >"$dir/clips.txt"
"$wine" "$dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the second uninstall failed"
"$wineserver" -w
[ "$(ls -A "$dir" 2>/dev/null)" = clips.txt ] || fail "after the uninstall the folder holds: $(ls -A "$dir")"
"$wine" "$installer" /S >/dev/null 2>&1 || fail "the reinstall failed"
"$wineserver" -w
[ -f "$dir/fennix.exe" ] && [ ! -e "$dir/Fennix" ] || fail "the reinstall went to: $(cd "$dir" && ls -R)"
[[ $(reg_get "$uninstall_key" InstallLocation) == *'\Programs\Fennix' ]] ||
  fail "InstallLocation: $(reg_get "$uninstall_key" InstallLocation)"
"$wine" "$dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstall after the reinstall failed"
"$wineserver" -w
[ "$(cat "$dir/clips.txt")" = "my clip list" ] || fail "the user's clips.txt is gone"
rm "$dir/clips.txt"
echo "ok: a reinstall into the folder an uninstall left goes there, not into a new Fennix folder"

# A folder of the user's, with a README.txt of its own: Fennix goes into a
# folder inside it, and the user's file survives install and uninstall.
mine=$(unix_path 'C:\Mine')
mkdir -p "$mine"
printf 'my own notes\n' >"$mine/README.txt"
"$wine" "$installer" /S '/D=C:\Mine' >/dev/null 2>&1 || fail "the install into C:\\Mine failed"
"$wineserver" -w
[ "$(cat "$mine/README.txt")" = "my own notes" ] || fail "the user's README.txt was overwritten"
[ -f "$mine/Fennix/fennix.exe" ] || fail "not installed into C:\\Mine\\Fennix: $(ls -R "$mine")"
"$wine" "$mine/Fennix/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller of C:\\Mine failed"
"$wineserver" -w
[ "$(cat "$mine/README.txt" 2>/dev/null)" = "my own notes" ] || fail "the uninstaller took the user's README.txt"
[ ! -e "$mine/Fennix" ] || fail "C:\\Mine\\Fennix is left: $(ls -A "$mine/Fennix")"
has_key 'HKCU\Software\Fennix' && fail "setup's memory is left: $("$wine" reg query 'HKCU\Software\Fennix' /s)"
echo "ok: a folder of the user's gets a Fennix folder; the user's files stay"

# Wine's menu builder stays off: nothing of the prefix's menus in the home.
left=$(find "$HOME" -path '*/.local/share/*' -type f 2>/dev/null | head -n 5)
[ -z "$left" ] || fail "Wine wrote into the home: $left"
echo "ok: no menu entries or icons written into the home"
