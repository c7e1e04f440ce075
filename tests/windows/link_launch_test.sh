#!/usr/bin/env bash
# A click on a link of fennix.exe under Wine goes through the Shell, which
# Wine hands to the desktop's xdg-open; with the Shell failing, the open
# command of the .htm class runs with the address appended.
#   link_launch_test.sh FENNIX_EXE WINDOW_PROBE_EXE WITH_XVFB
set -uo pipefail
fennix=$1
probe=$2
with_xvfb=$3
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$@"

# A recording xdg-open, first on PATH.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/xdg-open.log"
EOF
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

# Clicks the link labelled $1 in a new fennix.exe and waits for $2 to exist.
click_link() {
  "$wine" "$fennix" >/dev/null 2>&1 &
  local pid=$!
  probe wait Fennix 60 || fail "$1: the dialog did not open"
  sleep 0.5
  read -r l t r b < <(probe rect Fennix "$1") || fail "no link $1"
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
  for _ in $(seq 150); do [ -s "$2" ] && break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  wineserver_kill
}

click_link Conexant "$work/xdg-open.log"
[ -s "$work/xdg-open.log" ] || fail "the Shell did not reach xdg-open"
grep -q '/fourcc/indexcod.htm' "$work/xdg-open.log" ||
  fail "xdg-open received: $(cat "$work/xdg-open.log")"
echo "ok: a click goes through the Shell to the desktop's opener"

# The Shell fails for web addresses once their class has no open command;
# the .htm class's command then runs, cut before its "%1", with the address.
rm -f "$work/xdg-open.log"
"$wine" reg delete 'HKCR\http' /f >/dev/null 2>&1
"$wine" reg delete 'HKCU\Software\Classes\http' /f >/dev/null 2>&1
"$wine" reg add 'HKCR\.htm' /ve /d htmlfile /f >/dev/null 2>&1 || fail "reg add .htm"
record="Z:${work//\//\\}\\fallback.txt"
"$wine" reg add 'HKCR\htmlfile\shell\open\command' /ve /f \
  /d "C:\\windows\\system32\\cmd.exe /c echo>$record \"%1\" -rest" >/dev/null 2>&1 ||
  fail "reg add htmlfile"
wineserver_kill
click_link Microsoft "$work/fallback.txt"
[ -s "$work/fallback.txt" ] || fail "the .htm class's command did not run"
got=$(tr -d '\r' <"$work/fallback.txt")
[[ $got == *http*/hwdev/archive/devdes/fourcc.asp ]] || fail "the fallback wrote: $got"
[[ $got != *-rest* ]] || fail "the text after %1 was kept: $got"
[ ! -s "$work/xdg-open.log" ] || fail "the Shell still opened it: $(cat "$work/xdg-open.log")"
echo "ok: with the Shell failing, the .htm class's open command runs with the address"
