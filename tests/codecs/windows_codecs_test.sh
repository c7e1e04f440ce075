#!/usr/bin/env bash
# fennix-list --long on Windows, under Wine: the names and decoders come from
# Wine's own Video for Windows and ACM codecs, which are real registry entries.
set -euo pipefail
src=$1
work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_GUI=OFF -DFENNIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" --target fennix-list >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "cross build"; }
if grep -q 'warning:' "$work/build.log"; then cat "$work/build.log"; fail "warnings in the Windows build"; fi

video() { ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v "$1" "$work/$2"; }
audio() { ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a "$1" "$work/$2"; }
video cinepak cinepak.avi
video msvideo1 msvideo1.avi
video ffv1 ffv1.avi
audio adpcm_ms adpcm.avi
audio adpcm_ima_wav ima.avi
audio libmp3lame mp3.avi
audio pcm_s16le pcm.avi
audio pcm_s24le pcm24.avi

"$wine" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix
out=$(cd "$work" && "$wine" build/lister/fennix-list.exe --long cinepak.avi msvideo1.avi ffv1.avi \
  adpcm.avi ima.avi mp3.avi pcm.avi pcm24.avi 2>"$work/err" | tr -d '\r') || fail "status $?: $(cat "$work/err")"
[ -z "$(tr -d '\r' <"$work/err")" ] || fail "standard error: $(cat "$work/err")"

# file, format code, then "named" (a name and an installed decoder), "raw"
# (a name, none needed) or "unknown" (no name, missing).
expect=(
  "cinepak.avi cvid named" "msvideo1.avi MSVC named" "ffv1.avi FFV1 unknown"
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
    unknown) [ -z "${f[7]}" ] && [ "${f[8]}" = missing ] || fail "$file: not unknown: $line" ;;
  esac
done
echo "ok: $(printf '%s\n' "$out" | wc -l) streams named by Wine's codecs"
