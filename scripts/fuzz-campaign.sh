#!/usr/bin/env bash
# scripts/fuzz-campaign.sh [-j JOBS] SECONDS [ROOT]
#
# Fuzzes every target built under ROOT/fuzz/bin (default: build) at once for
# SECONDS, with JOBS processes in all (default: one per core) shared out over the
# targets, at least one each. Each target runs in libFuzzer's fork mode, which goes on past a
# finding. Afterwards each seed corpus fuzz/corpus/NAME is replaced by a minimal
# merge (-merge=1 into a fresh folder) of itself and the inputs found new; files
# that were there before keep their names.
#
# Everything else stays in ROOT/fuzz-campaign/STAMP/: the logs, the findings in
# artifacts/ (crash-, leak-, timeout- and oom- files, named after their
# target) and the summary printed at the end. The targets run from copies
# taken at the start, so a rebuild meanwhile changes nothing. The exit code is 1
# when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-common.sh

usage() { echo "usage: $0 [-j JOBS] SECONDS [ROOT]" >&2; exit 2; }
jobs=$(nproc)
while getopts j: option; do
  case $option in
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
{ [ $# -ge 1 ] && [ $# -le 2 ]; } || usage
seconds=$1
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage
root=$(realpath -m "${2:-build}")

read -r -a names <<<"$(fuzz_target_names "$root" | tr '\n' ' ')"
[ ${#names[@]} -gt 0 ] || { echo "fuzz-campaign: no targets in $root/fuzz/bin" >&2; exit 1; }

campaign=$root/fuzz-campaign/$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$campaign"/{bin,logs,artifacts,new,merged}
for name in "${names[@]}"; do cp "$root/fuzz/bin/fuzz_$name" "$campaign/bin/"; done
scratch=$(fuzz_scratch_folder)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch  # scratch files of the targets, and whatever a crash leaves of them

# JOBS shared out in turn, each target getting at least one.
declare -A share runs
for i in "${!names[@]}"; do
  share[${names[$i]}]=$(( jobs / ${#names[@]} + (i < jobs % ${#names[@]} ? 1 : 0) ))
  [ "${share[${names[$i]}]}" -gt 0 ] || share[${names[$i]}]=1
done

echo "fuzz-campaign: ${names[*]} for ${seconds}s on $jobs jobs, in $campaign"
for name in "${names[@]}"; do
  mkdir -p "$campaign/new/$name"
  # shellcheck disable=SC2046  # the flags are separate words
  "$campaign/bin/fuzz_$name" -fork="${share[$name]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" $(fuzz_run_flags "$name") -artifact_prefix="$campaign/artifacts/$name-" \
    "$campaign/new/$name" "fuzz/corpus/$name" >"$campaign/logs/$name.log" 2>&1 &
  runs[$name]=$!
done
for name in "${names[@]}"; do
  wait "${runs[$name]}" || true  # findings are counted from the artifacts below
done

# The fresh merge takes the place of the seed corpus only when it succeeded.
merge_corpus() {
  local name=$1 corpus=fuzz/corpus/$1 fresh=$campaign/merged/$1 file sum
  mkdir -p "$fresh"
  # shellcheck disable=SC2046
  "$campaign/bin/fuzz_$name" -merge=1 $(fuzz_run_flags "$name") "$fresh" "$corpus" "$campaign/new/$name" \
    >"$campaign/logs/$name-merge.log" 2>&1 || return 1
  [ -n "$(ls -A "$fresh")" ] || return 1
  # Merged files are named by their SHA-1; a file kept from the seed corpus gets its name back.
  for file in "$corpus"/*; do
    sum=$(sha1sum "$file" | cut -d' ' -f1)
    if [ -f "$fresh/$sum" ] && [ "$(basename "$file")" != "$sum" ]; then mv "$fresh/$sum" "$fresh/$(basename "$file")"; fi
  done
  rm -rf "$corpus" && mv "$fresh" "$corpus"
}

echo "fuzz-campaign: summary (executions, coverage and findings per target)"
printf '%-10s %5s %12s %6s %7s %14s  %s\n' target jobs executions cov ft corpus findings
found=0
for name in "${names[@]}"; do
  before=$(find "fuzz/corpus/$name" -type f | wc -l)
  if merge_corpus "$name"; then after=$(find "fuzz/corpus/$name" -type f | wc -l)
  else after="merge failed, see $campaign/logs/$name-merge.log"; fi
  # The fork mode's last status line: "#RUNS: cov: C ft: F corp: ... oom/timeout/crash: ...".
  status=$(grep -E '^#[0-9]+: cov:' "$campaign/logs/$name.log" | tail -n 1 || true)
  if [[ $status =~ ^#([0-9]+):\ cov:\ ([0-9]+)\ ft:\ ([0-9]+) ]]; then
    executions=${BASH_REMATCH[1]} cov=${BASH_REMATCH[2]} ft=${BASH_REMATCH[3]}
  else
    executions="?" cov="?" ft="?"
  fi
  findings=""
  for kind in crash leak timeout oom; do
    count=$(find "$campaign/artifacts" -name "$name-$kind-*" | wc -l)
    [ "$count" -eq 0 ] || findings+="$count $kind "
    found=$((found + count))
  done
  printf '%-10s %5s %12s %6s %7s %14s  %s\n' "$name" "${share[$name]}" "$executions" "$cov" "$ft" \
    "$before -> $after" "${findings:-none}"
done
echo "fuzz-campaign: findings in $campaign/artifacts, logs in $campaign/logs"
[ "$found" -eq 0 ]
