#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz/) and runs each one, first on
# its seed inputs in fuzz/corpus/<target>/, then on new inputs for the given number of seconds.
#   scripts/fuzz.sh [seconds per target, default 30] [target...]
# New inputs worth keeping collect in build-fuzz/corpus/<target>/; an input that crashes is
# written to build-fuzz/crashes/<target>/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
BUILD_DIR=${BUILD_DIR:-build-fuzz}
scripts/setup.sh

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

GENERATOR=()
command -v ninja >/dev/null && GENERATOR=(-G Ninja)
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" "${LAUNCHER[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVAN_FUZZ=ON -DKESTROVAN_TESTS=OFF -DKESTROVAN_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target "${targets[@]}" -j"$(nproc)"

for target in "${targets[@]}"; do
  mkdir -p "$BUILD_DIR/corpus/$target" "$BUILD_DIR/crashes/$target"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  echo "fuzz: $target for ${seconds}s"
  "$BUILD_DIR/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/crashes/$target/" "$BUILD_DIR/corpus/$target" "fuzz/corpus/$target"
done
