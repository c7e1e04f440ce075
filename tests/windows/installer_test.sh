#!/usr/bin/env bash
# The NSIS installer under Wine: a silent per-user install puts the programs,
# the Start-menu entry, the uninstall entry and "Open with Fennix" in place;
# the uninstaller removes them all. The zip holds the same programs.
#   installer_test.sh INSTALLER ZIP
set -uo pipefail
installer=$1
zip=$2
here=$(dirname "$0")
source "$here/wine_session.sh"
wine_session_start
programs=(fennix.exe fennix-list.exe dirclip.exe)

python3 - "$zip" "${programs[@]}" <<'EOF' || fail "zip"
import sys, zipfile
names = {n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if "/" in n}
missing = set(sys.argv[2:]) - names
sys.exit(f"the zip lacks {sorted(missing)}" if missing else 0)
EOF

unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
env_path() { unix_path "$("$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"; }
reg_value() { "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'; }
open_with='HKCU\Software\Classes\SystemFileAssociations\.avi\shell\Fennix'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fennix'

"$wine" "$installer" /S >/dev/null 2>&1 || fail "the installer failed"
/usr/lib/wine/wineserver -w
dir=$(env_path LOCALAPPDATA)/Programs/Fennix
menu=$(env_path APPDATA)/Microsoft/Windows/Start\ Menu/Programs/Fennix.lnk
for p in "${programs[@]}" uninstall.exe; do
  [ -f "$dir/$p" ] || fail "not installed: $dir/$p"
done
[ -f "$menu" ] || fail "no Start-menu entry at $menu"
command=$(reg_value "$open_with\\command")
[[ $command == *'\Programs\Fennix\fennix.exe" "%1"' ]] || fail "Open with Fennix: '$command'"
[ "$(reg_value "$open_with")" = "Open with Fennix" ] || fail "the verb's name: $(reg_value "$open_with")"
"$wine" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
# Installed for the user alone: nothing under the machine's keys.
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fennix' >/dev/null 2>&1 &&
  fail "an uninstall entry for the whole machine"
out=$("$wine" "$dir/fennix-list.exe" --help 2>&1 | tr -d '\r')
[[ $out == *usage* ]] || fail "the installed fennix-list does not run: $out"
echo "ok: the silent install puts the programs, the Start-menu entry and Open with Fennix in place"

"$wine" "$dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
# It runs from a copy of itself in the temporary folder: wait for that too.
/usr/lib/wine/wineserver -w
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
[ ! -e "$menu" ] || fail "the Start-menu entry is left"
"$wine" reg query "$open_with" >/dev/null 2>&1 && fail "Open with Fennix is left"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is left"
echo "ok: the uninstaller removes them all"
