#!/usr/bin/env bash
# dirclip.exe under Wine when someone changes the file at the last moment, as
# the Linux race tests do: a test build waits just before its last check
# while the test saves a newer version (renamed over the file, or written
# over it). The newer content must survive and the run must fail, whether
# dirclip was replacing the file or rewriting it in place.
#   dirclip_race_test.sh WINE_PREFIX DIRCLIP_STOPPING_EXE
set -uo pipefail
prefix=$1
exe=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'chattr -i "$work/data" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
old=$(utf16 'old "C:\a\b\one.txt" text' | od -An -tx1 -v | tr -d ' \n')
newer_text='newer "C:\x\y\two.txt" text, saved meanwhile'
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

save_by_rename() { utf16 "$newer_text" >"$work/data/new" && mv "$work/data/new" "$work/data/f"; }
write_over() { utf16 "$newer_text" >"$work/data/f"; }
# The folder admits no new file: immutable, since root ignores its mode.
close_folder() { chattr +i "$work/data" 2>/dev/null; }
open_folder() { chattr -i "$work/data" 2>/dev/null; }

# run CASE CHANGE IN_PLACE: one run stopped at its checkpoint, CHANGE made there.
run() {
  local name=$1 change=$2 in_place=$3 before=$failures
  rm -rf "$work/data" "$work/stop".*
  mkdir "$work/data"
  utf16 'old "C:\a\b\one.txt" text' >"$work/data/f"
  if [ "$in_place" = yes ] && ! close_folder; then
    echo "SKIP: $name (no inode flags here)"
    return
  fi
  (cd "$work/data" && DIRCLIP_CHECKPOINT='Z:'"${work//\//\\}"'\stop' \
    "$here/wine-run" "$prefix" "$exe" f >"$work/out" 2>"$work/err") &
  local pid=$!
  for _ in $(seq 300); do [ -e "$work/stop.reached" ] && break; sleep 0.1; done
  [ -e "$work/stop.reached" ] || { fail "$name: dirclip ended before its last check"; wait $pid; return; }
  if [ "$change" != none ]; then
    open_folder
    "$change"
    [ "$in_place" = yes ] && close_folder
  fi
  touch "$work/stop.go"
  local status=0
  wait $pid || status=$?
  open_folder
  local err
  err=$(tr -d '\r' <"$work/err")
  if [ "$change" = none ]; then
    [ "$status" -eq 0 ] || fail "$name: status $status ($err)"
    [ "$(hex "$work/data/f")" = "$(utf16 'old "one.txt" text' | od -An -tx1 -v | tr -d ' \n')" ] ||
      fail "$name: not rewritten"
  else
    [ "$status" -eq 1 ] || fail "$name: status $status, not 1 ($err)"
    [[ $err == *meanwhile* ]] || fail "$name: the message does not say why: $err"
    [ "$(hex "$work/data/f")" = "$(utf16 "$newer_text" | od -An -tx1 -v | tr -d ' \n')" ] ||
      fail "$name: the newer content is lost"
  fi
  ls -a "$work/data" | grep -q 'dirclip-' && fail "$name: a temporary file is left: $(ls -a "$work/data")"
  [ "$failures" -ne "$before" ] || echo "ok: $name"
}

run "no change: the run succeeds" none no
run "saved by rename" save_by_rename no
run "written over" write_over no
run "saved by rename, in place" save_by_rename yes
run "written over, in place" write_over yes
[ "$failures" -eq 0 ] || exit 1
