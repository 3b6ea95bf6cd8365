# Sourced by the release test scripts: a failed check is printed and counted,
# the run goes on, and end_checks ends it with 1 when any failed.

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# end_checks MESSAGE: prints MESSAGE when every check passed; exits 1 otherwise.
end_checks() {
  [ "$failures" -eq 0 ] && echo "$1"
  exit $((failures > 0))
}
