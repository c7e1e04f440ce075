#!/usr/bin/env bash
# The real program under a private X server, driven by keys: how it ends and
# which window each key brings up. Without a display it says so in one line.
# Then the command line: usage errors, and a file listed at start-up.
#   run_fennix_test.sh <fennix> <with-xvfb> <fennix-list> <make-sample-avi>
set -uo pipefail
fennix=$1
with_xvfb=$2
fennix_list=$3
make_sample=$4
support=$(cd "$(dirname "$0")/../support" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$fennix" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "no display: status $status, expected 1"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "no display: more than one line: $err"
[[ $err == *"cannot open the display"* ]] || fail "no display: unclear message: $err"

# A usage error ends the program before it looks for a display, so no window
# can open; the message is the one line of usage.
for args in "a.avi b.avi" "--bogus" "-x a.avi" "a.avi --json" "-- a.avi b.avi"; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$fennix" $args 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "fennix $args: status $status, expected 2"
  [ "$err" = "usage: fennix [FILE]" ] || fail "fennix $args: not the usage line: $err"
done

# Help is answered without a display, on standard output.
for args in "--help" "-h" "-h a.avi" "a.avi --help"; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$fennix" $args 2>/dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "fennix $args: status $status, expected 0"
  [ "$out" = "usage: fennix [FILE]" ] || fail "fennix $args: not the usage line: $out"
done

# Closed standard streams are reopened on the null device first, so that
# writing to one is no failure and no file opened later takes its number.
"$fennix" --help >&- 2>&-
status=$?
[ "$status" -eq 0 ] || fail "fennix --help with standard output closed: status $status"
out=$("$fennix" --help 0<&- 2>&-)
[ "$out" = "usage: fennix [FILE]" ] || fail "fennix --help with 0 and 2 closed printed: $out"

if [ -z "${FENNIX_IN_XVFB:-}" ]; then
  FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
fi
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
program=$(basename "$fennix")
case $fennix in /*) ;; *) fennix=$PWD/$fennix ;; esac
case $fennix_list in /*) ;; *) fennix_list=$PWD/$fennix_list ;; esac
case $make_sample in /*) ;; *) make_sample=$PWD/$make_sample ;; esac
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

. "$support/x11_windows.sh"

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

# A file on the command line is listed as a chosen one: its rows, under its
# whole path, as fennix-list prints them; a file that is no AVI, or none at
# all, brings the failure box.
# A name that is not UTF-8 (Latin-1 bytes) names its file all the same.
"$make_sample" "$work/clip.avi" || fail "cannot write the sample"
latin1=$'\xe9t\xe9.avi'
cp "$work/clip.avi" "$work/$latin1"
expected=$("$fennix_list" "$work/clip.avi")
[ -n "$expected" ] || fail "fennix-list lists nothing for the sample"
for file in clip.avi "$work/clip.avi" "$latin1" default.avi missing.avi; do
  "$fennix" "$file" 2>/dev/null &
  pid=$!
  main=
  main=$(wait_window Fennix 100) || { kill $pid; fail "fennix $file: no window"; }
  if [ "$file" = default.avi ] || [ "$file" = missing.avi ]; then
    box=$(wait_window untitled) || true
    kill $pid
    wait $pid 2>/dev/null
    [ -n "$box" ] || fail "fennix $file: no failure box"
  else
    sleep 0.3
    got=$(rows_shown "$main")
    kill $pid
    wait $pid 2>/dev/null
    # The clipboard takes text only, so that name's bytes cannot come back
    # whole from it: its rows are compared without the name.
    if [ "$file" = "$latin1" ]; then
      got=$(printf '%s\n' "$got" | cut -f2-)
      expected=$("$fennix_list" "$work/$latin1" | cut -f2-)
    fi
    [ "$got" = "$expected" ] || fail "fennix $file: rows shown differ from fennix-list:
$got
---
$expected"
    expected=$("$fennix_list" "$work/clip.avi")
  fi
  echo "ok: fennix $file"
done

# Without a session bus the settings stay in memory: the Open dialog brings
# no dconf warnings to the terminal.
"$make_sample" "$work/default.avi" || fail "cannot write the sample"
env -u GSETTINGS_BACKEND -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work" \
  "$fennix" 2>"$work/stderr" &
pid=$!
main=
main=$(wait_window Fennix 100) || { kill $pid; fail "no bus: no window: $(head -3 "$work/stderr")"; }
sleep 0.3
xdotool windowfocus --sync "$main"
xdotool key Tab Tab Return
open=$(wait_window "Load a media file") || true
kill $pid
wait $pid 2>/dev/null
[ -n "$open" ] || fail "no bus: no Open dialog"
if grep -qi 'dconf\|dbus-launch' "$work/stderr"; then
  fail "no bus: the Open dialog printed settings warnings:
$(head -5 "$work/stderr")"
fi
echo "ok: no session bus, no settings warnings"
