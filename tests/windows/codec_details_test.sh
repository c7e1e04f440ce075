#!/usr/bin/env bash
# fennix.exe's "Stream details" box under Wine: the codec's name and its
# decoders come from Wine's own Video for Windows and ACM codecs.
#   codec_details_test.sh FENNIX_EXE WINDOW_PROBE_EXE WITH_XVFB
set -uo pipefail
fennix=$1
probe=$2
with_xvfb=$3
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$@"

# One file, three streams: Cinepak, FFV1 (which Wine cannot decode; our own
# table names it), MS ADPCM.
timeout 60 ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=duration=0.2 \
  -map 0:v -map 0:v -map 1:a -frames:v 3 -c:v:0 cinepak -c:v:1 ffv1 -c:a adpcm_ms \
  "$work/three.avi" || fail "ffmpeg"

"$wine" "$fennix" 'Z:'"${work//\//\\}"'\three.avi' >/dev/null 2>&1 &
fennix_pid=$!
probe wait Fennix 60 || fail "the dialog did not open"
[ "$(probe rows Fennix | wc -l)" -eq 3 ] || fail "rows: $(probe rows Fennix)"

# Enter on the row after the current one opens its box; $1 (and $2) must be
# in its texts. The first time, Enter alone: a listed file's first row has
# the focus.
keys=(Return)
# No window manager: the test gives the keyboard to the window named $1.
focus() {
  local x=
  for _ in $(seq 50); do
    # A window closing during the search fails it: try again.
    x=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$x" ] && break
    sleep 0.1
  done
  [ -n "$x" ] && xdotool windowfocus --sync "$x" || fail "$1: no X window"
}
details() {
  focus Fennix
  sleep 0.5
  xdotool key "${keys[@]}"
  keys=(Down Return)
  probe wait "Stream details" 20 || fail "$1: no details box"
  local texts
  # The answer comes from the look-up thread: wait for it.
  for _ in $(seq 100); do
    texts=$(probe texts "Stream details")
    grep -q 'looking the codec up' <<<"$texts" || break
    sleep 0.1
  done
  grep -qF -- "$1" <<<"$texts" || fail "wanted '$1' in the box: $texts"
  [ -z "${2:-}" ] || grep -qF -- "$2" <<<"$texts" || fail "wanted '$2' in the box: $texts"
  focus "Stream details"
  xdotool key Escape
  probe gone "Stream details" 20 || fail "Escape left the box open"
}
# copied_rows: the rows Ctrl+C in the list puts on the clipboard (Wine
# hands it to X), as their type column.
copied_rows() {
  focus Fennix
  xdotool key ctrl+c
  sleep 0.5
  timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | cut -f 2 | paste -sd ' '
}
# Right after the load, Ctrl+C copies every row, though the first is selected.
[ "$(copied_rows)" = "vids vids auds" ] || fail "Ctrl+C after the load copied: '$(copied_rows)'"
details "cvid (Cinepak" "(Video for Windows"
details "FFV1 (FFV1 lossless)" "none installed"
details "0x0002 (Microsoft ADPCM)" "(ACM"
# A row the user chose is copied alone.
[ "$(copied_rows)" = "auds" ] || fail "Ctrl+C on the chosen row copied: '$(copied_rows)'"
echo "ok: Enter after the load opens the first row; Ctrl+C copies every row until the user chooses"

kill "$fennix_pid" 2>/dev/null
wait "$fennix_pid" 2>/dev/null
probe gone Fennix 20 >/dev/null || fail "the dialog stayed"
echo "ok: the details box names Wine's codecs"

# Without Media Foundation (Windows N, Server Core): Fennix starts, lists, and
# still names the codecs of Video for Windows.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mfplat=d" "$wine" "$fennix" 'Z:'"${work//\//\\}"'\three.avi' \
  >/dev/null 2>&1 &
fennix_pid=$!
probe wait Fennix 60 || fail "without Media Foundation: the dialog did not open"
[ "$(probe rows Fennix | wc -l)" -eq 3 ] || fail "without Media Foundation, rows: $(probe rows Fennix)"
keys=(Return)
details "cvid (Cinepak" "(Video for Windows"
kill "$fennix_pid" 2>/dev/null
wait "$fennix_pid" 2>/dev/null
echo "ok: without Media Foundation the dialog opens and names Video for Windows' codecs"
