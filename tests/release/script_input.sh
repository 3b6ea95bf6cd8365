#!/usr/bin/env bash
# script_input.sh WORK_DIR HZL SETUP_EXE
# scripts/make-preinstaller.sh given what a careless user gives it. An hzl with
# no stub beside it (so the checkout's stub is built from source, as for someone
# who changes the program's code) and a payload in a folder and a build folder whose names hold "@name@", named by paths relative
# to the caller's folder: the program lands there, built from those sources, with
# the mode the umask gives, and the script says where the stub it built is. -o
# naming a folder, a source, the stub, a missing folder, or an existing file
# without -f is refused (exit 2) and writes nothing. Without mingw-w64 it says
# to run scripts/setup.sh --release before it builds anything. --help prints on
# standard output.
# HZL is the host hzl, SETUP_EXE a Windows program for the setup row.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/make-preinstaller.sh
work=$1 hzl=$2 setup=$3
if [ ! -f "$setup" ] || ! command -v i686-w64-mingw32-g++-win32 >/dev/null; then
  echo "SKIPPED: the Windows build or its compiler is missing ($setup)"
  exit 77
fi

. "$(dirname "$0")/checks.sh"

rm -rf "$work"
mkdir -p "$work/hzl-alone"
cp "$hzl" "$work/hzl-alone/hzl"
hzl=$work/hzl-alone/hzl
caller=$work/caller
payload=$caller/pd@name@
mkdir -p "$payload" "$caller/a-folder"
cp "$setup" "$payload/setup.exe"
printf 'read me\r\n' >"$payload/readme.txt"
printf 'product Vendor\nTest1 Setup.ex_ packed setup.exe\nTest2 Readme.txt plain readme.txt\n' >"$payload/vendor.manifest"
cd "$caller"

status=0
"$script" --help >"$work/help.out" 2>"$work/help.err" || status=$?
[ "$status" -eq 0 ] && grep -q '^make-preinstaller.sh MANIFEST -o OUT.exe' "$work/help.out" && [ ! -s "$work/help.err" ] ||
  fail "--help: exit code $status, said: $(cat "$work/help.out" "$work/help.err")"

# Every path relative to the caller's folder; the umask gives the mode.
for pair in 022:644 027:640 077:600; do
  IFS=: read -r mask mode <<<"$pair"
  rm -f Vendor.exe
  status=0
  (umask "$mask" && "$script" pd@name@/vendor.manifest -o Vendor.exe --build-dir b@PROJECT_NAME@ --hzl "$hzl") \
    >"$work/build-$mask.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ ! -f Vendor.exe ]; then
    fail "umask $mask: exit code $status, said: $(tail -n 30 "$work/build-$mask.log")"
    continue
  fi
  [ "$(stat -c %a Vendor.exe)" = "$mode" ] || fail "umask $mask: Vendor.exe has mode $(stat -c %a Vendor.exe), not $mode"
done
[ -d b@PROJECT_NAME@/win32 ] || fail "the build folder is not b@PROJECT_NAME@ in the caller's folder"
grep -qF "make-preinstaller: the stub is $caller/b@PROJECT_NAME@/bin/win32/preinstall-stub.exe" \
  "$work/build-022.log" || fail "the script does not say where the stub went: $(cat "$work/build-022.log")"
if [ -f Vendor.exe ]; then
  "$hzl" extract -o extracted Vendor.exe >/dev/null || fail "hzl extract Vendor.exe failed"
  cmp -s extracted/Readme.txt "$payload/readme.txt" || fail "Readme.txt is not the source in $payload"
  cmp -s extracted/Setup.exe "$setup" || fail "Setup.exe is not the source in $payload"
fi
stub=$caller/b@PROJECT_NAME@/bin/win32/preinstall-stub.exe

# -o that names what must not be written: exit 2, the file or folder as it was.
# refused WHAT TARGET REASON [OPTION...]
refused() {
  local what=$1 target=$2 reason=$3
  shift 3
  local before
  before=$(ls -l --time-style=+%s.%N -d "$target" 2>/dev/null; [ ! -d "$target" ] || ls -A "$target")
  [ ! -f "$target" ] || before+=$(md5sum <"$target")
  status=0
  "$script" pd@name@/vendor.manifest -o "$target" --build-dir b@PROJECT_NAME@ --hzl "$hzl" --stub "$stub" "$@" \
    >"$work/refused.log" 2>&1 || status=$?
  local after
  after=$(ls -l --time-style=+%s.%N -d "$target" 2>/dev/null; [ ! -d "$target" ] || ls -A "$target")
  [ ! -f "$target" ] || after+=$(md5sum <"$target")
  [ "$status" -eq 2 ] && grep -qF -- "$reason" "$work/refused.log" ||
    fail "-o $what: exit code $status, not 2 with \"$reason\": $(cat "$work/refused.log")"
  [ "$before" = "$after" ] || fail "-o $what: $target was changed"
}
refused "a folder" a-folder "is a folder" -f
refused "a source" pd@name@/readme.txt "source $payload/readme.txt" -f
refused "the setup program's source" pd@name@/setup.exe "source $payload/setup.exe" -f
refused "the stub" "$stub" "is the stub" -f
refused "a missing folder" no-such-folder/Vendor.exe "does not exist" -f
[ ! -e no-such-folder ] || fail "-o a missing folder: the folder was made"
refused "an existing file without -f" Vendor.exe "the output Vendor.exe already exists; use -f to replace it"

# Without mingw-w64 (a PATH with all the script runs but the cross compiler):
# refused with the hint, before anything is built.
mkdir -p "$work/no-mingw"
for tool in bash dirname realpath mktemp rm cmp sed grep tail cut mkdir nproc cat cmake g++; do
  ln -sf "$(command -v "$tool")" "$work/no-mingw/$tool"
done
for given in "--hzl $hzl" ""; do
  status=0
  # shellcheck disable=SC2086 # the options as words
  PATH=$work/no-mingw "$script" pd@name@/vendor.manifest -o No-mingw.exe --build-dir no-mingw-build $given \
    >"$work/no-mingw.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] && grep -qF "needs mingw-w64 (i686-w64-mingw32-g++), which is not installed: run " "$work/no-mingw.log" &&
    grep -qF "scripts/setup.sh --release first" "$work/no-mingw.log" ||
    fail "without mingw-w64 (${given:-no --hzl}): exit code $status, said: $(cat "$work/no-mingw.log")"
  [ ! -e no-mingw-build ] && [ ! -e No-mingw.exe ] || fail "without mingw-w64 (${given:-no --hzl}): something was built"
done

end_checks "careless input of make-preinstaller.sh as expected"
