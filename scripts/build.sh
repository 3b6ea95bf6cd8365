#!/usr/bin/env bash
# Builds both trees under one root (default: build):
#   ROOT/host   Linux: libraries, hzl, tests, benchmarks   -> ROOT/bin
#   ROOT/win32  Windows i686: preinstall.exe, hzl.exe, Setup.exe -> ROOT/bin/win32
#   ROOT/fuzz   clang with libFuzzer and sanitizers         -> ROOT/fuzz/bin
# The Windows tree packs its payload with the host hzl, so the host tree comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
jobs=$(nproc)
werror=OFF; [ "${CI:-}" = true ] && werror=ON

cmake -S . -B "$root/host" -DCMAKE_BUILD_TYPE=Release -DPREINSTALL_WERROR=$werror \
  -DPREINSTALL_BIN_DIR="$root/bin" >/dev/null
cmake --build "$root/host" -j "$jobs"

cmake -S . -B "$root/win32" -DCMAKE_BUILD_TYPE=MinSizeRel -DPREINSTALL_WERROR=$werror \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake" \
  -DPREINSTALL_BIN_DIR="$root/bin/win32" -DHZL_EXECUTABLE="$root/bin/hzl" >/dev/null
cmake --build "$root/win32" -j "$jobs"

if [ "${PREINSTALL_SKIP_FUZZ:-}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$root/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPREINSTALL_WERROR=$werror -DPREINSTALL_FUZZ=ON -DPREINSTALL_BIN_DIR="$root/fuzz/bin" >/dev/null
  cmake --build "$root/fuzz" -j "$jobs"
fi
