# Sourced by the Windows dialog tests: a temporary folder `work` with a fresh
# Wine prefix in it (see wine_env.sh), removed at exit once its server has ended.
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
wineserver_kill() { "$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; }
# window_probe.exe in the same prefix; its lines end in CR LF.
probe() { "$wine" "$probe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# A test that sets with_xvfb first runs itself again on a private X server.
wine_session_start() {
  if [ -n "${with_xvfb:-}" ] && [ -z "${FENNIX_IN_XVFB:-}" ]; then
    FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
  fi
  work=$(mktemp -d)
  # A home of its own too: what Wine would write there (menu entries, icons)
  # stays out of the real one, and the tests can see that nothing is.
  export WINEPREFIX=$work/wine HOME=$work/home
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  mkdir -p "$HOME"
  trap 'wineserver_kill; rm -rf "$work"' EXIT
  wine_prefix_make "$WINEPREFIX" || fail "wineboot"
}
