#!/usr/bin/env bash
# make-preinstaller.sh MANIFEST -o OUT.exe [-f] [--payload-dir DIR] [--build-dir DIR] [--hzl FILE]
#     [--stub FILE] [-l LEVEL] [-j JOBS] [--version X.Y.Z.W] [--icon FILE.ico]
#     [--cert CERT.pem --key KEY.pem | --pkcs12 FILE.p12 | --pkcs11-module LIB --key URI
#      --cert CERT.pem | --sign-command 'CMD ARGS {}'] [--password-file FILE] [--timestamp-url URL]
# Makes a pre-installer around the payload MANIFEST describes (format: README.md,
# "Shipping your own payload") with hzl build, from a checkout: for someone who
# changes the program's code (a vendor needs only hzl build and the shipped
# stub, which serves every product). The stub is --stub FILE, else the one
# shipped beside hzl, else this checkout's, built from source. hzl is --hzl
# FILE, else built for this machine. What is built
# goes into the build folder (default: build/preinstaller in the project), which
# also keeps the packed containers for the next run. The signing options are
# checked with the manifest, before anything but hzl is built, and go to hzl
# build as they are. Paths are the caller's: relative ones are taken from the
# folder the script is started in. Building hzl or a stub needs what
# scripts/setup.sh --release installs.
# Exit codes: 0 done; 1 a build or the signing failed; 2 the command line, the
# manifest or an input is refused, before anything is built or written. An
# existing OUT.exe is replaced only with -f, and only by a complete program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"

usage() { sed -n '2,5s/^# \{0,1\}//p' "$0"; }
refuse() {
  echo "make-preinstaller: $*" >&2
  exit 2
}

manifest="" out="" force=no payload_dir="" build_dir="$root/build/preinstaller" hzl="" stub=""
build_options=()  # for hzl build, as given
sign_options=()   # for hzl build, as given
[ $# -gt 0 ] || { usage >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    -f) force=yes; shift ;;
    -o|--payload-dir|--build-dir|--hzl|--stub|-l|-j|--version|--icon|--cert|--key|--pkcs12|--pkcs11-module|\
    --sign-command|--password-file|--timestamp-url)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      case $1 in
        -o) out=$2 ;;
        --payload-dir) payload_dir=$2 ;;
        --build-dir) build_dir=$2 ;;
        --hzl) hzl=$2 ;;
        --stub) stub=$2 ;;
        -l|-j|--version|--icon) build_options+=("$1" "$2") ;;
        *) sign_options+=("$1" "$2") ;;
      esac
      shift 2 ;;
    -*) refuse "unknown option $1" ;;
    *) [ -z "$manifest" ] || refuse "one manifest only, not also $1"; manifest=$1; shift ;;
  esac
done
[ -n "$manifest" ] || refuse "no manifest given"
[ -n "$out" ] || refuse "no output given (-o OUT.exe)"
[ -f "$manifest" ] || refuse "the manifest $manifest does not exist"
[ ! -d "$out" ] || refuse "the output $out is a folder; name the program to write"
[ -d "$(dirname -- "$out")" ] || refuse "the folder of $out does not exist"
[ ! -e "$out" ] || [ "$force" = yes ] || refuse "the output $out already exists; use -f to replace it"
[ -z "$payload_dir" ] || [ -d "$payload_dir" ] || refuse "the payload folder $payload_dir does not exist"
[ -z "$hzl" ] || [ -x "$hzl" ] || refuse "hzl $hzl is not a program"
[ -z "$stub" ] || [ -f "$stub" ] || refuse "the stub $stub does not exist"

absolute() { [ -z "$1" ] || trees_absolute "$1"; }
manifest_path=$(absolute "$manifest") build_dir=$(absolute "$build_dir")
payload_path=$(absolute "$payload_dir") hzl=$(absolute "$hzl") stub=$(absolute "$stub")
sample_manifest=$root/resources/sample.manifest

