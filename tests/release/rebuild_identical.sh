#!/usr/bin/env bash
# rebuild_identical.sh WORK_DIR REFERENCE_BIN_DIR HZL EPOCH
# Builds the Windows programs a second time, in a build folder of another name and
# later than the reference build, and expects the same bytes: preinstall.exe (which
# carries the payload and its containers), its stub, Setup.exe and hzl.exe. Also expects that
# no folder of either build, nor of the sources, is named inside them. Only the
# targets it compares are built, and the host hzl of the reference build packs;
# CMAKE_BUILD_PARALLEL_LEVEL sets the jobs (default: at most 4).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/trees.sh
work=$1 reference=$2 hzl=$3 epoch=$4
programs=(preinstall.exe preinstall-stub.exe Setup.exe hzl.exe)

for program in "${programs[@]}"; do
  if [ ! -f "$reference/$program" ]; then
    echo "SKIPPED: the Windows build is missing ($reference/$program)"
    exit 77
  fi
done

jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
tree=$work/second-win32-tree
bin=$work/second-bin
rm -rf "$tree" "$bin"
# The reference's stub beside its hzl stays as it is.
SOURCE_DATE_EPOCH=$epoch configure_win32 "$tree" "$bin" "$hzl" -DPREINSTALL_TEST_PROGRAMS=OFF \
  -DPREINSTALL_STUB_BESIDE_HZL=OFF
cmake --build "$tree" --target preinstaller preinstaller_stub hzl >"$work/second-build.log" 2>&1 \
  || { tail -n 40 "$work/second-build.log"; exit 1; }

failed=0
for program in "${programs[@]}"; do
  if ! cmp "$reference/$program" "$bin/$program"; then
    echo "FAILED: $program differs between $reference and $bin"
    failed=1
  fi
  for folder in "$PWD" "$(realpath "$reference/../..")" "$tree"; do
    if grep -qaF "$folder" "$bin/$program"; then
      echo "FAILED: $program names the build machine's folder $folder"
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "identical: ${programs[*]}"
exit "$failed"
