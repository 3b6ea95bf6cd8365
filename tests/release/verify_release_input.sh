#!/usr/bin/env bash
# verify_release_input.sh WORK_DIR
# scripts/verify-release.sh as a vendor first meets it: --help (and -h) prints its
# usage on standard output and exits 0; a command line without the release and
# the manifest exits 2 with the usage on standard error.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/verify-release.sh
work=$1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"

# run NAME EXPECTED_STATUS ARGUMENT...: the script's exit status must be EXPECTED_STATUS.
run() {
  local name=$1 expected=$2 status=0
  shift 2
  "$script" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "$name: exit code $status, not $expected: $(cat "$work/$name.out" "$work/$name.err")"
}

for form in --help -h; do
  run "help$form" 0 "$form"
  grep -q '^verify-release.sh SIGNED.exe MANIFEST' "$work/help$form.out" && [ ! -s "$work/help$form.err" ] ||
    fail "$form: no usage on standard output: $(cat "$work/help$form.out" "$work/help$form.err")"
done
run help-after-files 0 a.exe a.manifest --help
run no-arguments 2
grep -q '^verify-release.sh SIGNED.exe MANIFEST' "$work/no-arguments.err" ||
  fail "no arguments: no usage on standard error: $(cat "$work/no-arguments.err")"

[ "$failures" -eq 0 ] && echo "verify-release.sh's command line as expected"
exit $((failures > 0))