# What building needs, checked before anything is built: the names of the
# commands and the packages scripts/setup.sh --release installs for them.
require_tools() {  # WHAT COMMAND...
  local what=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      refuse "$what needs $tool, which is not installed: run $root/scripts/setup.sh --release first"
  done
}
require_mingw() {  # WHAT SETUP-OPTION...
  local what=$1
  shift
  command -v i686-w64-mingw32-g++-win32 >/dev/null || command -v i686-w64-mingw32-g++ >/dev/null ||
    refuse "$what needs mingw-w64 (i686-w64-mingw32-g++), which is not installed: run $(printf '%s ' "$root/scripts/setup.sh" "$@")first"
}
[ -n "$hzl" ] || require_tools "building hzl for this machine" cmake g++
# A hzl built here has no stub beside it, and the sample's own sources are
# built (with the full set of scripts/setup.sh): either way the Windows tree is needed.
if [ "$manifest_path" = "$sample_manifest" ] && [ -z "$payload_path" ]; then
  require_mingw "building the sample payload"
elif [ -z "$stub" ] && [ -z "$hzl" ]; then
  require_mingw "building a stub for $manifest" --release
fi

# The trees are configured from the project's root (scripts/trees.sh).
in_root() { (cd "$root" && "$@"); }
log=""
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
start_build() {
  [ -z "$log" ] || return 0
  "$root/scripts/setup.sh" --release
  mkdir -p "$build_dir"
  log=$build_dir/make-preinstaller.log
  : >"$log"
  export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
}

# hzl for this machine, unless one is given.
if [ -z "$hzl" ]; then
  start_build
  step "configuring hzl for this machine" in_root configure_host "$build_dir/host" "$build_dir/bin"
  step "building hzl for this machine" cmake --build "$build_dir/host" --target hzl
  hzl=$build_dir/bin/hzl
fi

# The manifest and the signing setup, checked by hzl before anything else is
# built or written.
check=("$hzl" manifest "$manifest_path" ${sign_options[@]+"${sign_options[@]}"})
sources_built=no
if [ -n "$payload_path" ]; then
  check+=(--payload-dir "$payload_path")
elif [ "$manifest_path" = "$sample_manifest" ]; then
  sources_built=yes  # the sample payload is built from source, below
else
  check+=(--payload-dir "$(dirname "$manifest_path")")
fi
"${check[@]}" || exit 2

win32_configured=no
win32_tree() {
  [ "$win32_configured" = no ] || return 0
  win32_configured=yes
  start_build
  step "configuring the Windows programs for $manifest" in_root configure_win32 "$build_dir/win32" "$build_dir/bin/win32" \
    "$hzl" -DPREINSTALL_MANIFEST="$manifest_path" -DPREINSTALL_PAYLOAD_DIR="$payload_path" \
    -DPREINSTALL_TEST_PROGRAMS=OFF -DPREINSTALL_STUB_BESIDE_HZL=OFF
}
# The stub: the one given, the one hzl build takes (beside hzl, or installed),
# or this checkout's, built from source.
if [ -z "$stub" ]; then
  if shipped_fault=$("$hzl" manifest "$manifest_path" --check-stub 2>&1); then
    echo "make-preinstaller: the stub shipped beside $hzl"
  else
    require_mingw "building the stub from source" --release
    win32_tree
    echo "why no shipped stub serves: $shipped_fault" >>"$log"
    step "building the stub from source" cmake --build "$build_dir/win32" --target preinstaller_stub
    stub=$build_dir/bin/win32/preinstall-stub.exe
    echo "make-preinstaller: the stub is $stub; with --stub it builds again without the Windows tree"
  fi
fi
if [ "$sources_built" = yes ]; then
  win32_tree
  step "building the sample payload" cmake --build "$build_dir/win32" --target sample_payload
  payload_path=$build_dir/win32/payload
fi
mkdir -p "$build_dir"
build=("$hzl" build "$manifest" -o "$out" "${build_options[@]}" --cache "$build_dir/cache")
[ "$force" = no ] || build+=(-f)
[ -z "$stub" ] || build+=(--stub "$stub")
[ -z "$payload_path" ] || build+=(--payload-dir "$payload_path")
"${build[@]}" "${sign_options[@]}"

