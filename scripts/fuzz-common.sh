# shellcheck shell=bash
# Sourced by the fuzz scripts, from the source root: which targets a build has and
# the bounds every libFuzzer run of them keeps to.

# The NAME of every target ROOT/fuzz/bin/fuzz_NAME, one a line.
fuzz_target_names() {
  local target
  for target in "$1"/fuzz/bin/fuzz_*; do
    [ -x "$target" ] && basename "$target" | sed 's/^fuzz_//'
  done
}

# The flags of every run of target NAME: no input may take 10 s or 2 GB, and the
# target's dictionary fuzz/NAME.dict is used where there is one.
fuzz_run_flags() {
  echo -timeout=10 -rss_limit_mb=2048
  [ -f "fuzz/$1.dict" ] && echo "-dict=fuzz/$1.dict"
  return 0
}

# A new scratch folder, on a memory-backed file system where there is one: the
# container target writes and reads two files on every run.
fuzz_scratch_folder() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then mktemp -d -p /dev/shm fuzz-XXXXXX; else mktemp -d; fi
}
