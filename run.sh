#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
PREINSTALL_SKIP_FUZZ=1 scripts/build.sh build
scripts/demo.sh build
