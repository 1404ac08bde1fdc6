#!/usr/bin/env bash
# Configures and builds Kestrovan into build/ (the program lands in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
GENERATOR=()
command -v ninja >/dev/null && GENERATOR=(-G Ninja)
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# scripts/run.sh and scripts/test.sh both build build/ with this one type, so running one after the
# other builds nothing new: the suite tests the optimised program that run.sh starts and that
# build/bin holds, and the debug symbols keep its failures readable. BUILD_TYPE picks another.
cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$BUILD_DIR" -j"$(nproc)"
