# Sourced by the Windows dialog tests: a temporary folder `work` with a fresh
# Wine prefix in it, made without the first-run dialogs, and removed at exit
# once its server has ended.
wine=/usr/lib/wine/wine64
fail() { echo "FAIL: $*" >&2; exit 1; }
wineserver_kill() { /usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null; }
# window_probe.exe in the same prefix; its lines end in CR LF.
probe() { "$wine" "$probe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# A test that sets with_xvfb first runs itself again on a private X server.
wine_session_start() {
  if [ -n "${with_xvfb:-}" ] && [ -z "${FENNIX_IN_XVFB:-}" ]; then
    FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
  fi
  work=$(mktemp -d)
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  trap 'wineserver_kill; rm -rf "$work"' EXIT
  "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot"
  /usr/lib/wine/wineserver -w
}
