#!/usr/bin/env bash
# The Stream details box in the user's language, read back from a screenshot
# by OCR: French words under LANG=fr_FR.UTF-8, English ones under LANG=C, and
# the box's title in each. The main dialog's own French never changes.
#   details_box_language_test.sh <fennix> <with-xvfb> <make-sample-avi>
set -uo pipefail
fennix=$1
with_xvfb=$2
make_sample=$3
support=$(cd "$(dirname "$0")/../support" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  [ -z "${CI:-}" ] || fail "$* (CI's machine should have it)"
  echo "SKIP: $*"
  exit 77
}
command -v tesseract >/dev/null || skip "no tesseract (tesseract-ocr)"
langs=$(tesseract --list-langs 2>/dev/null)
[[ $langs == *fra* && $langs == *eng* ]] || skip "tesseract lacks fra or eng data"
locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' || skip "no fr_FR.UTF-8 locale"
command -v import >/dev/null || skip "no import (imagemagick)"

if [ -z "${FENNIX_IN_XVFB:-}" ]; then
  FENNIX_IN_XVFB=1 exec "$with_xvfb" "$0" "$@"
fi
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
case $fennix in /*) ;; *) fennix=$PWD/$fennix ;; esac
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill $pid 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
"$make_sample" clip.avi >/dev/null || fail "cannot write the sample"
# The codec look-up's caches stay in the test's folder.
export XDG_CACHE_HOME=$work/cache

. "$support/x11_windows.sh"

# language|environment|title|words that must show|words that must not
cases=(
  "fr|LANG=fr_FR.UTF-8|Détails du flux|Fermer Copier Taille Durée Profondeur|Close Duration"
  "en|LANG=C|Stream details|Close Copy Frame Duration Bit|Fermer Durée"
)
for c in "${cases[@]}"; do
  IFS='|' read -r language env title present absent <<<"$c"
  # shellcheck disable=SC2086 # the assignment is split on purpose
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $env "$fennix" clip.avi 2>/dev/null &
  pid=$!
  main=
  win=$(wait_window Fennix 100) || fail "$language: no main window"
  main=$win
  sleep 0.5
  xdotool windowfocus --sync "$win"
  # The first row has the focus after the load: Enter opens its details.
  xdotool key Return
  box=$(wait_window "$title" 100) || fail "$language: no window titled '$title'"
  sleep 1
  import -window "$box" "$work/$language.png" || fail "$language: no screenshot"
  convert "$work/$language.png" -resize 200% "$work/$language-large.png"
  ocr=eng
  [ "$language" = en ] || ocr=fra
  text=$(timeout 120 tesseract "$work/$language-large.png" - -l $ocr 2>/dev/null)
  [ $? -eq 0 ] || skip "tesseract failed or took too long"
  text=${text//$'\n'/ }
  for w in $present; do
    [[ $text == *"$w"* ]] || fail "$language: '$w' not read in the box: $text"
  done
  for w in $absent; do
    [[ $text != *"$w"* ]] || fail "$language: '$w' read in the box: $text"
  done
  kill $pid
  wait $pid 2>/dev/null
  pid=
  echo "ok: $language"
done
