#!/usr/bin/env bash
# A short, bounded libFuzzer run of every fuzz target built under ROOT/fuzz/bin,
# starting from its seed corpus. Longer runs by hand: FUZZ_SECONDS=600.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
seconds=${FUZZ_SECONDS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "$root"/fuzz/bin/fuzz_*; do
  name=$(basename "$target"); name=${name#fuzz_}
  mkdir -p "$work/$name" fuzz/artifacts
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=fuzz/artifacts/"$name"- "$work/$name" fuzz/corpus/"$name" 2>"$work/$name.log" \
    || { tail -n 40 "$work/$name.log"; exit 1; }
  grep -E '^Done|#[0-9]+.*DONE' "$work/$name.log" | tail -n 1
done
