#!/usr/bin/env bash
# fennix-list.exe on a Windows without Media Foundation (an N edition, Server
# Core), as Wine with mfplat.dll turned off plays it: the program starts and
# lists, and --long says why no Media Foundation decoder is named.
#   media_foundation_test.sh WINE_PREFIX FENNIX_LIST_EXE MAKE_SAMPLE_EXE
set -uo pipefail
prefix=$1
lister=$2
make_sample=$3
here=$(dirname "$0")
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
run() { "$here/wine-run" "$prefix" "$@" 2>"$work/err" | tr -d '\r'; }
without_mf() { WINEDLLOVERRIDES="mfplat=d" run "$@"; }

run "$make_sample" sample.avi >/dev/null || fail "sample writer"
rows=$'sample.avi\tvids\tDIVX\t25\t1\t50\nsample.avi\tauds\t\t176400\t4\t88200'
missing="Media Foundation is missing"

out=$(without_mf "$lister" sample.avi)
status=${PIPESTATUS[0]}
[ "$out" = "$rows" ] || fail "without Media Foundation: '$out' ($(cat "$work/err"))"
echo "ok: fennix-list starts and lists without Media Foundation"

out=$(without_mf "$lister" -l sample.avi)
[ "$(printf '%s\n' "$out" | wc -l)" -eq 2 ] || fail "-l without Media Foundation: '$out'"
grep -qF "fennix-list: $missing" "$work/err" || fail "-l does not say why: '$(cat "$work/err")'"
echo "ok: --long says that Media Foundation is missing"

# With it, nothing is said; without -l, nothing is loaded to say it.
out=$(run "$lister" -l sample.avi)
grep -qF "$missing" "$work/err" && fail "with Media Foundation: '$(cat "$work/err")'"
out=$(without_mf "$lister" sample.avi)
[ -s "$work/err" ] && fail "a listing without -l says: '$(cat "$work/err")'"
echo "ok: a listing says it only where Media Foundation is missing and -l asks"
