#!/usr/bin/env bash
# Compares our pipeline with ffmpeg's on an Xvfb running the demo scene,
# first moving, then repainting the whole screen every frame (the scene's
# --whole mode: a scrolling page beside a moving gradient), then still, in
# three cases: 1920 x 1080 on 8 CPUs, the same
# on 2 CPUs, and 3840 x 2160 on 8 CPUs. In each case everything (X server,
# scene, sender, receiver, ffmpeg) is pinned to the same CPUs with taskset.
#
#   ours:   vym-sender --software  ->  receiver (as "adb"), with the default
#           encoder and with the asynchronous x264 transform (ours-async)
#   ffmpeg: ffmpeg -f x11grab -framerate 60 ... -c:v libx264 -preset ultrafast
#           -tune zerolatency -f h264 tcp://...  ->  the same receiver, plain mode
#
# Latency is measured the same way for both: the scene paints its
# CLOCK_MONOTONIC time into each frame and the receiver reads it back from
# the decoded picture (draw -> decoded). The scene paints the time twice,
# first and last in each frame; a picture whose two stamps differ was taken
# while a frame was being painted (torn pictures, in % of those read). For ours the receiver also reports
# capture -> decoded from the capture time the stream carries. CPU is the
# sending process's and the X server's, in % of one core, from
# /proc/PID/stat over the measured seconds.
#
# Every pipeline runs several times per case and phase (taking turns, so a
# change of the machine's load falls on all of them alike); each figure is
# printed as "median (min-max)" over the runs.
#
#   bench/pipeline/run.sh [BUILD_DIR] [SECONDS] [options]
#     --runs N        runs per pipeline, case and phase (3)
#     --cases LIST    comma-separated, of 1080p-8cpu,1080p-2cpu,2160p-8cpu (all)
#     --first-cpu N   the pinned CPUs are N, N+1, ... (0)
#     --cpu-count N   pin each case to N CPUs instead of the case's own
#                     count (for a shared machine: --first-cpu 11
#                     --cpu-count 4 keeps every case on CPUs 11-14)
#     --no-still      skip the still phase
#     --no-whole      skip the whole-screen phase
#     --no-heavy      skip the heavy phase of the 2160p case (the scene's
#                     --heavy: one full-screen image a frame)
#     --no-async      skip the asynchronous transform
#     --no-ffmpeg     skip ffmpeg
#     --no-gstreamer  skip GStreamer (run where gst-launch-1.0 has
#                     ximagesrc and x264enc)
#     --copy          also run ours with --copy (the readback path: pictures
#                     reach the encoder through memory)
#     --baseline DIR  also run the sender and receiver of another build
#                     (ours-base), taking turns with this one, so that a
#                     change is measured against what it changes under the
#                     same load
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
seconds=10
runs=3
cases=1080p-8cpu,1080p-2cpu,2160p-8cpu
first_cpu=0
cpu_count=""
with_gst=1
with_still=1
with_whole=1
with_heavy=1
with_async=1
with_copy=0
with_ffmpeg=1
baseline=""
positional=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --first-cpu) first_cpu=$2; shift 2 ;;
    --cpu-count) cpu_count=$2; shift 2 ;;
    --no-gstreamer) with_gst=0; shift ;;
    --no-still) with_still=0; shift ;;
    --no-whole) with_whole=0; shift ;;
    --no-heavy) with_heavy=0; shift ;;
    --no-async) with_async=0; shift ;;
    --copy) with_copy=1; shift ;;
    --no-ffmpeg) with_ffmpeg=0; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    -*) echo "unknown option $1"; exit 1 ;;
    *)
      if [ $positional -eq 0 ]; then build=$1; else seconds=$1; fi
      positional=$((positional + 1)); shift ;;
  esac
