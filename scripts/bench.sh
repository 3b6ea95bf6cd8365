#!/usr/bin/env bash
# Runs every benchmark program built under ROOT/bin (default root: build), then
# every scripts/bench-*.sh, and prints their output. Builds nothing: run
# scripts/build.sh first. The scripts run from the repository root without
# arguments, with BENCH_ROOT set to ROOT. A failing benchmark is reported and
# the others still run; the exit status is then 1.
#
# Lines a benchmark prints as "figure: WHAT | OURS | PEER | RATIO" are gathered at
# the end into one table, each figure beside its peer, with the machine's load
# at the start and at the end of the run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
export BENCH_ROOT=$root
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, load $(load) (1, 5, 15 minutes)"
load_at_start=$(load)
ran=0
failed=()
figures=()
# Prints a benchmark's output as it comes and keeps its figure lines.
run() {
  echo "== $1 (load $(load))"
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line"
    [[ $line == figure:* ]] && figures+=("${line#figure: }")
  done < <("${@:2}")
  wait $! || failed+=("$1")
  ran=$((ran + 1))
}
for program in "$root"/bin/*_bench; do
  [ -x "$program" ] && run "$(basename "$program")" "$program"
done
for script in scripts/bench-*.sh; do
  [ -f "$script" ] && run "$(basename "$script")" bash "$script"
done
if [ "$ran" -eq 0 ]; then
  echo "bench: nothing to run under $root/bin; build first" >&2
  exit 1
fi
if [ ${#figures[@]} -gt 0 ]; then
  echo "== figures beside their peers (load at the start $load_at_start, at the end $(load))"
  printf '%s\n' "${figures[@]}" | awk -F' *[|] *' '{ printf "%-50s %-18s %-30s %s\n", $1, $2, $3, $4 }'
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
