#!/usr/bin/env bash
# Sets up the machine, builds Kestrovan with its tests and runs the whole suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DKESTROVAN_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
