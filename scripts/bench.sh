#!/usr/bin/env bash
# Runs every benchmark program built under ROOT/bin (default root: build), then
# every scripts/bench-*.sh, and prints their output. Builds nothing: run
# scripts/build.sh first. The scripts run from the repository root without
# arguments, with BENCH_ROOT set to ROOT. A failing benchmark is reported and
# the others still run; the exit status is then 1.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
export BENCH_ROOT=$root
ran=0
failed=()
run() {
  echo "== $1"
  "${@:2}" || failed+=("$1")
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
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
