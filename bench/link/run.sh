#!/usr/bin/env bash
# How the sender meets the tablet's speed, on one Xvfb (1920 x 1080) running
# the demo scene, with the receiver (as "adb") in three roles:
#
#   fast     reads at full speed: pictures/s and capture-to-decoded delay
#   slow     reads no faster than THROTTLE kB/s, through a receive buffer
#            of RCVBUF bytes (0: the system's): when the sender's "slow"
#            lines come, and the delay the tablet sees over time
#   silent   reads for a few seconds, then stops reading without closing
#            (SIGSTOP): how long until the sender gives it up
#
#   bench/link/run.sh [BUILD_DIR] [THROTTLE_KBPS] [SECONDS] [RCVBUF]
#
# Times of the sender's lines are taken as they arrive on its standard
# error, counted from its "tablet connected" line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
throttle=${2:-50}
seconds=${3:-40}
rcvbuf=${4:-0}
sender_bin=$build/vym-sender
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$receiver_bin" "$scene_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first)"; exit 1; }
done

work=$(mktemp -d /tmp/vym-bench-link.XXXXXX)
cp "$receiver_bin" "$work/adb"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all' EXIT

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
"$scene_bin" &
pids+=($!)

now() { date +%s.%N; }

# Each line of standard input, prefixed with the time it arrived.
stamp_lines() { while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done; }

# Starts the sender on a free port; sets sender_pid and port.
start_sender() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  "$sender_bin" --software --device "$monitor" --port "$port" 2> >(stamp_lines >"$work/$1.sender") &
  sender_pid=$!
  pids+=($sender_pid)
}

# Seconds from "tablet connected" to the first line that begins with $2 in
# the sender log $1, or "none".
line_after_connect() {
  awk -v want="$2" '
    { t = $1; $1 = ""; sub(/^ /, "") }
    $0 == "tablet connected" { c = t }
    c != "" && index($0, want) == 1 { printf "%.1f", t - c; found = 1; exit }
    END { if (!found) print "none" }' "$1"
}

# Delay the receiver saw (capture to decoded, ms), per 5 s after its first
# picture: median and max.
delay_table() {
  awk '$1 == "picture" {
         t = $6 / 1e6; if (start == "") start = t
         b = int((t - start) / 5); v[b, ++n[b]] = $8; if (b > last) last = b }
       END {
         for (b = 0; b <= last; b++) {
           m = n[b]; if (m == 0) continue
           for (i = 1; i <= m; i++) a[i] = v[b, i]
           for (i = 2; i <= m; i++) { x = a[i]; j = i - 1; while (j > 0 && a[j] > x) { a[j + 1] = a[j]; j-- } a[j + 1] = x }
           printf "   %3d-%3d s: %4d pictures, delay median %8.0f ms, max %8.0f ms\n", b * 5, b * 5 + 5, m, a[int((m + 1) / 2)], a[m]
         }
       }' "$1"
}

echo "== fast tablet, 10 s"
start_sender fast
"$work/adb" --port "$port" --wait 60 --seconds 10 --warmup 2 --quiet >"$work/fast.out" 2>&1 || true
wait "$sender_pid" || true
grep '^summary pictures=' "$work/fast.out" | tr ' ' '\n' | grep -E 'measured_pictures_per_s|latency_median|latency_p95|bytes=' | sed 's/^/   /'

echo "== slow tablet ($throttle kB/s, receive buffer $rcvbuf), $seconds s"
start_sender slow
"$work/adb" --port "$port" --wait 60 --seconds "$seconds" --throttle "$throttle" --rcvbuf "$rcvbuf" --verbose >"$work/slow.out" 2>&1 || true
kill "$sender_pid" 2>/dev/null || true
wait "$sender_pid" 2>/dev/null || true
echo "   first slow line after $(line_after_connect "$work/slow.sender" "the link to the tablet is slow") s"
awk '{ t = $1; $1 = ""; sub(/^ /, "") } $0 == "tablet connected" { c = t }
     /^the link/ { printf "   %6.1f s  %s\n", t - c, $0 }' "$work/slow.sender"
delay_table "$work/slow.out"

echo "== silent tablet: reads 3 s, then stops reading"
start_sender silent
"$work/adb" --port "$port" --wait 60 --quiet >"$work/silent.out" 2>&1 &
rpid=$!
pids+=($rpid)
for _ in $(seq 600); do grep -q "tablet connected" "$work/silent.sender" 2>/dev/null && break; sleep 0.1; done
sleep 3
kill -STOP "$rpid"
stopped=$(now)
for _ in $(seq 600); do kill -0 "$sender_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$sender_pid" 2>/dev/null; then
  echo "   sender still running 60 s after the tablet stopped reading"
else
  ended=$(now)
  wait "$sender_pid" && code=0 || code=$?
  echo "   sender ended $(echo "$stopped $ended" | awk '{ printf "%.1f", $2 - $1 }') s after the tablet stopped reading, exit code $code, last line: $(tail -1 "$work/silent.sender" | cut -d' ' -f2-)"
fi
kill -CONT "$rpid" 2>/dev/null || true
kill "$rpid" 2>/dev/null || true
echo "   (logs in $work)"
