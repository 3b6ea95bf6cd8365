#!/usr/bin/env bash
# The whole run of preinstall.exe under Wine, from start to exit, beside the time
# to copy the same bytes under Wine and the expansion of Setup.ex_ on its own, and
# the stub's size (the program minus its embedded payload). Medians of RUNS runs
# (default 7); the staging folder is removed before each run. Figures, not a test.
# Targets: the stub at most 98 KB (96 KB, and 2 KB for the payload table's place);
# the run within 1.5 times copy plus expansion.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
runs=${RUNS:-7}
program=$root/bin/win32/preinstall.exe
hzl=$root/bin/hzl
for f in "$program" "$hzl"; do
  [ -f "$f" ] || { echo "bench-run: $f is missing; build with scripts/build.sh $root" >&2; exit 1; }
done
. scripts/wine-session.sh
bench=$root/bench-run
wine_session_start "$bench"

seconds_of() {  # runs the command and prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The whole run. Setup.exe's box is answered outside the timing, so that one
# setup process ends before the next run starts.
run_times=()
for _ in $(seq "$runs"); do
  rm -rf "$STAGING_DIR"
  run_times+=("$(seconds_of wine "$program")")
  answer_box "Quorvel Setup" 60 || echo "bench-run: Setup.exe showed no box" >&2
done

# The bytes the run writes (the sixteen files and Setup.exe) copied under Wine, with
# one process start like the run's, and the expansion of the staged Setup.ex_ by
# the host hzl (the decoder's own time).
payload=("$STAGING_DIR"/*)
copy_dir=$bench/copy
copy_times=()
expand_times=()
for _ in $(seq "$runs"); do
  rm -rf "$copy_dir"; mkdir -p "$copy_dir"
  copy_times+=("$(seconds_of wine cmd /c copy /y "Z:$(echo "$STAGING_DIR" | tr / '\\')\\*" \
    "Z:$(echo "$copy_dir" | tr / '\\')\\")")
  expand_times+=("$(seconds_of "$hzl" unpack -f -o "$bench/Setup.exe" "$STAGING_DIR/Setup.ex_")")
done

staged_bytes=0
for f in "${payload[@]}"; do
  [ "$(basename "$f")" = Setup.exe ] && continue
  staged_bytes=$((staged_bytes + $(stat -c %s "$f")))
done
program_bytes=$(stat -c %s "$program")
stub_bytes=$((program_bytes - staged_bytes))

run=$(printf '%s\n' "${run_times[@]}" | median)
copy=$(printf '%s\n' "${copy_times[@]}" | median)
expand=$(printf '%s\n' "${expand_times[@]}" | median)
printf 'preinstall.exe          %8d bytes\n' "$program_bytes"
printf 'embedded payload        %8d bytes (16 files)\n' "$staged_bytes"
printf 'stub                    %8d bytes = %.1f KB (target at most 98 KB)\n' "$stub_bytes" \
  "$(awk -v b="$stub_bytes" 'BEGIN { print b / 1024 }')"
printf 'whole run under Wine    %8.3f s   (median of %d)\n' "$run" "$runs"
printf 'copy of the bytes       %8.3f s   (wine cmd /c copy, median)\n' "$copy"
printf 'expansion of Setup.ex_  %8.3f s   (host hzl unpack, median)\n' "$expand"
printf 'run / (copy + expand)   %8.2f     (target at most 1.5)\n' \
  "$(awk -v r="$run" -v c="$copy" -v x="$expand" 'BEGIN { print r / (c + x) }')"
echo "figure: preinstall.exe run under Wine | $(printf '%.3f' "$run") s | copy + expansion $(awk -v c="$copy" -v x="$expand" 'BEGIN { printf "%.3f", c + x }') s |" \
  "$(awk -v r="$run" -v c="$copy" -v x="$expand" 'BEGIN { printf "%.2fx its time", r / (c + x) }')"
