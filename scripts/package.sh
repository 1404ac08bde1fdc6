#!/usr/bin/env bash
# Builds the Debian package of Kestrovan (a release build in build-pkg/) and prints its path.
# Install it with: sudo apt-get install ./build-pkg/kestrovan_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-pkg}
scripts/setup.sh >&2
BUILD_TYPE=${BUILD_TYPE:-Release} scripts/build.sh -DKESTROVAN_TESTS=OFF -DKESTROVAN_BENCH=OFF "$@" >&2
rm -f "$BUILD_DIR"/kestrovan_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >&2)
realpath "$BUILD_DIR"/kestrovan_*.deb
