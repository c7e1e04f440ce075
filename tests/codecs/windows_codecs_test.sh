#!/usr/bin/env bash
# fennix-list --long on Windows, under Wine: the names and decoders come from
# Wine's own Video for Windows and ACM codecs, which are real registry entries.
set -euo pipefail
# windows_codecs_test.sh RUNNER... FENNIX_LIST_EXE: RUNNER runs a Windows program.
program=${*: -1}
runner=("${@:1:$#-1}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

video() { timeout 60 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v "$1" "$work/$2"; }
audio() { timeout 60 ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a "$1" "$work/$2"; }
video cinepak cinepak.avi
video msvideo1 msvideo1.avi
video ffv1 ffv1.avi
audio adpcm_ms adpcm.avi
audio adpcm_ima_wav ima.avi
audio libmp3lame mp3.avi
audio pcm_s16le pcm.avi
audio pcm_s24le pcm24.avi

out=$(cd "$work" && "${runner[@]}" "$program" --long cinepak.avi msvideo1.avi ffv1.avi \
  adpcm.avi ima.avi mp3.avi pcm.avi pcm24.avi 2>"$work/err" | tr -d '\r') || fail "status $?: $(cat "$work/err")"
[ -z "$(tr -d '\r' <"$work/err")" ] || fail "standard error: $(cat "$work/err")"

# file, format code, then "named" (a name and an installed decoder), "raw"
# (a name, none needed) or "missing" (named from our own table, no decoder
# installed).
expect=(
  "cinepak.avi cvid named" "msvideo1.avi MSVC named" "ffv1.avi FFV1 missing"
  "adpcm.avi 0x0002 named" "ima.avi 0x0011 named" "mp3.avi 0x0055 named"
  "pcm.avi 0x0001 raw" "pcm24.avi 0xFFFE raw"
)
for e in "${expect[@]}"; do
  read -r file code kind <<<"$e"
  line=$(printf '%s\n' "$out" | grep "^$file"$'\t') || fail "$file: no line in: $out"
  # A tab is white space to read: split with awk, which keeps empty fields.
  mapfile -t f < <(printf '%s\n' "$line" | awk -F'\t' '{for (i = 1; i <= NF; i++) print $i}')
  [ "${#f[@]}" -eq 9 ] || fail "$file: ${#f[@]} fields: $line"
  [ "${f[6]}" = "$code" ] || fail "$file: format code ${f[6]}, want $code"
  case $kind in
    named) [ -n "${f[7]}" ] && [ -n "${f[8]}" ] && [[ ${f[8]} != missing* ]] && [ "${f[8]}" != "none needed" ] ||
             fail "$file: not named with a decoder: $line" ;;
    raw) [ -n "${f[7]}" ] && [ "${f[8]}" = "none needed" ] || fail "$file: not raw: $line" ;;
    missing) [ "${f[7]}" = "FFV1 lossless" ] && [ "${f[8]}" = missing ] || fail "$file: not named and missing: $line" ;;
  esac
done
echo "ok: $(printf '%s\n' "$out" | wc -l) streams, decoders from Wine's codecs"
