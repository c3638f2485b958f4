#!/usr/bin/env bash
# The delay from a painted frame to the picture shown, for the tablet's page
# in Debian's Chromium through Debian's adb, beside the raw receiver's (the
# capture to its decoded picture, on a direct connection) and the raw
# stream's last byte through adb, on one Xvfb running the demo scene, at
# 1920 x 1080 and 3840 x 2160; RUNS runs of SECONDS each.
#
#   bench/web_delay/run.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-10}
runs=${3:-3}
sender_bin=$build/vym-sender
web_bin=$build/bench/web_delay/web_delay
adb_bin=$build/bench/adb_delay/adb_delay
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$web_bin" "$adb_bin" "$receiver_bin" "$scene_bin" /usr/bin/adb /usr/bin/chromium; do
  [ -x "$b" ] || { echo "missing $b (build first; Debian's adb and chromium packages)"; exit 1; }
done

work=$(mktemp -d /tmp/vym-bench-web.XXXXXX)
cp "$receiver_bin" "$work/adb"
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

for size in 1920x1080 3840x2160; do
  echo "== $size"
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb-$size.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$work/display")"
  : >"$work/display"
  monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
  "$scene_bin" &
  scene=$!
  for run in $(seq "$runs"); do
    port=$(free_port)
    "$sender_bin" --web --software --device "$monitor" --port "$port" 2>"$work/web-$size-$run.sender" &
    sender=$!
    PATH=/usr/bin:$PATH "$web_bin" "$port" "$seconds" 1280x800 || true
    kill "$sender" 2>/dev/null || true
    wait "$sender" 2>/dev/null || true

    port=$(free_port)
    "$sender_bin" --software --device "$monitor" --port "$port" 2>"$work/raw-$size-$run.sender" &
    sender=$!
    "$work/adb" --port "$port" --seconds "$seconds" --warmup 2 --quiet 2>&1 | grep '^summary over' | sed 's/^/raw receiver direct: /' || true
    wait "$sender" 2>/dev/null || true

    port=$(free_port)
    "$sender_bin" --software --device "$monitor" --port "$port" 2>"$work/adb-$size-$run.sender" &
    sender=$!
    PATH=/usr/bin:$PATH "$adb_bin" through-adb "$port" "$seconds" | sed 's/^through adb/raw stream through adb (last byte)/' || true
    wait "$sender" 2>/dev/null || true
  done
  kill "$scene" "$xvfb" 2>/dev/null || true
  wait "$scene" "$xvfb" 2>/dev/null || true
done
echo "(logs in $work)"
