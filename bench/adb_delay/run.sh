#!/usr/bin/env bash
# The delay from capture to the last byte at the tablet, through Debian's
# adb (a device stand-in reached over TCP, the stream on adb's reverse
# forward) beside a direct loopback connection, on one Xvfb (1920 x 1080)
# running the demo scene; RUNS runs of SECONDS each way, alternating.
#
#   bench/adb_delay/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-10}
runs=${3:-3}
sender_bin=$build/vym-sender
bench_bin=$build/bench/adb_delay/adb_delay
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$bench_bin" "$scene_bin" /usr/bin/adb; do
  [ -x "$b" ] || { echo "missing $b (build first; Debian's adb package)"; exit 1; }
done

work=$(mktemp -d /tmp/vym-bench-adb.XXXXXX)
cp "$bench_bin" "$work/adb"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_all' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
"$scene_bin" &
pids+=($!)

# A private adb server, its key in a HOME of its own.
export HOME=$work ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
/usr/bin/adb server nodaemon >"$work/adb-server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do /usr/bin/adb devices >/dev/null 2>&1 && break; sleep 0.05; done

for run in $(seq "$runs"); do
  for mode in direct through-adb; do
    port=$(free_port)
    "$sender_bin" --software --device "$monitor" --port "$port" 2>"$work/$mode-$run.sender" &
    sender=$!
    if [ "$mode" = direct ]; then
      "$work/adb" direct "$port" "$seconds"
    else
      PATH=/usr/bin:$PATH "$bench_bin" through-adb "$port" "$seconds"
    fi
    wait "$sender" 2>/dev/null || true
  done
done
echo "(logs in $work)"
