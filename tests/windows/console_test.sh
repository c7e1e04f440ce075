#!/usr/bin/env bash
# fennix-list.exe and dirclip.exe writing to a real console under Wine, in the
# code pages of an English and a Western European cmd (437, 850): what the
# console's screen buffer holds is the names themselves, accented and Greek,
# not their UTF-8 bytes read in the console's code page. A pipe still gets UTF-8.
#   console_test.sh FENNIX_LIST_EXE DIRCLIP_EXE CONSOLE_PROBE_EXE MAKE_SAMPLE_EXE WITH_XVFB
set -uo pipefail
lister=$1
dirclip=$2
console_probe=$3
make_sample=$4
with_xvfb=$5
# The console's window needs a display.
source "$(dirname "$0")/wine_session.sh"
wine_session_start "$@"
cd "$work" || fail "no work folder"

"$wine" "$make_sample" sample.avi >/dev/null 2>&1 || fail "sample writer"
name='vidéo-Ωμέγα.avi'
cp sample.avi "$name"
missing='manquée-λ.avi'
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
# The console as the probe read it, its lines' trailing carriage returns dropped.
on_console() { "$wine" "$console_probe" "$@" 2>/dev/null | tr -d '\r'; }
# want TEXT CASE: TEXT is one of the console's lines, or begins one.
want() {
  grep -qF -- "$1" <<<"$shown" || fail "$2: the console shows '$shown', not '$1'"
}

for cp in 437 850; do
  shown=$(on_console "$cp" "$lister" "$name" "$missing")
  want "$name" "fennix-list $cp, a listed file"
  want "fennix-list: Couldn't open file $missing" "fennix-list $cp, a failure on standard error"

  { utf16 '"C:\Données\Ελλάδα\clé.txt"'; } >"dirclip-é-Ω.bin"
  shown=$(on_console "$cp" "$dirclip" "dirclip-é-Ω.bin")
  want "Found" "dirclip $cp, the cut"
  shown=$(on_console "$cp" "$dirclip" "absent-é-Ω.bin")
  want "Cannot open file" "dirclip $cp, the message"
  want "dirclip: absent-é-Ω.bin" "dirclip $cp, the reason names the file"
  echo "ok: code page $cp shows the names as they are"
done

# A pipe gets UTF-8, byte for byte.
out=$("$wine" "$lister" "$name" 2>&1 | tr -d '\r')
[[ $out == "$name"$'\t'vids* ]] || fail "a pipe gets: $(printf '%s' "$out" | od -c | head -n 3)"
echo "ok: a pipe gets UTF-8"
