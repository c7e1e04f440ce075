#!/usr/bin/env bash
# The install script against a fake dpkg-query, apt-get, sudo and id on a
# PATH of their own: what it installs, how it reaches root, and what a normal
# user without sudo is told. Nothing on the system is touched.
#   install_deps_test.sh <install-deps.sh>
set -uo pipefail
script=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only these tools are on PATH; sudo is added per case.
mkdir "$work/tools"
for t in bash env grep cat; do ln -s "$(command -v "$t")" "$work/tools/$t"; done
cat >"$work/tools/id" <<'END'
#!/bin/sh
echo "$FAKE_UID"
END
# Installed: the names listed in $FAKE_STATE/installed.
cat >"$work/tools/dpkg-query" <<'END'
#!/bin/sh
for p; do :; done
grep -qx "$p" "$FAKE_STATE/installed" 2>/dev/null && echo 'install ok installed'
exit 0
END
# Logs each call with the DEBIAN_FRONTEND it sees; "install" fails while the
# package lists are stale, as on a fresh machine, until an "update" ran.
cat >"$work/tools/apt-get" <<'END'
#!/bin/sh
echo "frontend=${DEBIAN_FRONTEND:-} $*" >>"$FAKE_STATE/apt.log"
case " $* " in
  *" update "*) : >"$FAKE_STATE/updated" ;;
  *" install "*) [ -e "$FAKE_STATE/updated" ] || [ -z "${FAKE_STALE:-}" ] || exit 100 ;;
esac
END
# The locales named in $FAKE_LOCALES; localedef is logged beside apt-get.
cat >"$work/tools/locale" <<'END'
#!/bin/sh
printf '%s\n' $FAKE_LOCALES
END
cat >"$work/tools/localedef" <<'END'
#!/bin/sh
echo "localedef $*" >>"$FAKE_STATE/apt.log"
END
# Like the real one, sudo keeps almost nothing of the caller's environment.
cat >"$work/sudo" <<'END'
#!/bin/sh
echo sudo >>"$FAKE_STATE/apt.log"
exec env -i PATH="$PATH" FAKE_STATE="$FAKE_STATE" FAKE_LOCALES="$FAKE_LOCALES" "$@"
END
chmod +x "$work/tools/"* "$work/sudo"

# set|uid|sudo (yes/no)|installed (a,b, or @run / @test for a whole set)|stale lists|
# expected status|check; the ci-* cases run with CI set and no package lists,
# the *-locale cases on a machine without fr_FR.UTF-8.
cases=(
  "run|0|no||no|0|run-set"
  "test|0|no||no|0|test-set"
  "run|1000|yes||no|0|through-sudo"
  "run|1000|no||no|1|no-sudo"
  "run|1000|no|@run|no|0|nothing-to-do"
  "run|0|no||yes|0|update-then-install"
  "bogus|0|no||no|2|usage"
  "test|0|no|@test|no|0|ci-fills-empty-lists"
  "run|0|no|@run|no|0|ci-run-set-leaves-lists"
  "test|1000|no|@test|no|1|ci-no-sudo-names-update"
  "test|0|no|@test|no|0|test-set-makes-locale"
  "test|1000|yes||no|0|through-sudo-makes-locale"
  "test|1000|no|@test|no|1|no-sudo-names-locale"
  "run|0|no|@run|no|0|run-set-needs-no-locale"
)

run_packages=$("$script" run --list | tr '\n' ' ')
test_packages=$("$script" test --list | tr '\n' ' ')
for p in libgtest-dev clang xvfb wine64 g++-mingw-w64-x86-64-posix libbenchmark-dev; do
  [[ " $run_packages " != *" $p "* ]] || fail "the run set holds the test package $p"
  [[ " $test_packages " == *" $p "* ]] || fail "the test set lacks $p"
done
for p in $run_packages; do
  [[ " $test_packages " == *" $p "* ]] || fail "the test set lacks the run package $p"
done

