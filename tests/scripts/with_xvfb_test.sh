#!/usr/bin/env bash
# with-xvfb on its paths out: the command's own status, and a server that
# cannot start (no fifo, Xvfb failing). Each case runs with a private TMPDIR,
# which must be empty afterwards.
#   with_xvfb_test.sh <with-xvfb>
set -uo pipefail
with_xvfb=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-mkfifo" "$work/bad-xvfb"
printf '#!/bin/sh\necho "mkfifo: Permission denied" >&2\nexit 1\n' >"$work/no-mkfifo/mkfifo"
printf '#!/bin/sh\necho "no screens found" >&2\nexit 1\n' >"$work/bad-xvfb/Xvfb"
chmod +x "$work/no-mkfifo/mkfifo" "$work/bad-xvfb/Xvfb"

# PATH in front|command|expected status|text expected on stderr
cases=(
  "|test -n \"\$DISPLAY\" && exit 3|3|"
  "$work/no-mkfifo|true|1|mkfifo: Permission denied"
  "$work/bad-xvfb|true|1|no screens found"
)
for c in "${cases[@]}"; do
  IFS='|' read -r front command expect text <<<"$c"
  tmp=$(mktemp -d "$work/tmp.XXXX")
  err=$(env -u FENNIX_TEST_DISPLAY TMPDIR="$tmp" PATH="${front:+$front:}$PATH" \
    "$with_xvfb" sh -c "$command" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq "$expect" ] || fail "$command: status $status, expected $expect: $err"
  [[ $err == *"$text"* ]] || fail "$command: stderr lacks '$text': $err"
  [[ $err != *"unbound variable"* ]] || fail "$command: the exit trap failed: $err"
  [ -z "$(ls -A "$tmp")" ] || fail "$command: left behind: $(ls -A "$tmp")"
  echo "ok: ${front:+${front##*/}: }$command"
done
