#!/usr/bin/env bash
# dirclip.exe under Wine on the cases of the Linux process tests: the
# messages and statuses, the replacement, the rewrite in place, a failed
# write, and names outside the ANSI code page. Builds its own tree.
#   dirclip_wine_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
source "$(dirname "$0")/wine_env.sh"
export WINEPREFIX="$work/wine"
cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  [ -n "${noFolder:-}" ] && chattr -i "$noFolder" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  # Wine's last helpers may still be writing into the prefix for a moment.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && return 0; sleep 1; done
  echo "could not remove $work" >&2
}
trap cleanup EXIT
failures=0
skips=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A case that cannot run here; CI's machine has every tool the set installs,
# so there a missing tool is a failure.
skip() { echo "SKIP: $*"; skips=$((skips + 1)); }
need_tool() { [ -z "${CI:-}" ] || fail "$1 is missing (scripts/install-deps.sh test installs it)"; }

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_GUI=OFF -DFENNIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" --target dirclip >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "FAIL: cross build" >&2; exit 1; }
if grep -q 'warning:' "$work/build.log"; then cat "$work/build.log"; fail "warnings in the Windows build"; fi
exe="$work/build/dirclip/dirclip.exe"

# The sources build for 32-bit Windows too (not run: no 32-bit Wine here).
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  sed -e 's/x86_64/i686/g' "$src/cmake/mingw-w64.cmake" >"$work/mingw-i686.cmake"
  cmake -S "$src" -B "$work/build32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_GUI=OFF -DFENNIX_BUILD_TESTS=OFF >/dev/null
  if ! cmake --build "$work/build32" --target dirclip >"$work/build32.log" 2>&1 ||
    grep -q 'warning:' "$work/build32.log"; then
    cat "$work/build32.log"
    fail "the 32-bit Windows build"
  fi
else
  need_tool i686-w64-mingw32-g++-posix
  skip "the 32-bit Windows build (i686-w64-mingw32-g++-posix is missing)"
fi
wine_prefix_make "$WINEPREFIX" || { echo "FAIL: wineboot" >&2; exit 1; }

utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
sample() { { printf 'x'; utf16 '"C:\a\b\one.txt"y"D:\two"z'; } >"$1"; }
sample_out() { { printf 'x'; utf16 '"one.txt"y"two"z'; } >"$1"; }
sample_out "$work/expected"

# Runs dirclip.exe in folder $1 with the other arguments; sets out (without the
# banner line, carriage returns dropped), err and status.
run_in() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && "$wine" "$exe" "$@" >"$work/out" 2>"$work/err") || status=$?
  banner=$(head -n 1 "$work/out" | tr -d '\r')
  out=$(tail -n +2 "$work/out" | tr -d '\r')
  err=$(tr -d '\r' <"$work/err")
  [ "${banner:0:16}" = "Dirclip         " ] || fail "$*: banner '$banner'"
}

# expect NAME STATUS MESSAGES: the last run's status and messages after the banner.
expect() {
  [ "$status" -eq "$2" ] || fail "$1: status $status, not $2 ($err)"
  [ "$out" = "$3" ] || fail "$1: messages '$out', not '$3'"
}

# The messages and statuses of the process tests.
d="$work/cases"
mkdir -p "$d"
run_in "$d"
expect "no argument" 2 "Wrong parameter"
sample "$d/f"
run_in "$d" f f
expect "two arguments" 2 "Wrong parameter"
run_in "$d" missing
expect "missing file" 1 "Cannot open file"
mkdir "$d/sub"
run_in "$d" sub
expect "folder" 1 "Cannot open file"
# Windows programs expand their wildcards (tests/windows/wildcards_test.sh);
# one that matches nothing is the name as typed.
run_in "$d" '*.none'
expect "a pattern matching nothing" 1 "Cannot open file"
: >"$d/empty"
run_in "$d" empty
expect "empty" 0 ""
[ ! -s "$d/empty" ] || fail "empty: the file grew"
run_in "$d" f
expect "two paths" 0 $'Found\nFound'
[ "$(hex "$d/f")" = "$(hex "$work/expected")" ] || fail "two paths: result $(hex "$d/f")"
ls -a "$d" | grep -q 'dirclip-' && fail "two paths: a temporary file is left: $(ls -a "$d")"

