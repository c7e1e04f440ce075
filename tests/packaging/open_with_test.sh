#!/usr/bin/env bash
# Fennix as the desktop's default for AVI files, for real: installed into a
# temporary prefix and XDG tree, made the default for video/x-msvideo with
# xdg-mime, then an AVI opened with xdg-open under Xvfb shows its rows, under
# a name with a blank and under one in Latin-1, which is no UTF-8.
#   open_with_test.sh <cmake> <build-dir> <with-xvfb> <fennix-list> <make-sample-avi> <app-id>
set -uo pipefail
cmake=$1
build=$2
with_xvfb=$3
fennix_list=$4
make_sample=$5
app_id=$6
support=$(cd "$(dirname "$0")/../support" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${FENNIX_IN_XVFB:-}" ]; then
  FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
fi
. "$support/x11_windows.sh"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
# xdg-utils outside any desktop, on this tree alone.
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX DESKTOP_SESSION KDE_FULL_SESSION \
  GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID BROWSER
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_DATA_DIRS=$work/prefix/share:/usr/share
export PATH=$work/prefix/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

xdg-mime default "$app_id.desktop" video/x-msvideo || fail "xdg-mime default failed"
got=$(xdg-mime query default video/x-msvideo)
[ "$got" = "$app_id.desktop" ] || fail "default for video/x-msvideo is '$got'"

# A name with a blank, as file managers pass them, and one whose bytes are
# Latin-1. The clipboard takes text only, so the rows are compared without
# the name.
for name in "my clip.avi" $'\xe9t\xe9.avi'; do
  "$make_sample" "$work/$name" || fail "cannot write the sample"
  type=$(xdg-mime query filetype "$work/$name")
  [ "$type" = video/x-msvideo ] || fail "the sample is taken for '$type'"
  expected=$("$fennix_list" "$work/$name" | cut -f2-)

  xdg-open "$work/$name" >/dev/null 2>&1 &
  pids+=($!)
  main=  # a new client may get the ids of the last one's windows
  main=$(wait_window Fennix 150) || fail "xdg-open started no Fennix window for $name"
  fennix_pids=()
  for pid in $(pgrep -x fennix); do
    [ "$(readlink "/proc/$pid/exe")" = "$work/prefix/bin/fennix" ] && fennix_pids+=("$pid")
  done
  pids+=("${fennix_pids[@]}")
  sleep 0.3
  shown=$(rows_shown "$main" | cut -f2-)
  [ "$shown" = "$expected" ] || fail "the window shows other rows than fennix-list for $name:
$shown
---
$expected"
  for pid in "${fennix_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  main=
  for _ in $(seq 50); do wait_window Fennix 1 >/dev/null || break; sleep 0.1; done
  echo "ok: xdg-open lists $name in Fennix"
done
