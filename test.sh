#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite:
# unit tests, corpus replays and Windows end-to-end tests (CTest), then a short
# fuzzing run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build
ctest --test-dir build/host --output-on-failure -j "$(nproc)"
scripts/fuzz-smoke.sh build
