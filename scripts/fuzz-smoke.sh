#!/usr/bin/env bash
# A short, bounded libFuzzer run of every fuzz target built under ROOT/fuzz/bin, all
# at once, each from its seed corpus; what they find new is thrown away. Findings
# go to fuzz/artifacts/. FUZZ_SECONDS (default 10) sets the time;
# scripts/fuzz-campaign.sh is the long run that keeps its new inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-common.sh
root=$(realpath -m "${1:-build}")
seconds=${FUZZ_SECONDS:-10}
work=$(fuzz_scratch_folder)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work  # scratch files of the targets, and whatever a crash leaves of them
mkdir -p fuzz/artifacts

read -r -a names <<<"$(fuzz_target_names "$root" | tr '\n' ' ')"
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no targets in $root/fuzz/bin" >&2; exit 1; }
echo "fuzz: ${names[*]} for ${seconds}s"
declare -A runs
for name in "${names[@]}"; do
  mkdir -p "$work/$name"
  # shellcheck disable=SC2046  # the flags are separate words
  "$root/fuzz/bin/fuzz_$name" -max_total_time="$seconds" $(fuzz_run_flags "$name") \
    -artifact_prefix=fuzz/artifacts/"$name"- "$work/$name" fuzz/corpus/"$name" 2>"$work/$name.log" &
  runs[$name]=$!
done
failed=0
for name in "${names[@]}"; do
  if wait "${runs[$name]}"; then
    echo "fuzz: $name: $(grep -E '^#[0-9]+.*DONE' "$work/$name.log" | tail -n 1)"
  else
    echo "fuzz: $name failed; the end of its log:"; tail -n 40 "$work/$name.log"; failed=1
  fi
done
exit $failed
