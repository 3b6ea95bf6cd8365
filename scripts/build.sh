#!/usr/bin/env bash
# Builds both trees under one root (default: build):
#   ROOT/host   Linux: libraries, hzl, tests, benchmarks   -> ROOT/bin
#   ROOT/win32  Windows i686: preinstall-stub.exe, preinstall.exe (hzl build),
#               hzl.exe, Setup.exe -> ROOT/bin/win32 (the stub also -> ROOT/bin);
#               the packages of hzl -> ROOT/win32/packages
#   ROOT/fuzz   clang with libFuzzer and sanitizers         -> ROOT/fuzz/bin
# The Windows tree reads its manifest and builds the pre-installer with the host
# hzl, so the host tree comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
root=$(realpath -m "${1:-build}")
jobs=$(nproc)

configure_host "$root/host" "$root/bin"
cmake --build "$root/host" -j "$jobs"

configure_win32 "$root/win32" "$root/bin/win32" "$root/bin/hzl"
cmake --build "$root/win32" -j "$jobs"

if [ "${PREINSTALL_SKIP_FUZZ:-}" != 1 ]; then
  configure_fuzz "$root/fuzz" "$root/fuzz/bin"
  cmake --build "$root/fuzz" -j "$jobs"
fi
