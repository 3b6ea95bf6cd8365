#!/usr/bin/env bash
# verify_release_input.sh WORK_DIR
# scripts/verify-release.sh as a vendor first meets it: --help (and -h) prints its
# usage on standard output and exits 0; a command line without the release and
# the manifest exits 2 with the usage on standard error. Without hzl on the PATH
# it names what is missing and how to get it (exit 2); --hzl FILE is the hzl it
# runs, not an option for hzl build; a missing osslsigncode is named with its
# package.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/verify-release.sh
work=$1

. "$(dirname "$0")/checks.sh"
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

# A PATH with what the script runs, but hzl.
mkdir -p "$work/bin" "$work/payload"
for tool in bash dirname mktemp rm cat cp cmp od head stat tr mkdir grep sed tail osslsigncode; do
  ln -sf "$(command -v "$tool")" "$work/bin/$tool"
done
: >"$work/release.exe"
: >"$work/payload/vendor.manifest"
status=0
PATH=$work/bin "$script" "$work/release.exe" "$work/payload/vendor.manifest" >"$work/no-hzl.out" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -qF "verify-release: hzl is not on PATH: install the package hzl, or give --hzl FILE" \
  "$work/no-hzl.out" || fail "without hzl: exit code $status, said: $(cat "$work/no-hzl.out")"

# --hzl FILE: a hzl that notes its arguments and fails its test.
printf '#!/bin/sh\necho "$@" >>"%s"\necho "a broken release" >&2\nexit 1\n' "$work/hzl-calls" >"$work/fake-hzl"
chmod +x "$work/fake-hzl"
run given-hzl 1 "$work/release.exe" "$work/payload/vendor.manifest" --hzl "$work/fake-hzl" -l 9
grep -qF "verify-release: hzl test $work/release.exe failed: a broken release" "$work/given-hzl.err" ||
  fail "--hzl: the given hzl did not run: $(cat "$work/given-hzl.err")"
[ "$(cat "$work/hzl-calls")" = "test $work/release.exe" ] || fail "--hzl: hzl was called as: $(cat "$work/hzl-calls")"
run missing-hzl 2 "$work/release.exe" "$work/payload/vendor.manifest" --hzl "$work/no-such-hzl"
grep -qF "verify-release: --hzl $work/no-such-hzl is not a program" "$work/missing-hzl.err" ||
  fail "--hzl of a missing file: $(cat "$work/missing-hzl.err")"

rm "$work/bin/osslsigncode"
status=0
PATH=$work/bin "$script" "$work/release.exe" "$work/payload/vendor.manifest" --hzl "$work/fake-hzl" \
  >"$work/no-signer.out" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -qF "osslsigncode, which removes the signatures, is not on PATH: install the package osslsigncode" \
  "$work/no-signer.out" || fail "without osslsigncode: exit code $status, said: $(cat "$work/no-signer.out")"

end_checks "verify-release.sh's command line as expected"
