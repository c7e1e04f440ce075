#!/usr/bin/env bash
# The real program under a private X server, driven by keys: how it ends and
# which window each key brings up. Without a display it says so in one line.
#   run_fennix_test.sh <fennix> <with-xvfb>
set -uo pipefail
fennix=$1
with_xvfb=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$fennix" 2>&1 >/dev/null)
status=$?
[ "$status" -ne 0 ] || fail "no display: status 0"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "no display: more than one line: $err"
[[ $err == *"cannot open the display"* ]] || fail "no display: unclear message: $err"

if [ -z "${FENNIX_IN_XVFB:-}" ]; then
  FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
fi
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
program=$(basename "$fennix")
case $fennix in /*) ;; *) fennix=$PWD/$fennix ;; esac
# The Open dialog starts on default.avi here, a file that is no AVI.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'not an AVI file' >"$work/default.avi"
cd "$work"

# keys, then what follows: "exit" (status 0), the title of a new window, or
# "untitled": a new window with an empty title (not the program's name).
# Among the keys, @Title waits for that window (blanks written as _) and
# gives it the focus, so that the next keys reach it and not the one below.
cases=(
  "Escape|exit"
  "Return|exit"                       # focus starts on the default "&Quitter"
  "Tab Return|exit"                   # the list passes Enter to the default button
  "Tab Tab Return|Load a media file"  # a focused "CHARGER" takes Enter itself
  "Tab Tab Tab Return|exit"           # the path box passes it on
  "F1|$program"                       # the missing help file, captioned with the program's name
  "shift+F10 Up Return|A Propos de Fennix"  # the last entry of the menu
  "shift+F10 Up Return @A_Propos_de_Fennix F1|$program"  # F1 in the About box too
  "Tab Tab Return @Load_a_media_file Return|untitled"      # the open failure's message box
)

# xdotool's name search ignores case; "fennix" and "Fennix" differ here.
window_named() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$w" = "${main:-}" ] && continue
    if [ "$1" = untitled ]; then
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] || continue
      eval "$(xdotool getwindowgeometry --shell "$w")"
      # Not the root window nor GTK's 1x1 helper windows.
      [ "$WIDTH" -gt 50 ] && [ "$WIDTH" -lt 1280 ] && { echo "$w"; return; }
    elif [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return
    fi
  done
}

# Waits for a window of window_named, up to $2 tenths of a second (default
# 50), and prints its id.
wait_window() {
  local w
  for _ in $(seq "${2:-50}"); do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

for c in "${cases[@]}"; do
  keys=${c%%|*}
  expect=${c#*|}
  "$fennix" 2>/dev/null &
  pid=$!
  main=
  win=$(wait_window Fennix 100) || true
  main=$win
  [ -n "$win" ] || { kill $pid; fail "$keys: no window"; }
  sleep 0.3
  xdotool windowfocus --sync "$win"
  for k in $keys; do
    if [[ $k == @* ]]; then
      title=${k#@}
      w=$(wait_window "${title//_/ }") || { kill $pid; fail "$keys: no window named '${title//_/ }'"; }
      xdotool windowfocus --sync "$w"
    else
      xdotool key "$k"
    fi
    sleep 0.3
  done
  if [ "$expect" = exit ]; then
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then kill $pid; fail "$keys: still running"; fi
    wait $pid
    status=$?
    [ $status -eq 0 ] || fail "$keys: status $status"
  else
    found=$(wait_window "$expect") || true
    kill $pid
    wait $pid 2>/dev/null
    [ -n "$found" ] || fail "$keys: no window named '$expect'"
  fi
  echo "ok: $keys -> $expect"
done
