#!/usr/bin/env bash
# fennix.exe under Wine on a private X server with no window manager, so that
# Wine shows the program's own system menu, driven by keys and clicks:
#   fennix_dialog_test.sh FENNIX_EXE WINDOW_PROBE_EXE MAKE_SAMPLE_EXE WITH_XVFB
set -uo pipefail
fennix=$1
probe=$2
make_sample=$3
with_xvfb=$4
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$@"

"$wine" "$make_sample" "$work/sample.avi" >/dev/null 2>&1 || fail "sample writer"
printf 'not an AVI file' >"$work/notes.txt"

# Starts fennix.exe and waits for its dialog.
start_fennix() {
  "$wine" "$fennix" >/dev/null 2>&1 &
  fennix_pid=$!
  probe wait Fennix 60 || fail "$1: the dialog did not open"
  focus_fennix || fail "$1: no X window"
}
# No window manager gives the dialog the keyboard, nor gives it back when a
# window above it closes: the test does. The pointer is no guide: the move
# loop puts it on the caption, which X does not show.
focus_fennix() {
  local x
  for _ in $(seq 50); do
    x=$(xdotool search --name '^Fennix$' | head -n 1) && [ -n "$x" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$x" || return 1
  sleep 0.5
}
stop_fennix() {
  kill "$fennix_pid" 2>/dev/null
  wait "$fennix_pid" 2>/dev/null
  probe gone Fennix 20 >/dev/null || wineserver_kill
}
# The rows of the menu image between $2 and $3 (pixels from its top) that
# are filled with the menu's highlight, as "first last".
highlight_band() {
  convert "$1" -crop "$menu_width"x"$menu_height"+"$menu_left"+"$menu_top" +repage \
    -colorspace HSV -channel G -separate -depth 8 gray:- |
    python3 -c '
import sys
data, w = sys.stdin.buffer.read(), int(sys.argv[1])
rows = [y for y in range(len(data) // w)
        if sum(1 for v in data[y * w:(y + 1) * w] if v > 100) > w // 2]
print(rows[0], rows[-1]) if rows else print("none")' "$menu_width"
}
# True when a row between $2 and $3 of the menu image is a separator: one
# line, darker than the menu, across most of its width.
separator_between() {
  convert "$1" -crop "$menu_width"x"$menu_height"+"$menu_left"+"$menu_top" +repage \
    -colorspace gray -depth 8 gray:- |
    python3 -c '
import sys
data, w, lo, hi = sys.stdin.buffer.read(), *map(int, sys.argv[1:])
bg = max(set(data), key=data.count)
sys.exit(0 if any(sum(1 for v in data[y * w:(y + 1) * w] if v < bg - 40) > w * 3 // 5
                  for y in range(lo, hi)) else 1)' "$menu_width" "$2" "$3"
}

# The prefix has Wine's own fonts, as Windows has its own: without Marlett the
# system menu's glyphs show as digits, without Tahoma labels are clipped.
for font in Marlett Tahoma "MS Sans Serif"; do
  probe font "$font" || fail "the prefix lacks the font $font"
done
echo "ok: the prefix has Wine's fonts"

# The system menu ends with a separator and the About entry, which opens the
# About box; OK closes it and leaves the dialog.
start_fennix "system menu"
xdotool key alt+space
for _ in $(seq 50); do probe menu >/dev/null && break; sleep 0.1; done
read -r menu_left menu_top menu_right menu_bottom < <(probe menu) || fail "Alt+Space: no system menu"
menu_width=$((menu_right - menu_left))
menu_height=$((menu_bottom - menu_top))
xdotool key Up # from no selection to the last entry
sleep 0.5
import -window root "$work/last.png"
xdotool key Up
sleep 0.5
import -window root "$work/before.png"
read -r last_top last_bottom < <(highlight_band "$work/last.png")
read -r before_top before_bottom < <(highlight_band "$work/before.png")
[ "$last_top" != none ] && [ "$before_top" != none ] || fail "system menu: no highlighted entry"
[ $((menu_height - last_bottom)) -lt 8 ] || fail "system menu: the last entry is not at its foot"
separator_between "$work/before.png" $((before_bottom + 1)) "$last_top" ||
  fail "system menu: no separator before the last entry"
xdotool key Down Return
probe wait "A Propos de Fennix" 20 || fail "system menu: its last entry did not open the About box"
probe boxes | grep -q '^\[A Propos de Fennix\].*Fennix Version 1.1 fr' ||
  fail "About box: $(probe boxes)"
xdotool key Return
probe gone "A Propos de Fennix" 20 || fail "About box: OK did not close it"
probe wait Fennix 1 || fail "About box: the dialog went with it"
echo "ok: system menu ends with a separator and the About entry; OK closes the About box"

# Move from the same menu: the arrows move the dialog until Enter.
read -r l0 t0 _ < <(probe rect Fennix)
focus_fennix
xdotool key alt+space
sleep 0.5
xdotool key m
sleep 0.5
xdotool key --delay 200 Right Right Right Down Down Return
sleep 0.5
read -r l1 t1 _ < <(probe rect Fennix)
[ "$l1" -gt "$l0" ] && [ "$t1" -gt "$t0" ] || fail "Move: from $l0,$t0 to $l1,$t1"
echo "ok: Move moves the dialog ($l0,$t0 -> $l1,$t1)"

# Close from the same menu ends the program.
xdotool key alt+space
sleep 0.5
xdotool key c
for _ in $(seq 100); do kill -0 "$fennix_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$fennix_pid" 2>/dev/null && fail "Close: still running"
wait "$fennix_pid"
status=$?
[ "$status" -eq 0 ] || fail "Close: status $status"
echo "ok: Close ends the program"

# A file typed into the Open dialog: its path in the path box, its rows in
# the list; a file that is no AVI: the failure box with an empty caption, and
# an empty list.
load() {
  read -r l t r b < <(probe rect Fennix CHARGER) || fail "no CHARGER button"
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
  probe wait "Load a media file" 30 || fail "$1: no Open dialog"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  probe gone "Load a media file" 20 || fail "$1: the Open dialog stayed"
  sleep 0.5
}
start_fennix "open"
sample_path="Z:${work//\//\\}\\sample.avi"
load "$sample_path"
rows=$(probe rows Fennix | tr -d '\r')
[ "$rows" = $'vids\tDIVX\t25\t1\t50\nauds\t\t176400\t4\t88200' ] || fail "sample rows: $rows"
texts=$(probe texts Fennix)
grep -qxF "$sample_path" <<<"$texts" || fail "the path box lacks $sample_path: $texts"
echo "ok: a file typed into the Open dialog lists its rows"

load "Z:${work//\//\\}\\notes.txt"
for _ in $(seq 50); do probe boxes | grep -q '^\[\]' && break; sleep 0.1; done
box=$(probe boxes | tr -d '\r' | grep '^\[\]') || fail "no failure box: $(probe boxes)"
[[ $box == *notes.txt* ]] || fail "the failure box does not name the file: $box"
rows=$(probe rows Fennix | tr -d '\r')
[ -z "$rows" ] || fail "rows after the failure: $rows"
xdotool key Return
sleep 0.5
probe boxes | grep -q '^\[\]' && fail "OK did not close the failure box"
stop_fennix
echo "ok: a file that is no AVI shows the failure box with an empty caption and an empty list"