# Nothing to cut: not written, its time kept.
utf16 'no path here' >"$d/plain"
touch -d '2001-01-01 00:00:00' "$d/plain"
before=$(stat -c %Y "$d/plain")
run_in "$d" plain
expect "nothing to cut" 0 ""
[ "$(stat -c %Y "$d/plain")" = "$before" ] || fail "nothing to cut: the file was written"

# Read-only: refused, untouched.
sample "$d/ro"
chmod a-w "$d/ro"
run_in "$d" ro
expect "read-only" 1 "Cannot create new file"
sample "$work/sample"
[ "$(hex "$d/ro")" = "$(hex "$work/sample")" ] || fail "read-only: the file changed"

# Names outside the ANSI code page, given on the command line and opened whole.
for name in 'файл-文档.bin' 'Ελληνικά ☃.bin' 'emoji-😀.bin'; do
  sample "$d/$name"
  run_in "$d" "$name"
  expect "name $name" 0 $'Found\nFound'
  [ "$(hex "$d/$name")" = "$(hex "$work/expected")" ] || fail "name $name: result"
done

# A path past 260 characters, given whole (Wine cannot start a program in so
# deep a folder): rewritten like any other.
deep="$work/deep"
for i in $(seq 1 12); do deep="$deep/a-folder-with-a-longer-name-$i"; done
mkdir -p "$deep"
sample "$deep/f"
run_in "$d" "Z:${deep//\//\\}\\f"
expect "a path of ${#deep} characters" 0 $'Found\nFound'
[ "$(hex "$deep/f")" = "$(hex "$work/expected")" ] || fail "a long path: result $(hex "$deep/f")"

# A folder that admits no new file: rewritten in place (same inode). Root
# ignores the folder's mode, so root makes the folder immutable instead.
noFolder="$work/closed"
mkdir "$noFolder"
sample "$noFolder/f"
inode=$(stat -c %i "$noFolder/f")
if [ "$(id -u)" -eq 0 ]; then
  chattr +i "$noFolder" 2>/dev/null || noFolder=
else
  chmod 0555 "$noFolder"
fi
if [ -n "$noFolder" ]; then
  run_in "$noFolder" f
  expect "closed folder" 0 $'Found\nFound'
  [ "$(hex "$noFolder/f")" = "$(hex "$work/expected")" ] || fail "closed folder: result"
  [ "$(stat -c %i "$noFolder/f")" = "$inode" ] || fail "closed folder: replaced, not in place"
  if [ "$(id -u)" -eq 0 ]; then chattr -i "$noFolder"; else chmod 0755 "$noFolder"; fi
else
  skip "closed folder (root, and no inode flags here)"
fi

# A write that fails (a file-size limit, its signal ignored as Windows has
# none): status 1, the original whole, no temporary file left.
if command -v prlimit >/dev/null; then
  f="$work/limit"
  mkdir "$f"
  for n in $(seq 1 3000); do utf16 '<"C:\Users\Émile\Документы\файл.txt">'; done >"$f/big"
  cp "$f/big" "$work/big.orig"
  status=0
  (cd "$f" && prlimit --fsize=16384 -- sh -c 'trap "" XFSZ; exec "$@"' sh "$wine" "$exe" big \
    >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -eq 1 ] || fail "failed write: status $status ($(tr -d '\r' <"$work/err"))"
  cmp -s "$f/big" "$work/big.orig" || fail "failed write: the original changed"
  ls -a "$f" | grep -q 'dirclip-' && fail "failed write: a temporary file is left: $(ls -a "$f")"
else
  need_tool prlimit
  skip "failed write (prlimit is missing)"
fi

[ "$failures" -eq 0 ] || exit 1
# CTest shows the run as skipped (SKIP_RETURN_CODE), not as a pass.
[ "$skips" -eq 0 ] || exit 77
echo "dirclip.exe passes under Wine"
