#!/usr/bin/env bash
# Fuzzes one target for a while: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a folder name under tests/fuzz (mbm_reply, device_file, ...). The fuzz build goes to
# build-fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer); the inputs that
# grow coverage collect in build-fuzz/corpus/TARGET, seeded from tests/fuzz/TARGET/corpus and the
# folders tests/fuzz/TARGET/seeds lists. A failing input is written to build-fuzz/crashes/TARGET;
# once mended, it belongs in tests/fuzz/TARGET/crashes, where every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
shift 2
SOURCE=tests/fuzz/$TARGET
if [ ! -d "$SOURCE" ]; then
  echo "no fuzz target $TARGET (tests/fuzz/$TARGET)" >&2
  exit 2
fi
if ! command -v clang++ > /dev/null; then
  echo "fuzzing needs clang and its sanitizer runtimes: apt-get install -y clang libclang-rt-14-dev" >&2
  exit 2
fi
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON
fi
cmake --build "$BUILD_DIR" --target "fuzz_$TARGET" --parallel "${JOBS:-2}"

CORPUS=$BUILD_DIR/corpus/$TARGET
CRASHES=$BUILD_DIR/crashes/$TARGET
mkdir -p "$CORPUS" "$CRASHES"
SEEDS=("$SOURCE/corpus" "$SOURCE/crashes")
if [ -f "$SOURCE/seeds" ]; then
  while IFS= read -r folder; do
    [ -n "$folder" ] && SEEDS+=("$folder")
  done < "$SOURCE/seeds"
fi
DICT=()
if [ -f "$SOURCE/$TARGET.dict" ]; then
  DICT=("-dict=$SOURCE/$TARGET.dict")
fi
# Leak reports of the sanitizer are off: a target's process-wide singletons (trace, Qt) live on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
exec "$BUILD_DIR/tests/fuzz/fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$CRASHES/" "${DICT[@]}" "$@" "$CORPUS" "${SEEDS[@]}"
