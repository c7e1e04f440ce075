#!/usr/bin/env bash
# Fennix closes at once while its codec look-up hangs: a plugin whose set-up
# does not return keeps GStreamer's registry scan, and with it the look-up
# thread, busy for a minute.
#   hung_lookup_test.sh <fennix> <with-xvfb> <make-sample-avi> <plugin-folder>
set -uo pipefail
fennix=$1
with_xvfb=$2
make_sample=$3
plugins=$4
support=$(cd "$(dirname "$0")/../support" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${FENNIX_IN_XVFB:-}" ]; then
  FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
fi
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
work=$(mktemp -d)
pid=
# The hung scanner outlives Fennix: it goes with Fennix's session.
trap '[ -n "$pid" ] && kill -KILL -- -"$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$make_sample" "$work/clip.avi" || fail "cannot write the sample"
mkdir "$work/no-plugins"
export GST_REGISTRY_1_0=$work/registry.bin GST_PLUGIN_SYSTEM_PATH_1_0=$work/no-plugins \
  GST_PLUGIN_PATH_1_0=$plugins FENNIX_PLUGIN_MISBEHAVES=hang XDG_CACHE_HOME=$work/cache
unset GST_REGISTRY GST_PLUGIN_PATH GST_REGISTRY_FORK

. "$support/x11_windows.sh"

setsid "$fennix" "$work/clip.avi" 2>/dev/null &
pid=$!
win=$(wait_window Fennix 100) || fail "no window"
# The file is listed and its look-up has reached the hanging plugin.
for _ in $(seq 100); do
  pgrep -s "$pid" -f gst-plugin-scanner >/dev/null && break
  sleep 0.1
done
pgrep -s "$pid" -f gst-plugin-scanner >/dev/null || fail "the look-up never started the plugin scan"
sleep 0.5
xdotool windowfocus --sync "$win"
xdotool key Escape
# A hang guard only: the close takes a blink when right, a minute when not.
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Fennix still runs 10 s after Escape: it waits for the look-up"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
echo "ok: closed while the look-up hung"
