#!/usr/bin/env bash
# Whole-process decoding beside gzip, xz and zstd: `hzl unpack` and `hzl test` of
# a level 9 container against `gzip -d`, `xz -d` and `zstd -d` (when installed) of
# the same file, each run as a process from start to exit and writing its output
# file (hzl test writes none). Medians of RUNS runs (default 15), all measured in
# this run, on the PE32 files that the pre-installer's payload is made of (a
# 32-bit Windows DLL of about 4 MB by default). Figures, not a test.
# Target: hzl unpack at least 0.65 times as fast as gzip -d.
#
# Usage: scripts/bench-unpack.sh [FILE...]   (BENCH_ROOT selects the build, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${BENCH_ROOT:-build}")
hzl=$root/bin/hzl
runs=${RUNS:-15}
[ -x "$hzl" ] || { echo "bench-unpack: $hzl is missing; build first" >&2; exit 1; }
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  for f in /usr/lib/i386-linux-gnu/wine/i386-windows/d2d1.dll /usr/lib/wine/i386-windows/d2d1.dll; do
    [ -f "$f" ] && { files=("$f"); break; }
  done
fi
[ ${#files[@]} -gt 0 ] || { echo "bench-unpack: no PE32 file found; name one" >&2; exit 1; }

have_zstd=0
command -v zstd >/dev/null && have_zstd=1

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds_of() {  # runs the command and prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%-16s %9s | %8s %8s %8s %8s %8s | %8s %8s\n" file bytes "unpack" "test" "gzip -d" "xz -d" "zstd -d" "unp/gz" "test/gz"
for file in "${files[@]}"; do
  name=$(basename "$file")
  cp "$file" "$work/$name"
  "$hzl" pack -l 9 -f -o "$work/$name.hz_" "$work/$name"
  gzip -9 -n -c "$work/$name" >"$work/$name.gz"
  xz -6 -c "$work/$name" >"$work/$name.xz"
  [ "$have_zstd" -eq 0 ] || zstd -q -19 -c "$work/$name" >"$work/$name.zst"
  # The four commands take turns, so that a change in the machine's load meets
  # them all alike.
  unpack_times=() test_times=() gunzip_times=() unxz_times=() unzstd_times=()
  for _ in $(seq "$runs"); do
    unpack_times+=("$(seconds_of "$hzl" unpack -f -o "$work/out" "$work/$name.hz_")")
    test_times+=("$(seconds_of "$hzl" test "$work/$name.hz_")")
    # Each decoder writes its output file itself, as hzl unpack does.
    gunzip_times+=("$(seconds_of gzip -d -f -k "$work/$name.gz")")
    unxz_times+=("$(seconds_of xz -d -f -k "$work/$name.xz")")
    [ "$have_zstd" -eq 0 ] || unzstd_times+=("$(seconds_of zstd -q -d -f "$work/$name.zst" -o "$work/$name.unzst")")
  done
  [ "$have_zstd" -eq 0 ] || cmp -s "$work/$name.unzst" "$file" ||
    { echo "bench-unpack: $name: zstd round trip differs" >&2; exit 1; }
  cmp -s "$work/out" "$file" || { echo "bench-unpack: $name: round trip differs" >&2; exit 1; }
  cmp -s "$work/$name" "$file" || { echo "bench-unpack: $name: gzip or xz round trip differs" >&2; exit 1; }
  unpack=$(printf '%s\n' "${unpack_times[@]}" | median)
  tested=$(printf '%s\n' "${test_times[@]}" | median)
  gunzip=$(printf '%s\n' "${gunzip_times[@]}" | median)
  unxz=$(printf '%s\n' "${unxz_times[@]}" | median)
  unzstd=0
  [ "$have_zstd" -eq 0 ] || unzstd=$(printf '%s\n' "${unzstd_times[@]}" | median)
  size=$(stat -c %s "$file")
  rate() { awk -v b="$size" -v s="$1" 'BEGIN { if (s > 0) printf "%.1fM", b / s / 1e6; else printf "-" }'; }
  printf "%-16.16s %9d | %8s %8s %8s %8s %8s | %8.2f %8.2f\n" "$name" "$size" \
    "$(rate "$unpack")" "$(rate "$tested")" "$(rate "$gunzip")" "$(rate "$unxz")" "$(rate "$unzstd")" \
    "$(awk -v a="$unpack" -v g="$gunzip" 'BEGIN { print g / a }')" \
    "$(awk -v a="$tested" -v g="$gunzip" 'BEGIN { print g / a }')"
  # The summary lines of scripts/bench.sh: hzl unpack's throughput beside each peer's.
  for peer in "gzip -d:$gunzip" "xz -d:$unxz" "zstd -d:$unzstd"; do
    seconds=${peer#*:}
    [ "$seconds" = 0 ] && continue
    echo "figure: hzl unpack, $name | $(rate "$unpack")B/s | ${peer%%:*} $(rate "$seconds")B/s |" \
      "$(awk -v a="$unpack" -v p="$seconds" 'BEGIN { printf "%.2fx as fast", p / a }')"
  done
done
echo "MB/s of output, medians of $runs process runs each; unp/gz: hzl unpack against gzip -d (target: at least 0.65)"
