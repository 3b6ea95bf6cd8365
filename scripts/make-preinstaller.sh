#!/usr/bin/env bash
# make-preinstaller.sh MANIFEST -o OUT.exe [--payload-dir DIR] [--build-dir DIR]
#                      [--cert CERT.pem --key KEY.pem | --pkcs12 FILE.p12 --password-file FILE]
#                      [--timestamp-url URL]
# Builds a pre-installer around the payload MANIFEST describes (format: README.md,
# "Shipping your own payload") and writes it to OUT.exe, signed when a certificate
# is given. It builds the host hzl and the Windows tree configured with MANIFEST in
# the build folder (default: build/preinstaller), the same trees scripts/build.sh
# builds, and prints what the program carries.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: one per core).
# Exit codes: 0 done; 1 the build or the signing failed; 2 a faulty command line,
# manifest or signing file, refused before anything is built. OUT.exe is replaced
# only by a complete program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh

usage() {
  sed -n '2,4s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
refuse() {
  echo "make-preinstaller: $*" >&2
  exit 2
}

manifest="" out="" payload_dir="" build_dir="$PWD/build/preinstaller"
cert="" key="" pkcs12="" password_file="" timestamp_url=""
[ $# -gt 0 ] || usage
while [ $# -gt 0 ]; do
  case $1 in
    -o|--payload-dir|--build-dir|--cert|--key|--pkcs12|--password-file|--timestamp-url)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      case $1 in
        -o) out=$2 ;;
        --payload-dir) payload_dir=$2 ;;
        --build-dir) build_dir=$2 ;;
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --pkcs12) pkcs12=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp-url) timestamp_url=$2 ;;
      esac
      shift 2 ;;
    -h|--help) usage ;;
    -*) refuse "unknown option $1" ;;
    *) [ -z "$manifest" ] || refuse "one manifest only, not also $1"; manifest=$1; shift ;;
  esac
done
[ -n "$manifest" ] || refuse "no manifest given"
[ -n "$out" ] || refuse "no output given (-o OUT.exe)"

# Signing: a certificate with its key, or a PKCS#12 file with its password.
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || refuse "sign with --pkcs12 or with --cert and --key, not both"
  [ -n "$password_file" ] || refuse "--pkcs12 needs --password-file"
elif [ -n "$cert$key" ]; then
  [ -n "$cert" ] && [ -n "$key" ] || refuse "--cert and --key are given together"
elif [ -n "$password_file$timestamp_url" ]; then
  refuse "--password-file and --timestamp-url sign, and need --cert and --key or --pkcs12"
fi
for file in "$cert" "$key" "$pkcs12" "$password_file"; do
  [ -z "$file" ] || [ -r "$file" ] || refuse "the signing file $file cannot be read"
done
absolute() { [ -z "$1" ] || realpath -m -- "$1"; }
manifest=$(absolute "$manifest") out=$(absolute "$out") build_dir=$(absolute "$build_dir")
payload_dir=$(absolute "$payload_dir") cert=$(absolute "$cert") key=$(absolute "$key")
pkcs12=$(absolute "$pkcs12") password_file=$(absolute "$password_file")
[ -d "$(dirname "$out")" ] || refuse "the folder of $out does not exist"
signing=no; [ -n "$cert$pkcs12" ] && signing=yes

# The manifest, checked as the build checks it, before anything is built.
check_log=$(mktemp)
trap 'rm -f "$check_log"' EXIT
if ! cmake -DMANIFEST="$manifest" -DPAYLOAD_DIR="$payload_dir" -P resources/check_payload_manifest.cmake \
    2>"$check_log"; then
  # The faults come before CMake's own closing report; show that report only when
  # there are none (the check itself failed).
  faults=$(sed -n '/^CMake Error/q;p' "$check_log")
  if [ -n "$faults" ]; then echo "$faults" >&2; else cat "$check_log" >&2; fi
  exit 2
fi

