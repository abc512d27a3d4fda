#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests; prints the times of each step and
# the CPU time of the build. A fresh build folder is built without debug information (Release); one
# configured already keeps its build type (scripts/build.sh), and BUILD_TYPE chooses another.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
export DEFAULT_BUILD_TYPE=Release

# CPU seconds of the children this shell has waited for so far: "user system" into CHILD_CPU.
# The builtin runs in this shell: a subshell's children would be others.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
child_cpu() {
    times > "$cpu_file"
    CHILD_CPU=$(awk 'NR == 2 {
        for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); s[i] = p[1] * 60 + p[2] }
        printf "%.0f %.0f", s[1], s[2] }' "$cpu_file")
}

t0=$(date +%s)
scripts/install-deps.sh
t1=$(date +%s)
child_cpu
read -r user0 sys0 <<< "$CHILD_CPU"
scripts/build.sh
child_cpu
read -r user1 sys1 <<< "$CHILD_CPU"
t2=$(date +%s)
export QT_QPA_PLATFORM=offscreen
# Most tests wait on simulators and timers rather than the CPU: at least six at a time.
test_jobs=${TEST_JOBS:-${JOBS:-$(nproc)}}
if [ -z "${TEST_JOBS:-}" ] && [ "$test_jobs" -lt 6 ]; then
    test_jobs=6
fi
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$test_jobs" --timeout 300 || status=$?
t3=$(date +%s)
echo "times: dependencies $((t1 - t0)) s, build $((t2 - t1)) s, tests $((t3 - t2)) s"
echo "build CPU: user $((user1 - user0)) s, system $((sys1 - sys0)) s"
exit $status
