#!/usr/bin/env bash
# Compares our pipeline with ffmpeg's on one Xvfb (1920 x 1080) running the
# demo scene, first moving, then still:
#
#   ours:   vym-sender --software  ->  receiver (as "adb"), with the default
#           encoder and with the asynchronous x264 transform (ours-async)
#   ffmpeg: ffmpeg -f x11grab -framerate 60 ... -c:v libx264 -preset ultrafast
#           -tune zerolatency -f h264 tcp://...  ->  the same receiver, plain mode
#
# Latency is measured the same way for both: the scene paints its
# CLOCK_MONOTONIC time into each frame and the receiver reads it back from
# the decoded picture (draw -> decoded). For ours the receiver also reports
# capture -> decoded from the capture time the stream carries. CPU is the
# sending process's and the X server's, in % of one core, from
# /proc/PID/stat over the measured seconds.
#
#   bench/pipeline/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
warmup=3
sender_bin=$build/vym-sender
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$receiver_bin" "$scene_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first)"; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 1; }

work=$(mktemp -d /tmp/vym-bench.XXXXXX)
cp "$receiver_bin" "$work/adb"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all' EXIT

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
xpid=$!
pids+=($xpid)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
hz=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Runs the receiver for warmup + seconds and samples the CPU of $1 (the
# sending process) and of the X server over the measured part.
# Sets: cpu_send cpu_x and leaves the receiver's output in $work/$2.out.
measure() {
  local send_pid=$1 name=$2
  shift 2
  # The receiver runs until it is told to stop, after the second sample, so
  # that the sending process is still there to be measured.
  "$work/adb" "$@" --stamp --quiet --warmup "$warmup" --wait 30 >"$work/$name.out" 2>&1 &
  local rpid=$!
  pids+=($rpid)
  # The clock starts when the receiver has its first picture or after a
  # few seconds (a still screen may send only one).
  for _ in $(seq 300); do grep -q '^connected' "$work/$name.out" && break; sleep 0.02; done
  sleep "$warmup"
  local s0 x0 t0 s1 x1 t1
  s0=$(cpu_ticks "$send_pid"); x0=$(cpu_ticks "$xpid"); t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(cpu_ticks "$send_pid"); x1=$(cpu_ticks "$xpid"); t1=$(date +%s.%N)
  kill -TERM "$rpid" 2>/dev/null || true
  wait "$rpid" || true
  cpu_send=$(echo "$s0 $s1 $t0 $t1 $hz" | awk '{ printf "%.1f", ($2 - $1) / $5 / ($4 - $3) * 100 }')
  cpu_x=$(echo "$x0 $x1 $t0 $t1 $hz" | awk '{ printf "%.1f", ($2 - $1) / $5 / ($4 - $3) * 100 }')
}

# key=value from the receiver's summary line.
field() { { grep '^summary pictures=' "$work/$1.out" || true; } | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2 }'; }

rows=()
row() {  # pipeline phase name
  local name=$3 pics stamp_med stamp_p95 cap
  pics=$(field "$name" measured_pictures_per_s)
  if [ "$(field "$name" stamp_median_ms)" != "0.00" ] && [ "$2" = moving ]; then
    stamp_med=$(field "$name" stamp_median_ms); stamp_p95=$(field "$name" stamp_p95_ms)
  else
    stamp_med="-"; stamp_p95="-"
  fi
  cap="-"
  [ "$1" != ffmpeg ] && [ "$2" = moving ] && cap="$(field "$name" latency_median_ms) / $(field "$name" latency_p95_ms)"
  rows+=("$(printf '| %-10s | %-6s | %8s | %8s | %10s | %11s | %8s | %9s | %s |' "$1" "$2" "$stamp_med" "$stamp_p95" \
    "${pics:--}" "$cap" "$cpu_send" "$cpu_x" "$(field "$name" decode_errors)")")
}

start_scene() {
  [ -n "${scene_pid:-}" ] && { kill "$scene_pid" 2>/dev/null || true; wait "$scene_pid" 2>/dev/null || true; }
  "$scene_bin" --stamp "$@" &
  scene_pid=$!
  pids+=($scene_pid)
  sleep 0.5
}

run_ours() {  # phase [label sender-options...]
  local phase=$1 label=${2:-ours}
  shift 2 || shift $#
  local port=$((20000 + RANDOM % 20000))
  "$sender_bin" --software --device "$monitor" --port "$port" "$@" 2>"$work/sender-$label-$phase.log" &
  local spid=$!
  pids+=($spid)
  measure "$spid" "$label-$phase" --port "$port"
  row "$label" "$phase" "$label-$phase"
  for _ in $(seq 50); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
  kill "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
}

run_ffmpeg() {  # phase
  local port=$((20000 + RANDOM % 20000))
  # The receiver listens; ffmpeg connects once its first picture is out.
  # -flush_packets 1 writes each picture at once (in ffmpeg's favour: its
  # default would buffer), -pix_fmt yuv420p matches our 4:2:0 stream.
  # -probesize 32 -analyzeduration 0 -fflags nobuffer: without them ffmpeg
  # reads seconds of frames to probe its input and keeps that backlog.
  ( sleep 0.5; exec ffmpeg -loglevel error -probesize 32 -analyzeduration 0 -fflags nobuffer \
      -f x11grab -framerate 60 -video_size 1920x1080 -i "$DISPLAY" \
      -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -flush_packets 1 \
      -f h264 "tcp://127.0.0.1:$port" ) 2>"$work/ffmpeg-$1.log" &
  local fpid=$!
  pids+=($fpid)
  # The subshell exec'd ffmpeg, so $fpid is ffmpeg itself.
  measure "$fpid" "ffmpeg-$1" --plain --listen --port "$port"
  row ffmpeg "$1" "ffmpeg-$1"
  kill "$fpid" 2>/dev/null || true
  wait "$fpid" 2>/dev/null || true
}

# The asynchronous x264 transform, if the registry has one: it encodes on
# its own thread, so the loop keeps capturing meanwhile.
async_mft=""
for i in 0 1 2 3 4 5; do
  if "$sender_bin" --list --software --device "$monitor" --mft "$i" 2>&1 | grep -q '^using encoder.*(asynchronous)'; then
    async_mft=$i
    break
  fi
done

echo "measuring $seconds s per phase after $warmup s warm-up, display $DISPLAY ($monitor), $(nproc) cores"
start_scene
run_ours moving ours
[ -n "$async_mft" ] && run_ours moving ours-async --mft "$async_mft"
run_ffmpeg moving
start_scene --still
run_ours still ours
[ -n "$async_mft" ] && run_ours still ours-async --mft "$async_mft"
run_ffmpeg still

echo
echo "| pipeline | phase | draw->decoded median ms | p95 ms | pictures/s | capture->decoded median / p95 ms | sender CPU % | X server CPU % | decode errors |"
echo "|---|---|---|---|---|---|---|---|---|"
for r in "${rows[@]}"; do echo "$r" | sed 's/  */ /g'; done
echo
echo "logs: $work"