scripts/setup.sh
mkdir -p "$build_dir"
log=$build_dir/make-preinstaller.log
: >"$log"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
step() {
  echo "make-preinstaller: $1"
  shift
  if ! "$@" >>"$log" 2>&1; then
    # The first error, which parallel jobs may have buried; else the log's end.
    local first
    first=$(grep -n -m 1 -E 'CMake Error|error:' "$log" | cut -d: -f1)
    if [ -n "$first" ]; then sed -n "${first},$((first + 12))p" "$log" >&2; else tail -n 30 "$log" >&2; fi
    echo "make-preinstaller: failed; the whole log is $log" >&2
    exit 1
  fi
}
step "configuring hzl for this machine" configure_host "$build_dir/host" "$build_dir/bin"
step "building hzl for this machine" cmake --build "$build_dir/host" --target hzl
# Every setting is given each time, so that nothing of an earlier run stays in the
# cache; a clean build, so that a change of signer reaches every file.
step "configuring the Windows programs for $manifest" configure_win32 "$build_dir/win32" "$build_dir/bin/win32" \
  "$build_dir/bin/hzl" -DPREINSTALL_MANIFEST="$manifest" -DPREINSTALL_PAYLOAD_DIR="$payload_dir" \
  -DPREINSTALL_TEST_PROGRAMS=OFF -DPREINSTALL_SIGN_CERT="$cert" -DPREINSTALL_SIGN_KEY="$key" \
  -DPREINSTALL_SIGN_PKCS12="$pkcs12" -DPREINSTALL_SIGN_PASSWORD_FILE="$password_file" \
  -DPREINSTALL_SIGN_TIMESTAMP_URL="$timestamp_url"
step "building the pre-installer (signed: $signing)" \
  cmake --build "$build_dir/win32" --clean-first --target preinstaller

program=$build_dir/bin/win32/preinstall.exe
# A signed image has a certificate table (data directory 4).
certificate_table=$(i686-w64-mingw32-objdump -p "$program" | awk '$1 == "Entry" && $2 == 4 { print $4 }')
is_signed=yes; [ "${certificate_table:-00000000}" = 00000000 ] && is_signed=no
if [ "$signing" = yes ] && [ "$is_signed" = no ]; then
  echo "make-preinstaller: $program carries no signature" >&2
  exit 1
fi

partial=$(mktemp "$(dirname "$out")/.$(basename "$out").XXXXXX")
trap 'rm -f "$check_log" "$partial"' EXIT
cp "$program" "$partial"
mv -f "$partial" "$out"

# The summary: one line per row, then the program without its payload (the stub),
# the whole file and its signature.
size() { stat -c %s "$1"; }
# A file name padded to 20 characters, counted as characters, not bytes.
padded() {
  local characters
  characters=$(printf '%s' "$1" | LC_ALL=C.UTF-8 wc -m)
  printf '%s%*s' "$1" $((characters < 20 ? 20 - characters : 0)) ''
}
total=$(size "$out")
embedded=0
echo
printf '%-10s %-20s %-6s %12s %12s %7s\n' RESOURCE FILE STORED SIZE CONTAINER RATIO
while IFS=$'\t' read -r resource file kind source file_embedded; do
  plain=$(size "$source") stored=$(size "$file_embedded")
  embedded=$((embedded + stored))
  if [ "$kind" = packed ]; then
    ratio=$(awk -v p="$stored" -v s="$plain" 'BEGIN { if (s == 0) print "-"; else printf "%.1f%%", 100 * p / s }')
    printf '%-10s %s %-6s %12d %12d %7s\n' "$resource" "$(padded "$file")" "$kind" "$plain" "$stored" "$ratio"
  else
    printf '%-10s %s %-6s %12d %12s %7s\n' "$resource" "$(padded "$file")" "$kind" "$plain" - -
  fi
done <"$build_dir/win32/payload-summary.tsv"
printf '%-39s %12d\n' "stub (the program without its payload)" $((total - embedded))
printf '%-39s %12d\n' "total $(basename "$out")" "$total"
if [ "$is_signed" = yes ]; then
  echo "signed: yes (Authenticode, SHA-256)${timestamp_url:+, time stamp from $timestamp_url}"
else
  echo "signed: no"
fi
echo "written: $out"
