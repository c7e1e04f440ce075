#!/usr/bin/env bash
# The signing step of `make windows-package SIGN_CERT=... SIGN_KEY=...`, with
# a certificate made here: the program it signs carries an Authenticode
# signature by that certificate and still runs; without a certificate the
# packages are unsigned; a missing key fails and leaves the program whole.
#   signing_test.sh SIGN_SCRIPT FENNIX_LIST_EXE ZIP INSTALLER
set -uo pipefail
sign_script=$1
lister=$2
zip=$3
installer=$4
here=$(dirname "$0")
source "$here/wine_env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in openssl osslsigncode; do
  command -v $tool >/dev/null || { echo "skip: no $tool" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Built without a certificate (the test build), nothing is signed.
signed_count() { osslsigncode verify -in "$1" 2>&1 | grep -c '^Signer #'; }
mkdir unzipped && (cd unzipped && cmake -E tar xf "$zip") || fail "the zip"
for program in "$installer" unzipped/*/*.exe; do
  [ "$(signed_count "$program")" = 0 ] || fail "$(basename "$program") is signed in an unsigned build"
done
echo "ok: without a certificate the programs and the installer are unsigned"

timeout 60 openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Fennix Test Signer" -addext "extendedKeyUsage=codeSigning" 2>/dev/null ||
  fail "openssl could not make the test certificate"
cp "$lister" signed.exe
cmake -DFILE=signed.exe -DCERT=cert.pem -DKEY=key.pem -DDESCRIPTION=Fennix \
  -DURL=https://example.invalid/ -P "$sign_script" || fail "the signing step failed"
out=$(timeout 60 osslsigncode verify -CAfile cert.pem -in signed.exe 2>&1)
[[ $out == *"Subject: /CN=Fennix Test Signer"* && $out == *"Signature verification: ok"* ]] ||
  fail "the signature: $out"
export WINEPREFIX=$work/wine
wine_prefix_make "$WINEPREFIX" || fail "wineboot"
run=$(timeout 60 "$wine" signed.exe --help 2>&1 | tr -d '\r')
[[ $run == *usage* ]] || fail "the signed fennix-list does not run: $run"
"$wineserver" -k 2>/dev/null
echo "ok: the signing step signs with the given certificate, and the program still runs"

cp "$lister" whole.exe
cmake -DFILE=whole.exe -DCERT=cert.pem -DKEY=missing.pem -P "$sign_script" >/dev/null 2>&1 &&
  fail "signing with a missing key succeeded"
cmp -s "$lister" whole.exe || fail "a failed signing changed the program"
echo "ok: a missing key fails the step and leaves the program whole"
