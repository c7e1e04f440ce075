# Sourced by every script that runs the Windows programs under Wine: one
# environment for all of them, and the making of a prefix.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Wine turns Unix names into Windows ones through the locale's character set:
# without a UTF-8 locale a name outside ASCII arrives garbled. A root shell
# often has no LANG at all.
export LC_ALL=C.UTF-8
unset LANGUAGE
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko (nothing here needs them, and a prefix is made faster
# without), and no menu builder: it would write the prefix's Start-menu
# entries and icons into the real home. A caller's own overrides come last.
case ${WINEDLLOVERRIDES:-} in
  *winemenubuilder*) ;;
  *) export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}" ;;
esac
wine_fonts=${FENNIX_WINE_FONTS:-/usr/share/wine/fonts}

# wine_prefix_make DIR: a fresh prefix in DIR, made without a display (so
# without the first-run dialogs), with Wine's own fonts in its Fonts folder as
# a Windows system has its own: Debian's Wine leaves them out of a new prefix,
# and without Marlett and Tahoma menus and labels are drawn wrong.
wine_prefix_make() {
  local dir=$1
  env -u DISPLAY WINEPREFIX="$dir" "$wine" wineboot -i >/dev/null 2>&1 || return 1
  WINEPREFIX=$dir "$wineserver" -w
  compgen -G "$wine_fonts/*.ttf" >/dev/null || {
    echo "wine_prefix_make: no fonts in $wine_fonts (package fonts-wine)" >&2
    return 1
  }
  cp "$wine_fonts"/* "$dir/drive_c/windows/Fonts/"
  # No sound driver: the test machines have no sound card, and Wine's ALSA
  # driver prints its search for one on standard error whenever DirectShow
  # lists the audio renderers.
  WINEPREFIX=$dir "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1 ||
    return 1
  WINEPREFIX=$dir "$wineserver" -w
}
