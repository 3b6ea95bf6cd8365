#!/usr/bin/env bash
# The whole run of preinstall.exe under Wine, from start to exit, beside the time
# to copy the same bytes under Wine and the expansion of Setup.ex_ on its own; the
# time from the run's start to the start of Setup.exe beside the copy-and-launch
# floor (the same bytes copied by one small program of the pre-installer's kind,
# which then has the shell start the copied Setup.exe, timed the same way); and
# the stub's size (the program minus its embedded payload). Medians of RUNS runs
# (default 7), the run and the floor taking turns; the staging folder is removed
# before each run. Figures, not a test.
# Targets: the stub at most 98 KB (96 KB, and 2 KB for the payload table's place);
# the run within 1.5 times copy plus expansion; Setup.exe started within 1.10
# times the floor.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
runs=${RUNS:-7}
program=$root/bin/win32/preinstall.exe
hzl=$root/bin/hzl
copy_and_launch=$root/bin/win32/bench/copy_and_launch.exe
process_started=$root/bin/win32/bench/process_started.exe
for f in "$program" "$hzl" "$copy_and_launch" "$process_started"; do
  [ -f "$f" ] || { echo "bench-run: $f is missing; build with scripts/build.sh $root" >&2; exit 1; }
done
. scripts/wine-session.sh
bench=$root/bench-run
wine_session_start "$bench"

seconds_since() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.6f\n", e - s }'; }
seconds_of() {  # runs the command and prints its wall time in seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  seconds_since "$start" "$EPOCHREALTIME"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }

# The seconds from START (a shell's $EPOCHREALTIME) to the creation of the running
# Setup.exe, as the wineserver noted it when the shell started it; then its box is
# answered, outside the timing, so that one setup process ends before the next
# start. Fails, saying so, when no Setup.exe runs.
setup_started_since() {
  local created
  created=$(wine "$process_started" Setup.exe 2>/dev/null | tr -d '\r') || created=
  answer_box "Quorvel Setup" 60 || echo "bench-run: Setup.exe showed no box" >&2
  [ -n "$created" ] || { echo "bench-run: no Setup.exe was started" >&2; return 1; }
  seconds_since "$1" "$created"
}

# The whole run and the time to Setup.exe's start, taking turns with the floor:
# the bytes the run wrote (the sixteen files and Setup.exe) copied by one process,
# which then has the shell start the copied Setup.exe.
floor_dir=$bench/floor
run_times=()
setup_times=()
floor_times=()
for _ in $(seq "$runs"); do
  rm -rf "$STAGING_DIR"
  start=$EPOCHREALTIME
  wine "$program" >/dev/null 2>&1
  run_times+=("$(seconds_since "$start" "$EPOCHREALTIME")")
  started=$(setup_started_since "$start")
  setup_times+=("$started")
  rm -rf "$floor_dir"; mkdir -p "$floor_dir"
  start=$EPOCHREALTIME
  wine "$copy_and_launch" "$(windows_path "$STAGING_DIR")" "$(windows_path "$floor_dir")" Setup.exe >/dev/null 2>&1 ||
    { echo "bench-run: copy_and_launch failed (exit code $?)" >&2; exit 1; }
  started=$(setup_started_since "$start")
  floor_times+=("$started")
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
  copy_times+=("$(seconds_of wine cmd /c copy /y "$(windows_path "$STAGING_DIR")\\*" "$(windows_path "$copy_dir")\\")")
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
setup=$(printf '%s\n' "${setup_times[@]}" | median)
floor=$(printf '%s\n' "${floor_times[@]}" | median)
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
printf 'Setup.exe started after %8.1f ms  (from the start of the run, median)\n' "$(awk -v t="$setup" 'BEGIN { print t * 1000 }')"
printf 'copy-and-launch floor   %8.1f ms  (copy_and_launch, median)\n' "$(awk -v t="$floor" 'BEGIN { print t * 1000 }')"
printf 'start / floor           %8.2f     (target at most 1.10)\n' "$(awk -v s="$setup" -v f="$floor" 'BEGIN { print s / f }')"
echo "figure: Setup.exe started by preinstall.exe under Wine | $(awk -v t="$setup" 'BEGIN { printf "%.1f", t * 1000 }') ms |" \
  "copy-and-launch floor $(awk -v t="$floor" 'BEGIN { printf "%.1f", t * 1000 }') ms |" \
  "$(awk -v s="$setup" -v f="$floor" 'BEGIN { printf "%.2fx its time", s / f }')"
