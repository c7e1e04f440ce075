#!/usr/bin/env bash
# Builds dirclip and fennix-list for Windows and runs them under Wine; the
# launcher's Win32 layer, which needs no wx, is compiled too.
set -euo pipefail
src=$1
make_sample=$2
work=$(mktemp -d)
# wineserver outlives the last program by seconds and still writes to the
# prefix: end it before removing the folder.
source "$(dirname "$0")/wine_env.sh"
trap '[ -z "${WINEPREFIX:-}" ] || { "$wineserver" -k; "$wineserver" -w; } 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A step that fails under set -e says which, rather than ending the test silently.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# Warnings fail the build in CI (CI set), and are only shown elsewhere.
werror=OFF
[ -z "${CI:-}" ] || werror=ON
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_GUI=OFF -DFENNIX_BUILD_TESTS=OFF >/dev/null
FENNIX_WERROR=$werror cmake --build "$work/build" --target dirclip fennix-list >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "cross build"; }
grep 'warning:' "$work/build.log" >&2 || true
warnings=$(x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Wshadow -Wconversion \
  -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Wnull-dereference -Wimplicit-fallthrough \
  -fsyntax-only -I"$src" "$src/links/launch_platform_win32.cpp" 2>&1) || fail "launcher: $warnings"
if [ -n "$warnings" ]; then
  [ "$werror" = OFF ] || fail "launcher: $warnings"
  echo "$warnings" >&2
fi

export WINEPREFIX="$work/wine"
run() { (cd "$work" && "$wine" "$@" 2>/dev/null | tr -d '\r'); }
wine_prefix_make "$WINEPREFIX"

# dirclip: a UTF-16LE path loses its folders.
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
{ printf 'x'; utf16 '"C:\dir\sub\name.txt"'; printf 'y'; } >"$work/paths.bin"
out=$(run build/dirclip/dirclip.exe paths.bin)
[ "$(printf '%s\n' "$out" | tail -n 1)" = Found ] || fail "dirclip output: $out"
expected=$({ printf 'x'; utf16 '"name.txt"'; printf 'y'; } | od -An -tx1)
[ "$(od -An -tx1 "$work/paths.bin")" = "$expected" ] || fail "dirclip result: $(od -An -tx1 "$work/paths.bin")"
# A pattern that matches no file is taken as typed (wildcards_test.sh in the
# Windows build's tests runs the matching ones in cmd).
out=$(run build/dirclip/dirclip.exe '*.none' || true)
[[ $out == *"Cannot open file"* ]] || fail "a pattern matching nothing was not taken as typed: $out"

# fennix-list: the sample's two streams, and a failure status for a missing file.
"$make_sample" "$work/sample.avi"
out=$(run build/lister/fennix-list.exe sample.avi)
[ "$out" = $'sample.avi\tvids\tDIVX\t25\t1\t50\nsample.avi\tauds\t\t176400\t4\t88200' ] ||
  fail "fennix-list output: $out"
status=0
(cd "$work" && "$wine" build/lister/fennix-list.exe missing.avi >/dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "fennix-list status for a missing file: $status"
# fennix-list reads its arguments as UTF-16 and opens wide: a name outside every ANSI code
# page lists, named and found by a walk (shown as UTF-8, '/' between folder and name).
name='Ωμέγα-日本.avi'
lines() { printf '%s\tvids\tDIVX\t25\t1\t50\n%s\tauds\t\t176400\t4\t88200' "$1" "$1"; }
mkdir -p "$work/walk/sub"
cp "$work/sample.avi" "$work/$name"
cp "$work/sample.avi" "$work/walk/sub/$name"
cp "$work/sample.avi" "$work/walk/B.AVI"
printf 'not avi' >"$work/walk/notes.txt"
out=$(run build/lister/fennix-list.exe "$name")
[ "$out" = "$(lines "$name")" ] || fail "fennix-list on a Unicode name: $out"
out=$(run build/lister/fennix-list.exe -r --summary-only walk)
[ "$(printf '%s\n' "$out" | head -n 1)" = "Summary: 2 files listed, 0 refused, 0 cut short" ] ||
  fail "fennix-list census: $out"
out=$(run build/lister/fennix-list.exe -r -j 3 walk)
[ "$out" = "$(lines 'walk\B.AVI')"$'\n'"$(lines "walk\\sub\\$name")" ] || fail "fennix-list -r: $out"
# Windows paths as Windows writes them: the backslash is the separator there,
# shown as itself in lines, messages and JSON (escaped as JSON escapes it).
win=Z:${work//\//\\}
out=$(run build/lister/fennix-list.exe "$win\sample.avi")
[ "$out" = "$(lines "$win\sample.avi")" ] || fail "fennix-list on a Windows path: $out"
out=$( (cd "$work" && "$wine" build/lister/fennix-list.exe "$win\missing.avi" 2>&1 >/dev/null) | tr -d '\r' || true)
[[ $out == "fennix-list: Couldn't open file $win\missing.avi "* ]] || fail "the message for a Windows path: $out"
out=$(run build/lister/fennix-list.exe -r "$win\walk\\")
[ "$out" = "$(lines "$win\walk\B.AVI")"$'\n'"$(lines "$win\walk\sub\\$name")" ] ||
  fail "fennix-list -r on a Windows path ending in a separator: $out"
# A walk that goes past 260 characters finds the file at its end.
deep=walk/deep
for i in $(seq 1 12); do deep="$deep/a-folder-with-a-longer-name-$i"; done
mkdir -p "$work/$deep"
cp "$work/sample.avi" "$work/$deep/far.avi"
out=$(run build/lister/fennix-list.exe -r "$win\walk\deep")
[ "$out" = "$(lines "$win\\${deep//\//\\}\\far.avi")" ] || fail "fennix-list -r past 260 characters: $out"
rm -rf "$work/walk/deep"
out=$(run build/lister/fennix-list.exe -r --json walk)
grep -qF "\"file\": \"walk\\\\sub\\\\$name\"" <<<"$out" || fail "fennix-list -r --json: $out"
echo "Windows builds of dirclip and fennix-list pass under Wine"