done
warmup=3
sender_bin=$build/vym-sender
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$receiver_bin" "$scene_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first)"; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 1; }
command -v taskset >/dev/null || { echo "taskset is not installed (util-linux)"; exit 1; }
if [ $with_gst -eq 1 ] && ! { command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 ximagesrc >/dev/null 2>&1 &&
    gst-inspect-1.0 x264enc >/dev/null 2>&1; }; then
  echo "GStreamer (gst-launch-1.0 with ximagesrc and x264enc) is not installed: its column stays empty"
  with_gst=0
fi

work=$(mktemp -d /tmp/vym-bench.XXXXXX)
cp "$receiver_bin" "$work/adb"
if [ -n "$baseline" ]; then
  for b in "$baseline/vym-sender" "$baseline/tools/receiver/vym-receiver"; do
    [ -x "$b" ] || { echo "missing $b"; exit 1; }
  done
  mkdir "$work/base"
  cp "$baseline/tools/receiver/vym-receiver" "$work/base/adb"
fi
adb_bin=$work/adb
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all' EXIT
hz=$(getconf CLK_TCK)
cpus=""   # the CPU list of the current case, for taskset (which execs the
          # program, so $! of "taskset ... &" is the program itself)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

start_display() {  # width height
  [ -n "${xpid:-}" ] && { kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }
  : >"$work/display"
  taskset -c "$cpus" Xvfb -displayfd 1 -screen 0 "${1}x${2}x24" -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
  xpid=$!
  pids+=($xpid)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$work/display")"
  monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
}

