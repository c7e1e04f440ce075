#!/usr/bin/env bash
# Wildcards typed in cmd reach each console program unexpanded, and the
# program expands them itself: `*` and `?` in the last component name the
# matching files, sorted; a quoted pattern is a name as it stands; a pattern
# that matches nothing stays as typed.
#   wildcards_test.sh FENNIX_LIST_EXE DIRCLIP_EXE FENNIX_REPAIR_EXE MAKE_SAMPLE_EXE
set -uo pipefail
lister=$1
dirclip=$2
repair=$3
make_sample=$4
here=$(dirname "$0")
source "$here/wine_session.sh"
wine_session_start
mkdir -p "$work/clips/sub" && cd "$work/clips" || exit 1
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# in_cmd LINE: LINE run by cmd in the clips folder, from a batch file so
# that its quotes reach cmd as typed; its output, then its status.
in_cmd() {
  local out status
  printf '@echo off\r\n%s\r\nexit /b %%ERRORLEVEL%%\r\n' "$1" >"$work/line.bat"
  out=$(timeout 120 "$wine" cmd /c "$(winpath "$work/line.bat")" 2>&1 | tr -d '\r')
  status=${PIPESTATUS[0]}
  printf '%s\n%s' "$out" "$status"
}
first_column() { awk -F'\t' 'NF > 1 { print $1 }' | uniq | paste -sd ' '; }

"$wine" "$make_sample" a.avi >/dev/null 2>&1 || fail "sample writer"
for f in b.avi C.AVI "with blank.avi" clip.avix sub/d.avi; do cp a.avi "$f"; done
# One quoted UTF-16LE path for Dirclip to cut.
printf '"C:\\dir\\name.ext"' | iconv -f ASCII -t UTF-16LE >q1.txt
list=$(winpath "$lister")

got=$(in_cmd "\"$list\" *.avi" | first_column)
[ "$got" = "a.avi b.avi C.AVI with blank.avi" ] || fail "*.avi lists '$got'"
got=$(in_cmd "\"$list\" sub\\?.avi" | first_column)
[ "$got" = 'sub\d.avi' ] || fail "sub\\?.avi lists '$got'"
echo "ok: fennix-list expands * and ? in the last component, sorted, names with blanks whole"

out=$(in_cmd "\"$list\" \"*.avi\"")
[[ $out == *"*.avi does not exist"* && $out == *$'\n1' ]] || fail "a quoted pattern: '$out'"
out=$(in_cmd "\"$list\" *.mkv a.avi")
[[ $out == *"*.mkv does not exist"* && $out == *$'a.avi\tvids'* ]] || fail "a pattern matching nothing: '$out'"
echo "ok: a quoted pattern, and one that matches nothing, stay as typed"

out=$(in_cmd "\"$(winpath "$dirclip")\" q?.txt")
[[ $out == *Found*$'\n0' ]] || fail "dirclip q?.txt: '$out'"
[ "$(iconv -f UTF-16LE -t ASCII q1.txt)" = '"name.ext"' ] || fail "dirclip q?.txt left $(iconv -f UTF-16LE -t ASCII q1.txt)"
out=$(in_cmd "\"$(winpath "$repair")\" a.a?i")
[[ $out == *"a.avi needs no repair"* ]] || fail "fennix-repair a.a?i: '$out'"
echo "ok: dirclip and fennix-repair expand theirs too"
