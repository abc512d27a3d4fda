#!/usr/bin/env bash
# Configures and builds the whole system into build/ (program folder: build/bin).
# The build type: BUILD_TYPE when set; else the one the folder is configured with, so that one build
# serves scripts/test.sh and scripts/run.sh alike; else DEFAULT_BUILD_TYPE (RelWithDebInfo).
# TARGETS (space-separated) builds only those targets, for example qv_programs (the program folder,
# what scripts/run.sh builds) or benchmarks; the default build is everything but the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${BUILD_TYPE:-}" ] && [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
fi
BUILD_TYPE=${BUILD_TYPE:-${DEFAULT_BUILD_TYPE:-RelWithDebInfo}}
echo "build.sh: $BUILD_DIR, build type $BUILD_TYPE"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@"
targets=()
for target in ${TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