for c in "${cases[@]}"; do
  IFS='|' read -r set uid with_sudo installed stale expect check <<<"$c"
  state=$(mktemp -d "$work/state.XXXX")
  bin=$(mktemp -d "$work/bin.XXXX")
  ln -s "$work/tools/"* "$bin/"
  [ "$with_sudo" = no ] || ln -s "$work/sudo" "$bin/sudo"
  if [[ $installed == @* ]]; then
    "$script" "${installed#@}" --list >"$state/installed"
  else
    tr ',' '\n' <<<"$installed" >"$state/installed"
  fi
  : >"$state/apt.log"
  mkdir "$state/lists"
  ci=
  [[ $check != ci-* ]] || ci=true
  locales="C C.utf8 POSIX fr_FR.utf8"
  [[ $check != *-locale ]] || locales="C C.utf8 POSIX"
  FAKE_LOCALES=$locales CI=$ci FENNIX_APT_LISTS=$state/lists FAKE_UID=$uid FAKE_STATE=$state FAKE_STALE=${stale/no/} PATH=$bin \
    "$(command -v bash)" "$script" "$set" >"$state/out" 2>"$state/err"
  status=$?
  log=$(cat "$state/apt.log")
  out=$(cat "$state/out")
  err=$(cat "$state/err")
  [ "$status" -eq "$expect" ] || fail "$check: status $status, expected $expect; $err"
  install=$(grep ' install ' "$state/apt.log" | tail -n 1)
  case $check in
    run-set | test-set)
      [[ $install == "frontend=noninteractive "* ]] || fail "$check: apt-get is not told noninteractive: $install"
      [[ $install == *"-o DPkg::Lock::Timeout="* ]] || fail "$check: apt-get does not wait for the lock: $install"
      [[ $install == *" --no-install-recommends "* ]] || fail "$check: recommends come along: $install"
      [[ $log != *" update "* ]] || fail "$check: lists refreshed though they knew every package"
      [[ $install == *" libwxgtk3.2-dev"* ]] || fail "$check: no wxWidgets: $install"
      if [ "$check" = run-set ]; then
        [[ $install != *" libgtest-dev"* ]] || fail "run-set: test packages come along: $install"
      else
        [[ $install == *" libgtest-dev"* ]] || fail "test-set: no GoogleTest: $install"
      fi
      ;;
    through-sudo)
      [ "$(head -n 1 "$state/apt.log")" = sudo ] || fail "through-sudo: apt-get ran without sudo: $log"
      [[ $install == "frontend=noninteractive "* ]] || fail "through-sudo: sudo dropped DEBIAN_FRONTEND: $install"
      ;;
    no-sudo)
      [ -z "$log" ] || fail "no-sudo: apt-get ran: $log"
      [ -z "$out" ] || fail "no-sudo: output beside the message: $out"
      [[ $err == *"cmake"*"libwxgtk3.2-dev"* ]] || fail "no-sudo: the missing packages are not named: $err"
      [[ $err == *"as root"*"apt-get update && apt-get install"* ]] || fail "no-sudo: no commands for root: $err"
      while IFS= read -r line; do
        [ ${#line} -le 80 ] || fail "no-sudo: a line over 80 characters: $line"
      done <<<"$err"
      # Pasted into a shell, the lines are one command naming every package.
      joined=$(printf '%s\n' "$err" | tail -n +2 | while IFS= read -r l; do printf '%s ' "${l%\\}"; done)
      for p in $run_packages; do
        [[ " $joined " == *" $p "* ]] || fail "no-sudo: $p is not in the command: $err"
      done
      ;;
    nothing-to-do)
      [ -z "$log$out$err" ] || fail "nothing-to-do: not quiet: $log$out$err"
      ;;
    update-then-install)
      [ "$(grep -c ' install ' "$state/apt.log")" -eq 2 ] || fail "update-then-install: not retried: $log"
      [[ $(sed -n 2p "$state/apt.log") == *" update "* ]] || fail "update-then-install: no update between: $log"
      ;;
    ci-fills-empty-lists)
      [[ $log == *" update "* ]] || fail "$check: the empty lists were not filled: $log"
      [[ $log != *" install "* ]] || fail "$check: installed what was there: $log"
      ;;
    ci-run-set-leaves-lists)
      [ -z "$log$out$err" ] || fail "$check: not quiet: $log$out$err"
      ;;
    ci-no-sudo-names-update)
      [ -z "$log" ] || fail "$check: apt-get ran: $log"
      [[ $err == *"as root run: apt-get update"* ]] || fail "$check: no command for root: $err"
      ;;
    test-set-makes-locale)
      [[ $log == "localedef -i fr_FR "*" fr_FR.UTF-8" ]] || fail "$check: no locale made: $log"
      ;;
    through-sudo-makes-locale)
      [[ $log == *$'\nsudo\nlocaledef -i fr_FR '* ]] || fail "$check: localedef ran without sudo: $log"
      ;;
    no-sudo-names-locale)
      [ -z "$log" ] || fail "$check: something ran: $log"
      [[ $err == *"as root"*"localedef -i fr_FR"*"fr_FR.UTF-8"* ]] || fail "$check: no command for root: $err"
      ;;
    run-set-needs-no-locale)
      [ -z "$log$out$err" ] || fail "$check: not quiet: $log$out$err"
      ;;
    usage)
      [[ $err == usage:* ]] || fail "usage: no usage line: $err"
      [ -z "$log" ] || fail "usage: apt-get ran: $log"
      ;;
  esac
  echo "ok: $check"
done
