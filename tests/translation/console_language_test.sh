#!/usr/bin/env bash
# The console programs in the user's language: their messages on standard
# error and --help follow the locale, while what scripts read (the lines,
# JSON, the census, --check, exit codes) is the same byte for byte.
#   console_language_test.sh <fennix-list> <fennix-repair> <make-sample-avi> [<fennix>]
set -uo pipefail
list=$1
repair=$2
make_sample=$3
fennix=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  [ -z "${CI:-}" ] || fail "$* (CI's machine should have it)"
  echo "SKIP: $*"
  exit 77
}
locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' ||
  skip "no fr_FR.UTF-8 locale (scripts/install-deps.sh test makes it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$make_sample" clip.avi >/dev/null || fail "cannot write the sample"
printf 'not a media file' >junk.avi

# Only the variables named here choose the language.
run() {
  local env=$1
  shift
  # shellcheck disable=SC2086 # the assignments are split on purpose
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $env "$@"
}
fr="LANG=fr_FR.UTF-8"
en="LANG=C"

# program|arguments|standard stream|English|French|status
cases=(
  "list|--bogus|err|fennix-list: unknown option '--bogus'|fennix-list: option inconnue « --bogus »|2"
  "list|-j 0 clip.avi|err|the number of jobs must be 1 to 256, not '0'|le nombre de tâches doit aller de 1 à 256, pas « 0 »|2"
  "list|--json --csv clip.avi|err|--json, --csv and --check exclude each other|--json, --csv et --check s'excluent mutuellement|2"
  "list|--device nosuch clip.avi|err|no device profile 'nosuch' (--device list shows them)|aucun profil d'appareil « nosuch » (--device list les montre)|2"
  "list||err|usage: fennix-list [OPTION]... FILE...|utilisation : fennix-list [OPTION]... FICHIER...|2"
  "list|--help|out|  -h, --help            print this help|  -h, --help            afficher cette aide|0"
  "repair||err|usage: fennix-repair FILE|utilisation : fennix-repair FICHIER|2"
  "repair|--help|out|FILE is only read.|FICHIER est seulement lu.|0"
)
[ -z "$fennix" ] || cases+=("fennix|a.avi b.avi|err|usage: fennix [FILE]|utilisation : fennix [FICHIER]|2")

for c in "${cases[@]}"; do
  IFS='|' read -r program args stream english french status <<<"$c"
  case $program in
    list) program=$list ;;
    repair) program=$repair ;;
    fennix) program=$fennix ;;
  esac
  for language in en fr; do
    if [ $language = en ]; then env=$en want=$english; else env=$fr want=$french; fi
    # shellcheck disable=SC2086 # the arguments are split on purpose
    run "$env" DISPLAY= "$program" $args >out 2>err
    got=$?
    [ "$got" -eq "$status" ] || fail "$env $program $args: status $got, expected $status"
    # French puts a no-break space before its colons.
    text=$(sed 's/\xc2\xa0/ /g' "$stream")
    [[ $text == *"$want"* ]] || fail "$env $program $args: no '$want' on std$stream: $text"
  done
  echo "ok: $program $args"
done

# The environments that make French, and those that keep English.
# environment|language
environments=(
  "LANG=fr_FR.UTF-8|fr"
  "LC_MESSAGES=fr_FR.UTF-8|fr"
  "LC_ALL=fr_FR.UTF-8 LANG=C|fr"
  "LANG=C.UTF-8 LANGUAGE=fr|fr"  # LANGUAGE over a locale that is not C
  "LANG=fr_FR.UTF-8 LC_MESSAGES=C|en"
  "LC_ALL=C LANG=fr_FR.UTF-8|en"
  "LANG=C LANGUAGE=fr|en"  # gettext ignores LANGUAGE in the C locale
  "LANG=de_DE.UTF-8|en"    # no German catalog (and no such locale here)
  "|en"
)
for e in "${environments[@]}"; do
  IFS='|' read -r env language <<<"$e"
  run "$env" "$list" --bogus 2>err
  text=$(sed 's/\xc2\xa0/ /g' err)
  if [ "$language" = fr ]; then want="option inconnue"; else want="unknown option"; fi
  [[ $text == *"$want"* ]] || fail "$env: not in $language: $text"
  echo "ok: '$env' speaks $language"
done

# What scripts read: the same in both languages, standard error's refusal
# line too (its words are the dialog's own).
for args in "clip.avi junk.avi" "--json clip.avi junk.avi" "--check clip.avi junk.avi" \
  "--summary clip.avi junk.avi" "--summary-only --json clip.avi" "-v junk.avi"; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  run "$en" "$list" $args >en.out 2>en.err
  en_status=$?
  # shellcheck disable=SC2086
  run "$fr" "$list" $args >fr.out 2>fr.err
  fr_status=$?
  [ -s en.out ] || [ -s en.err ] || fail "$args: printed nothing"
  cmp -s en.out fr.out || fail "$args: standard output differs in French: $(diff en.out fr.out)"
  cmp -s en.err fr.err || fail "$args: the refusal differs in French: $(diff en.err fr.err)"
  [ "$en_status" -eq "$fr_status" ] || fail "$args: status $en_status in English, $fr_status in French"
  echo "ok: $args reads the same"
done
