#!/usr/bin/env bash
# Runs every benchmark built under ROOT/bin (default root: build), then every
# scripts/bench-*.sh, and prints their output. Builds nothing: run
# scripts/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
ran=0
for program in "$root"/bin/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program"
  ran=$((ran + 1))
done
for script in scripts/bench-*.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$root"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "bench: nothing to run under $root/bin; build first" >&2; exit 1; }
