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
log=$(mktemp "${TMPDIR:-/tmp}/bench.XXXXXX")
trap 'rm -f "$log"' EXIT
load_at_start=$(load)
ran=0
failed=()
run() {
  echo "== $1 (load $(load))"
  "${@:2}" | tee -a "$log" || failed+=("$1")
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
if grep -q '^figure:' "$log"; then
  echo "== figures beside their peers (load at the start $load_at_start, at the end $(load))"
  sed -n 's/^figure: *//p' "$log" |
    awk -F' *[|] *' '{ printf "%-50s %-18s %-30s %s\n", $1, $2, $3, $4 }'
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
