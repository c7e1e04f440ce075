#!/usr/bin/env bash
# A stream that only a DirectShow filter decodes, as a codec pack installs
# one: once the test filters are registered in the prefix, fennix-list says
# it plays and names the filters, highest merit first, with their file; a
# filter marked "do not use" is never named, and a filter registered for
# one code does not decode its aliases in an AVI (the splitter hands the
# code on as it is). A Matroska track reaches a filter through its codec's
# subtype.
#   direct_show_test.sh FENNIX_LIST_EXE FILTER_DLL MAKE_SAMPLE_EXE
set -uo pipefail
lister=$1
filter=$2
make_sample=$3
here=$(dirname "$0")
source "$here/wine_session.sh"
wine_session_start
cd "$work" || exit 1
run() { timeout 120 "$wine" "$@" 2>"$work/err" | tr -d '\r'; }
decoder_of() { run "$lister" -l "$1" | awk -F'\t' -v f="$1" '$1 == f && $2 == "vids" { print $9 }'; }

run "$make_sample" divx.avi >/dev/null || fail "sample writer"
# The same file with the Xvid code in its handler and its compression.
LC_ALL=C sed 's/DIVX/XVID/g' divx.avi >xvid.avi
has_mkv=
if command -v ffmpeg >/dev/null &&
  timeout 60 ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=5 -t 0.4 -c:v mpeg4 track.mkv; then
  has_mkv=1
fi

for f in divx.avi xvid.avi ${has_mkv:+track.mkv}; do
  [ "$(decoder_of "$f")" = missing ] || fail "$f before the filters: '$(decoder_of "$f")' ($(cat err))"
done
timeout 60 "$wine" regsvr32 /s "$("$wine" winepath -w "$filter" 2>/dev/null | tr -d '\r')" ||
  fail "regsvr32 of the test filter"
"$wineserver" -w

json=$(run "$lister" --json -l xvid.avi)
/usr/bin/python3 - "$json" "$(basename "$filter")" <<'PY' || fail "the Xvid stream with the filters: $json"
import json, sys
listing, dll = json.loads(sys.argv[1]), sys.argv[2]
video = listing[0]["streams"][0]["codec"]
assert video["plays_here"] is True, video
want = ["Test MPEG-4 Decoder", "Test MPEG-4 Fallback Decoder"]
assert video["decoders"] == want, video["decoders"]
PY
out=$(run "$lister" -l xvid.avi)
[[ $out == *$'\tTest MPEG-4 Decoder'* ]] || fail "--long: '$out'"
echo "ok: a filter known to DirectShow alone makes the stream play, best merit first"

[ "$(decoder_of divx.avi)" = missing ] || fail "DIVX plays through a filter for XVID: '$(decoder_of divx.avi)'"
echo "ok: an AVI code reaches only the filters registered for it"

if [ -n "$has_mkv" ]; then
  [ "$(decoder_of track.mkv)" = "Test MPEG-4 Decoder" ] || fail "the Matroska track: '$(decoder_of track.mkv)'"
  echo "ok: a Matroska track reaches the filter through its codec's subtype"
else
  echo "skip: no ffmpeg to write the Matroska track"
fi
