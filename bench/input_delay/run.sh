#!/usr/bin/env bash
# The delay from a pointer event dispatched to the tablet's page in Debian's
# Chromium, through Debian's adb, to the X server's button event, on one
# 1920 x 1080 Xvfb running the demo scene; RUNS runs of SAMPLES each.
#
#   bench/input_delay/run.sh [BUILD_DIR] [SAMPLES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
samples=${2:-100}
runs=${3:-3}
sender_bin=$build/vym-sender
input_bin=$build/bench/input_delay/input_delay
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$input_bin" "$scene_bin" /usr/bin/adb /usr/bin/chromium; do
  [ -x "$b" ] || { echo "missing $b (build first; Debian's adb and chromium packages)"; exit 1; }
done

work=$(mktemp -d /tmp/vym-bench-input.XXXXXX)
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_all' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A private adb server, its key in a HOME of its own.
export HOME=$work ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
/usr/bin/adb server nodaemon >"$work/adb-server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do /usr/bin/adb devices >/dev/null 2>&1 && break; sleep 0.05; done

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
"$scene_bin" &
pids+=($!)
for run in $(seq "$runs"); do
  port=$(free_port)
  "$sender_bin" --web --input --software --device "$monitor" --port "$port" 2>"$work/sender-$run.log" &
  sender=$!
  PATH=/usr/bin:$PATH "$input_bin" "$port" "$samples" || true
  kill "$sender" 2>/dev/null || true
  wait "$sender" 2>/dev/null || true
done
echo "(logs in $work)"
