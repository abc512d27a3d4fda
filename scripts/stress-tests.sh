#!/usr/bin/env bash
# Runs the built tests under load: ROUNDS runs of the whole suite pinned to CORES (taskset), as many
# tests at a time as the test command runs there (at least six), while a CPU hog runs on the same
# cores; then the timing-sensitive binaries the same way, each of their tests repeated until it
# fails, at most REPEAT times. Builds nothing: build first
# (scripts/build.sh or scripts/test.sh).
#   scripts/stress-tests.sh [ROUNDS [CORES]]     defaults: 10 rounds on cores 0,1
# Environment:
#   BUILD_DIR  the build tree (build)
#   PARALLEL   tests at a time (the number of CORES, at least 6, as scripts/test.sh)
#   REPEAT     repetitions of each timing-sensitive test (20); 0 leaves that pass out
#   SUITES     the timing-sensitive binaries, a ctest label regex (ports, master, units, device
#              plug-in, acquisition, scripted devices, card, host, graph and grid views, the
#              simulators, the analysis program)
#   TESTS      a ctest -R regex that narrows the repeat pass to those tests of SUITES (all of them)
#   LOG_DIR    where each run's ctest output goes (a new folder under /tmp)
# The hog is stress-ng --cpu <number of cores> when installed, else as many busy shell loops.
# The last line is "N passed, M failed" over the tests of every run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-10}
CORES=${2:-0,1}
BUILD_DIR=${BUILD_DIR:-build}
REPEAT=${REPEAT:-20}
SUITES=${SUITES:-'^(test_QVportLink|test_QVwireLink|test_QVpollDeck|test_modbusunit|test_QVnodeHub|test_QVnodeCell|test_QVserialPlay|test_QVcardLink|test_cardlib|test_host|test_host_xvfb|test_QVplotPane|test_QVtablePane|test_qvsim|test_QuorLens)$'}

say() { echo "stress-tests: $*"; }

if ! [[ $ROUNDS =~ ^[0-9]+$ ]] || ! [[ $REPEAT =~ ^[0-9]+$ ]]; then
  say "ROUNDS and REPEAT are whole numbers (got '$ROUNDS', '$REPEAT')" >&2
  exit 2
fi
if ! NCORES=$(taskset -c "$CORES" nproc 2>/dev/null); then
  say "no such cores: '$CORES' (a taskset list such as 0,1 or 2-3)" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  say "$BUILD_DIR holds no built tests: run scripts/build.sh first" >&2
  exit 2
fi
if [ -z "${PARALLEL:-}" ]; then
  PARALLEL=$((NCORES < 6 ? 6 : NCORES))
fi
LOG_DIR=${LOG_DIR:-$(mktemp -d /tmp/stress-tests.XXXXXX)}
mkdir -p "$LOG_DIR"

HOG_PIDS=()
stop_hog() {
  for pid in "${HOG_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${HOG_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  HOG_PIDS=()
}
trap stop_hog EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_hog() {
  if command -v stress-ng >/dev/null 2>&1; then
    taskset -c "$CORES" stress-ng --cpu "$NCORES" --quiet &
    HOG_PIDS+=($!)
  else
    for ((i = 0; i < NCORES; ++i)); do
      taskset -c "$CORES" bash -c 'while :; do :; done' &
      HOG_PIDS+=($!)
    done
  fi
}

PASSED=0
FAILED=0
# One ctest run under the hog; its ctest arguments follow the run's name. Adds its counts.
run_ctest() {
  local name=$1 log="$LOG_DIR/$1.log" status=0
  shift
  start_hog
  local t0=$SECONDS
  QT_QPA_PLATFORM=offscreen taskset -c "$CORES" ctest --test-dir "$BUILD_DIR" --parallel "$PARALLEL" \
    --timeout 300 --output-on-failure "$@" >"$log" 2>&1 || status=$?
  stop_hog
  local summary passed failed total
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -z "$summary" ]; then
    say "$name: ctest ended with status $status and no summary (see $log)"
    FAILED=$((FAILED + 1))
    return
  fi
  failed=$(awk '{print $4}' <<<"$summary")
  total=$(awk '{print $NF}' <<<"$summary")
  passed=$((total - failed))
  PASSED=$((PASSED + passed))
  FAILED=$((FAILED + failed))
  say "$name: $passed passed, $failed failed in $((SECONDS - t0)) s"
  if [ "$failed" -gt 0 ]; then
    sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
  fi
}

HOG=$(command -v stress-ng >/dev/null 2>&1 && echo "stress-ng --cpu $NCORES" || echo "$NCORES busy loops")
say "cores $CORES, $PARALLEL tests at a time, hog: $HOG; logs in $LOG_DIR"
for ((round = 1; round <= ROUNDS; ++round)); do
  run_ctest "round-$round"
done
if [ "$REPEAT" -gt 0 ]; then
  run_ctest "repeat-$REPEAT" -L "$SUITES" ${TESTS:+-R "$TESTS"} --repeat "until-fail:$REPEAT"
fi
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
