#!/usr/bin/env bash
# fennix-repair.exe under Wine on a file ffmpeg writes and this script cuts:
# the copy beside it plays to the cut, an existing copy and the original are
# never written, and no temporary file is left.
#   windows_repair_test.sh WINE_RUN PREFIX FENNIX_REPAIR_EXE
set -euo pipefail
wine_run=$1 prefix=$2 exe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { (cd "$work" && "$wine_run" "$prefix" "$exe" "$@" 2>"$work/err" | tr -d '\r'); }

timeout 60 ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v mpeg4 -g 10 \
  "$work/clip.avi"
size=$(stat -c %s "$work/clip.avi")
head -c $((size * 2 / 3)) "$work/clip.avi" >"$work/cut.avi"
cp "$work/cut.avi" "$work/original"

out=$(run cut.avi) || fail "repair: $(cat "$work/err")"
[ "$(printf '%s\n' "$out" | head -n 1)" = "cut.avi: it is cut short" ] || fail "output: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "wrote cut.repaired.avi" ] || fail "output: $out"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/cut.repaired.avi")
kept=$(printf '%s\n' "$out" | sed -n 's/^kept \([0-9]*\) of 50 video frames.*/\1/p')
[ -n "$kept" ] && [ "$frames" = "$kept" ] || fail "ffprobe reads $frames frames, the repair kept $kept"

printf 'mine' >"$work/cut.repaired.avi"
if run cut.avi >/dev/null; then fail "an existing copy was replaced without -f"; fi
[ "$(cat "$work/cut.repaired.avi")" = mine ] || fail "the existing copy changed"
run -f cut.avi >/dev/null || fail "-f: $(cat "$work/err")"
[ "$(head -c 4 "$work/cut.repaired.avi")" = RIFF ] || fail "-f did not replace the copy"

if run -f cut.avi -o cut.avi >/dev/null; then fail "the original was taken for the copy"; fi
cmp -s "$work/cut.avi" "$work/original" || fail "the original changed"

out=$(run clip.avi) || fail "whole file: $(cat "$work/err")"
[ "$out" = "clip.avi needs no repair: it is whole and indexed" ] || fail "whole file: $out"
left=$(cd "$work" && ls | sort | tr '\n' ' ')
[ "$left" = "clip.avi cut.avi cut.repaired.avi err original " ] || fail "files left: $left"
