#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the host.
#   scripts/run.sh           the demonstration: the Modbus TCP simulator on 127.0.0.1 and the host on
#                            a copy of the sample project pointed at it ($BUILD_DIR/run/Sample.qvp,
#                            made anew each time; the shipped sample is never changed), which connects
#                            and runs by itself; the simulator is stopped when the host ends, and the
#                            host's status returned. The simulator's port is QV_SIM_PORT when set, else
#                            15020, or a free one when 15020 is taken.
#   scripts/run.sh ARGS...   the host with these arguments, no simulator.
# BUILD_DIR and BUILD_TYPE are those of scripts/build.sh. Without a display (neither DISPLAY nor
# WAYLAND_DISPLAY) the host runs on a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
SHIPPED_PORT=15020 # the sample project's
SIM_PORT=${QV_SIM_PORT:-}
READY_SECONDS=20

say() { echo "run.sh: $*" >&2; }

scripts/install-deps.sh
# Only what is started, in the test command's build type (scripts/test.sh later builds the rest): the
# demonstration's host, plug-ins and simulator, or with arguments the whole program folder.
DEFAULT_BUILD_TYPE=Release TARGETS=$([ $# -gt 0 ] && echo qv_programs || echo qv_demo) scripts/build.sh
BIN=$(cd "$BUILD_DIR/bin" && pwd)
HOST=("$BIN/Quorvista")

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    say "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the host runs on a virtual X server (xvfb-run)"
    HOST=(xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "${HOST[@]}")
  else
    say "no display (neither DISPLAY nor WAYLAND_DISPLAY is set) and xvfb-run is not installed."
    say "Run it from a desktop session, or install the virtual X server (apt-get install xvfb xauth,"
    say "or scripts/install-deps.sh) and run it again."
    exit 1
  fi
fi

if [ $# -gt 0 ]; then
  exec "${HOST[@]}" "$@"
fi

# Something answering on a port: another simulator or program has it.
taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [ -n "$SIM_PORT" ]; then
  if ! [[ "$SIM_PORT" =~ ^[0-9]+$ ]] || [ "$SIM_PORT" -lt 1 ] || [ "$SIM_PORT" -gt 65535 ]; then
    say "QV_SIM_PORT=$SIM_PORT is no TCP port (1 to 65535)"
    exit 1
  fi
  if taken "$SIM_PORT"; then
    say "port $SIM_PORT on 127.0.0.1 (QV_SIM_PORT) is taken: ss -ltnp 'sport = :$SIM_PORT' names the program."
    say "Choose another one, or leave QV_SIM_PORT unset for a free one."
    exit 1
  fi
elif taken "$SHIPPED_PORT"; then
  say "port $SHIPPED_PORT on 127.0.0.1 is taken (ss -ltnp 'sport = :$SHIPPED_PORT' names the program):"
  say "the simulator takes a free port instead."
  SIM_PORT=0
else
  SIM_PORT=$SHIPPED_PORT
fi

SIM_OUT=$(mktemp)
SIM_PID=
stop_simulator() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$SIM_OUT"
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$BIN/qvmodbussim" --port "$SIM_PORT" >"$SIM_OUT" 2>&1 &
SIM_PID=$!
for ((i = 0; i < READY_SECONDS * 10; ++i)); do
  grep -q "^ready " "$SIM_OUT" && break
  if ! kill -0 "$SIM_PID" 2>/dev/null; then
    say "the simulator ended before it was ready:"
    cat "$SIM_OUT" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "^ready " "$SIM_OUT"; then
  say "the simulator was not ready within $READY_SECONDS s"
  exit 1
fi
SIM_PORT=$(sed -n 's/^ready \([0-9][0-9]*\)$/\1/p' "$SIM_OUT" | head -n 1)

# The run's copy of the sample, pointed at the simulator's port.
RUN_DIR="$BUILD_DIR/run"
mkdir -p "$RUN_DIR"
PROJECT=$(cd "$RUN_DIR" && pwd)/Sample.qvp
sed "s|<Port>$SHIPPED_PORT</Port>|<Port>$SIM_PORT</Port>|" "$BIN/Sample/Sample.qvp" >"$PROJECT"
say "simulator ready on 127.0.0.1:$SIM_PORT (process $SIM_PID); starting the host on $PROJECT"

status=0
"${HOST[@]}" -pquorvista "$PROJECT" || status=$?
say "host ended with status $status; stopping the simulator"
exit "$status"
