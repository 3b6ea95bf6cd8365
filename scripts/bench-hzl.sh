#!/usr/bin/env bash
# Whole-process figures of hzl: wall time, throughput and peak memory ("Maximum
# resident set size" from /usr/bin/time -v) of pack, unpack and test on a small
# and a large generated input of mixed data, then of list, test and extract on
# a small and a large pre-installer made of those containers and a plain row
# (built by test_preinstaller beside HZL; the large one LARGE_MB in all).
# Memory must stay the same for both sizes: no command may hold its input or
# its output in memory; for the pre-installer commands the target is at most
# 16 MiB (16384 KiB), printed beside the figures.
#
# Usage: scripts/bench-hzl.sh [HZL [LARGE_MB [LEVELS]]]
#   HZL       the tool (default build/bin/hzl)
#   LARGE_MB  size of the large input in MiB (default 300)
#   LEVELS    pack levels to measure, e.g. "1 6 9" (default: the tool's default level)
# The inputs are generated into a temporary folder, which is removed at the end.
# No pipefail: the generators cut their streams short with head on purpose.
set -eu
cd "$(dirname "$0")/.."
hzl=$(realpath "${1:-build/bin/hzl}")
large_mb=${2:-300}
levels=${3:-default}
small_mb=4

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-hzl.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Pieces of each kind in turn, 768 KiB a round: numbered text lines, program
# code, noise and a run of zeros, so that both sizes have the same mix. The noise
# is fresh in every round and the text and code move on, so nothing repeats exactly.
generate() {
  local out=$1 mib=$2 i=0
  : >"$out"
  while [ "$(stat -c %s "$out")" -lt $((mib << 20)) ]; do
    seq $((i * 20000)) $((i * 20000 + 15000)) | sed 's/$/ setup file installed/' | head -c $((256 << 10)) >>"$out"
    tail -c +$(((i % 32) * (256 << 10) + 1)) "$work/code" | head -c $((256 << 10)) >>"$out"
    head -c $((128 << 10)) /dev/urandom >>"$out"
    head -c $((128 << 10)) /dev/zero >>"$out"
    i=$((i + 1))
  done
  truncate -s $((mib << 20)) "$out"
}

# Program code: the largest programs in /usr/bin, 8 MiB of them.
ls -S /usr/bin/* | head -n 40 | xargs cat 2>/dev/null | head -c $((8 << 20)) >"$work/code"
generate "$work/small.dat" "$small_mb"
generate "$work/large.dat" "$large_mb"

# Runs one command under /usr/bin/time -v and prints a table row.
measure() {
  local label=$1 size_mib=$2
  shift 2
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  awk -v label="$label" -v mib="$size_mib" '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%-28s %8d %9.2f %9.1f %12d\n", label, mib, s, (s > 0 ? mib / s : 0), rss }' "$work/time.txt"
}

printf "%-28s %8s %9s %9s %12s\n" "command" "MiB" "seconds" "MiB/s" "max RSS KiB"
for size in small large; do
  mib=$small_mb; [ $size = large ] && mib=$large_mb
  for level in $levels; do
    level_args=(); [ "$level" != default ] && level_args=(-l "$level")
    measure "pack${level_args[*]:+ ${level_args[*]}} $size" "$mib" \
      "$hzl" pack "${level_args[@]}" -f -o "$work/$size.hz_" "$work/$size.dat"
  done
  measure "unpack $size" "$mib" "$hzl" unpack -f -o "$work/$size.out" "$work/$size.hz_"
  measure "test $size" "$mib" "$hzl" test "$work/$size.hz_"
  cmp -s "$work/$size.dat" "$work/$size.out" || { echo "bench-hzl: $size: round trip differs" >&2; exit 1; }
  rm -f "$work/$size.out"
done
echo
for size in small large; do "$hzl" info "$work/$size.hz_"; done

# A pre-installer of MIB MiB: Setup.ex_ (the small container), Data.ex_ (this
# size's container) and Data.dat, plain, filling up to the size.
make_preinstaller() {
  local size=$1 mib=$2 rows=$work/rows-$1 fill
  mkdir -p "$rows"
  ln -f "$work/small.hz_" "$rows/Setup.ex_"
  ln -f "$work/$size.hz_" "$rows/Data.ex_"
  fill=$(((mib << 20) - $(stat -c %s "$rows/Setup.ex_") - $(stat -c %s "$rows/Data.ex_")))
  [ "$fill" -gt 0 ] || fill=4096
  head -c "$fill" "$work/$size.dat" >"$rows/Data.dat"
  "$builder" "$work/$size.exe" Setup="$rows/Setup.ex_:packed" Data="$rows/Data.ex_:packed" Data2="$rows/Data.dat:plain"
}

builder=$(dirname "$hzl")/test_preinstaller
echo
printf "%-28s %8s %9s %9s %12s\n" "pre-installer (target)" "MiB" "seconds" "MiB/s" "max RSS KiB"
printf "%-28s %8s %9s %9s %12s\n" "at most" "" "" "" 16384
for size in small large; do
  mib=$((small_mb * 2)); [ $size = large ] && mib=$large_mb
  make_preinstaller $size $mib
  file_mib=$(( $(stat -c %s "$work/$size.exe") >> 20 ))
  measure "list $size" "$file_mib" "$hzl" list "$work/$size.exe"
  measure "test $size" "$file_mib" "$hzl" test "$work/$size.exe"
  measure "extract $size" "$file_mib" "$hzl" extract -f -o "$work/$size.extracted" "$work/$size.exe"
  cmp -s "$work/$size.extracted/Data.dat" "$work/rows-$size/Data.dat" ||
    { echo "bench-hzl: $size: extracted Data.dat differs" >&2; exit 1; }
  cmp -s "$work/$size.extracted/Setup.exe" "$work/small.dat" ||
    { echo "bench-hzl: $size: extracted Setup.exe differs" >&2; exit 1; }
  rm -rf "$work/$size.extracted" "$work/$size.exe" "$work/rows-$size"
done