# Runs the receiver for warmup + seconds and samples the CPU of $1 (the
# sending process) and of the X server over the measured part.
# Sets: cpu_send cpu_x and leaves the receiver's output in $work/$2.out.
measure() {
  local send_pid=$1 name=$2
  shift 2
  # The receiver runs until it is told to stop, after the second sample, so
  # that the sending process is still there to be measured.
  taskset -c "$cpus" "$adb_bin" "$@" --stamp --quiet --warmup "$warmup" --wait 30 >"$work/$name.out" 2>&1 &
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

# One line per run in $work/results: case pipeline phase followed by the
# figures, "-" where a figure does not apply.
record() {  # case pipeline phase name
  local name=$4 stamp_med=- stamp_p95=- cap_med=- cap_p95=- pics kbits per_picture torn
  pics=$(field "$name" measured_pictures_per_s)
  if [ "$3" != still ] && [ "$(field "$name" stamp_median_ms)" != "0.00" ]; then
    stamp_med=$(field "$name" stamp_median_ms); stamp_p95=$(field "$name" stamp_p95_ms)
  fi
  if [ "$2" != ffmpeg ] && [ "$2" != gstreamer ] && [ "$3" != still ]; then
    cap_med=$(field "$name" latency_median_ms); cap_p95=$(field "$name" latency_p95_ms)
  fi
  kbits=$(echo "$(field "$name" bytes) $(field "$name" seconds)" |
    awk '$2 > 0 { printf "%.0f", $1 * 8 / $2 / 1000; next } { print "-" }')
  per_picture=$(echo "$cpu_send ${pics:-0}" | awk '$2 > 0 { printf "%.2f", $1 * 10 / $2; next } { print "-" }')
  torn=$(echo "$(field "$name" torn) $(field "$name" stamp_pairs)" | awk '$2 > 0 { printf "%.2f", $1 * 100 / $2; next } { print "-" }')
  echo "$1 $2 $3 $stamp_med $stamp_p95 ${pics:--} $cap_med $cap_p95 $cpu_send $per_picture $cpu_x $kbits $(field "$name" decode_errors) $torn" \
    >>"$work/results"
}

start_scene() {
  [ -n "${scene_pid:-}" ] && { kill "$scene_pid" 2>/dev/null || true; wait "$scene_pid" 2>/dev/null || true; }
  taskset -c "$cpus" "$scene_bin" --stamp "$@" &
  scene_pid=$!
  pids+=($scene_pid)
  sleep 0.5
}

run_ours() {  # case phase run label [sender-options...]
  # adb_bin is local, so that measure() runs the baseline's receiver for
  # the baseline's run only.
  local kase=$1 phase=$2 run=$3 label=$4 sender=$sender_bin adb_bin=$adb_bin
  shift 4
  if [ "$label" = ours-base ]; then sender=$baseline/vym-sender; adb_bin=$work/base/adb; fi
  local port=$((20000 + RANDOM % 20000))
  taskset -c "$cpus" "$sender" --software --device "$monitor" --port "$port" "$@" 2>"$work/sender-$kase-$label-$phase-$run.log" &
  local spid=$!
  pids+=($spid)
  measure "$spid" "$kase-$label-$phase-$run" --port "$port"
  record "$kase" "$label" "$phase" "$kase-$label-$phase-$run"
  for _ in $(seq 50); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
  kill "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
}

run_ffmpeg() {  # case phase run width height
  local kase=$1 phase=$2 run=$3 port=$((20000 + RANDOM % 20000))
  # The receiver listens; ffmpeg connects once its first picture is out.
  # -flush_packets 1 writes each picture at once (in ffmpeg's favour: its
  # default would buffer), -pix_fmt yuv420p matches our 4:2:0 stream.
  # -probesize 32 -analyzeduration 0 -fflags nobuffer: without them ffmpeg
  # reads seconds of frames to probe its input and keeps that backlog.
  ( sleep 0.5; exec taskset -c "$cpus" ffmpeg -loglevel error -probesize 32 -analyzeduration 0 -fflags nobuffer \
      -f x11grab -framerate 60 -video_size "${4}x${5}" -i "$DISPLAY" \
      -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -flush_packets 1 \
      -f h264 "tcp://127.0.0.1:$port" ) 2>"$work/ffmpeg-$kase-$phase-$run.log" &
  local fpid=$!
  pids+=($fpid)
  # The subshell exec'd ffmpeg (through taskset, which execs too), so $fpid
  # is ffmpeg itself.
  measure "$fpid" "$kase-ffmpeg-$phase-$run" --plain --listen --port "$port"
  record "$kase" ffmpeg "$phase" "$kase-ffmpeg-$phase-$run"
  kill "$fpid" 2>/dev/null || true
  wait "$fpid" 2>/dev/null || true
}

# GStreamer's grab of the same display with x264 at the same settings as
# ffmpeg's, into the same receiver.
run_gst() {  # case phase run width height
  local kase=$1 phase=$2 run=$3 port=$((20000 + RANDOM % 20000))
  ( sleep 0.5; exec taskset -c "$cpus" gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false \
      ! "video/x-raw,framerate=60/1" ! videoconvert ! "video/x-raw,format=I420" \
      ! x264enc tune=zerolatency speed-preset=ultrafast ! "video/x-h264,stream-format=byte-stream" \
      ! tcpclientsink host=127.0.0.1 port="$port" sync=false ) 2>"$work/gst-$kase-$phase-$run.log" &
  local gpid=$!
  pids+=($gpid)
  measure "$gpid" "$kase-gstreamer-$phase-$run" --plain --listen --port "$port"
  record "$kase" gstreamer "$phase" "$kase-gstreamer-$phase-$run"
  kill "$gpid" 2>/dev/null || true
  wait "$gpid" 2>/dev/null || true
}

# The asynchronous x264 transform, if the registry has one: it encodes on
# its own thread, so the loop keeps capturing meanwhile.
find_async() {
  async_mft=""
  [ $with_async -eq 1 ] || return 0
  for i in 0 1 2 3 4 5; do
    if "$sender_bin" --list --software --device "$monitor" --mft "$i" 2>&1 | grep -q '^using encoder.*(asynchronous)'; then
      async_mft=$i
      return 0
    fi
  done
}

run_phase() {  # case phase width height
  local run
  for run in $(seq "$runs"); do
    run_ours "$1" "$2" "$run" ours
    [ -n "$baseline" ] && run_ours "$1" "$2" "$run" ours-base
    [ -n "$async_mft" ] && run_ours "$1" "$2" "$run" ours-async --mft "$async_mft"
    [ $with_copy -eq 1 ] && run_ours "$1" "$2" "$run" ours-copy --copy
    [ $with_ffmpeg -eq 1 ] && run_ffmpeg "$1" "$2" "$run" "$3" "$4"
    [ $with_gst -eq 1 ] && run_gst "$1" "$2" "$run" "$3" "$4"
  done
  return 0
}

: >"$work/results"
echo "$(nproc) CPUs on the machine; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "measuring $seconds s per run after $warmup s warm-up, $runs runs per pipeline"
for kase in ${cases//,/ }; do
  case $kase in
    1080p-8cpu) width=1920 height=1080 count=8 ;;
    1080p-2cpu) width=1920 height=1080 count=2 ;;
    2160p-8cpu) width=3840 height=2160 count=8 ;;
    *) echo "unknown case $kase"; exit 1 ;;
  esac
  [ -n "$cpu_count" ] && count=$cpu_count
  cpus="$first_cpu-$((first_cpu + count - 1))"
  start_display "$width" "$height"
  find_async
  echo "case $kase: ${width}x${height}, CPUs $cpus, display $DISPLAY ($monitor), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  start_scene
  run_phase "$kase" moving "$width" "$height"
  if [ $with_whole -eq 1 ]; then
    start_scene --whole
    run_phase "$kase" whole "$width" "$height"
  fi
  if [ $with_heavy -eq 1 ] && [ "$height" -eq 2160 ]; then
    start_scene --heavy
    run_phase "$kase" heavy "$width" "$height"
  fi
  if [ $with_still -eq 1 ]; then
    start_scene --still
    run_phase "$kase" still "$width" "$height"
  fi
  kill "$scene_pid" 2>/dev/null || true; wait "$scene_pid" 2>/dev/null || true; scene_pid=""
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "Each figure: median (min-max) over the runs."
echo
echo "| case | pipeline | phase | draw->decoded median ms | draw->decoded p95 ms | pictures/s | capture->decoded median ms | capture->decoded p95 ms | sender CPU % | sender CPU ms per picture | X server CPU % | kbit/s | decode errors | torn pictures % |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
# Groups the runs by case, pipeline and phase in the order they first ran
# and prints each column as median (min-max).
awk '
  function cell(key, col,    n, i, j, v, t, med) {
    n = 0
    for (i = 1; i <= count[key]; i++) {
      v = value[key, i, col]
      if (v == "-" || v == "") continue
      a[++n] = v + 0
    }
    if (n == 0) return "-"
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    med = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    if (n == 1) return fmt(med)
    return fmt(med) " (" fmt(a[1]) "-" fmt(a[n]) ")"
  }
  function fmt(v) { return (v == int(v) || v >= 1000) ? sprintf("%d", v) : (v < 10 ? sprintf("%.2f", v) : sprintf("%.1f", v)) }
  {
    key = $1 " " $2 " " $3
    if (!(key in count)) { order[++keys] = key; count[key] = 0 }
    count[key]++
    for (c = 4; c <= NF; c++) value[key, count[key], c] = $c
  }
  END {
    for (k = 1; k <= keys; k++) {
      key = order[k]; split(key, part, " ")
      name = (part[2] == "ffmpeg" || part[2] == "gstreamer") ? part[2] " (*)" : part[2]
      line = "| " part[1] " | " name " | " part[3]
      for (c = 4; c <= 14; c++) line = line " | " cell(key, c)
      print line " |"
    }
  }' "$work/results"
echo
echo "(*) ffmpeg's (and GStreamer's) capture clock runs free against the scene's paint, so where in"
echo "    the frame interval it grabs drifts from run to run, and its median"
echo "    latency moves with that phase by up to one frame interval. Its lower"
echo "    envelope (the min of the medians) is the fair comparison with ours."
echo
echo "The goals, each figure median (min-max) over the runs:"
echo
"$here/goal_table.sh" "$work/results"
echo
echo "logs: $work"
