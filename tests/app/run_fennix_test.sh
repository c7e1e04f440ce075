#!/usr/bin/env bash
# The real program: it starts, Escape ends it with status 0, and without a
# display it says so in one line and fails.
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

# shellcheck disable=SC2016
FENNIX=$fennix "$with_xvfb" bash -c '
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
  "$FENNIX" & pid=$!
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "^Fennix$" 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { kill $pid; echo "FAIL: no window" >&2; exit 1; }
  sleep 0.3
  xdotool windowfocus --sync "$win" key Escape
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then kill $pid; echo "FAIL: still running after Escape" >&2; exit 1; fi
  wait $pid; status=$?
  [ $status -eq 0 ] || { echo "FAIL: status $status after Escape" >&2; exit 1; }
' || exit 1
echo "ok"
