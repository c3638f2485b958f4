#!/usr/bin/env bash
# Our pipeline on two capture sources with the same scenes at 1920 x 1080,
# the moving demo scene and the whole screen repainted every frame (the
# scene's --whole mode): the X server (Xvfb, XDamage + XShm) and a wlroots compositor
# (sway headless with the software renderer, screen copy with damage; the
# scene is vym-scene-wayland, a native Wayland client, and with --xwayland
# also vym-scene as an X client of sway's Xwayland). For each: pictures/s, the
# sender's CPU per picture, the CPU of the X server or compositor, and the
# latencies the receiver measures (capture -> decoded from the capture
# time in the stream; draw -> decoded from the time the scene paints into
# each frame).
#
#   bench/capture_sources/run.sh [BUILD_DIR] [SECONDS] [--cpus LIST] [--runs N]
#     --cpus LIST  pin everything (server, scene, sender, receiver) to these
#                  CPUs with taskset, e.g. 0-1
#     --runs N     runs per source and scene, taking turns (1)
#     --xwayland   also run the X scene on sway, through Xwayland
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/release
seconds=10
cpus=""
runs=1
xwayland=0
positional=0
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --xwayland) xwayland=1; shift ;;
    -*) echo "unknown option $1"; exit 1 ;;
    *)
      if [ $positional -eq 0 ]; then build=$1; else seconds=$1; fi
      positional=$((positional + 1)); shift ;;
  esac
done
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
warmup=3
sender_bin=$build/vym-sender
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
wayland_scene_bin=$build/tools/scene/vym-scene-wayland
for b in "$sender_bin" "$receiver_bin" "$scene_bin" "$wayland_scene_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first)"; exit 1; }
done
for p in Xvfb sway swaymsg Xwayland; do
  command -v "$p" >/dev/null || { echo "$p is not installed"; exit 1; }
done

work=$(mktemp -d /tmp/vym-bench-sources.XXXXXX)
chmod 755 "$work"
cp "$receiver_bin" "$work/adb"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all' EXIT
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
field() { { grep '^summary pictures=' "$work/$1.out" || true; } | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2 }'; }

rows=()
# Runs the sender on $device with the environment already exported and the
# receiver for warmup + seconds; samples the CPU of the sender and of $3.
measure() {  # name device server-pid
  local name=$1 device=$2 server=$3 port=$((20000 + RANDOM % 20000))
  "${pin[@]}" "$sender_bin" --software --device "$device" --port "$port" 2>"$work/$name-sender.log" &
  local spid=$!
  pids+=($spid)
  "${pin[@]}" "$work/adb" --port "$port" --stamp --quiet --warmup "$warmup" --wait 30 >"$work/$name.out" 2>&1 &
  local rpid=$!
  pids+=($rpid)
  for _ in $(seq 300); do grep -q '^connected' "$work/$name.out" && break; sleep 0.02; done
  sleep "$warmup"
  local s0 x0 t0 s1 x1 t1
  s0=$(cpu_ticks "$spid"); x0=$(cpu_ticks "$server"); t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(cpu_ticks "$spid"); x1=$(cpu_ticks "$server"); t1=$(date +%s.%N)
  kill -TERM "$rpid" 2>/dev/null || true
  wait "$rpid" || true
  kill "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
  local pics cpu_send cpu_server per_picture
  pics=$(field "$name" measured_pictures_per_s)
  cpu_send=$(echo "$s0 $s1 $t0 $t1 $hz" | awk '{ printf "%.1f", ($2 - $1) / $5 / ($4 - $3) * 100 }')
  cpu_server=$(echo "$x0 $x1 $t0 $t1 $hz" | awk '{ printf "%.1f", ($2 - $1) / $5 / ($4 - $3) * 100 }')
  per_picture=$(echo "$cpu_send ${pics:-0}" | awk '{ if ($2 > 0) printf "%.2f", $1 * 10 / $2; else print "-" }')
  rows+=("| $name | ${pics:--} | $per_picture | $cpu_send | $cpu_server | $(field "$name" latency_median_ms) / $(field "$name" latency_p95_ms) | $(field "$name" stamp_median_ms) / $(field "$name" stamp_p95_ms) | $(field "$name" decode_errors) |")
}

echo "measuring $seconds s per source after $warmup s warm-up, $(nproc) cores, CPUs ${cpus:-all}, load average $(cut -d' ' -f1-3 /proc/loadavg)"

run_x() {  # name scene-options...
  local name=$1
  shift
  "${pin[@]}" Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
  xpid=$!
  pids+=($xpid)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$work/display")"
  "${pin[@]}" "$scene_bin" --stamp "$@" &
  pids+=($!)
  sleep 0.5
  measure "$name" "$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')" "$xpid"
  stop_all
  unset DISPLAY
  : >"$work/display"
}

# sway, as an unprivileged user when we are root (it refuses root).
run_sway() {  # name scene-binary scene-options...
  local name=$1 scene=$2
  shift 2
  local runtime
  runtime=$(mktemp -d "$work/sway-runtime.XXXXXX")
  chmod 700 "$runtime"
  printf 'output HEADLESS-1 mode 1920x1080 position 0 0 bg #000000 solid_color\ndefault_border none\n' >"$work/sway.config"
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" "${pin[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
  local swaypid=$!
  pids+=($swaypid)
  for _ in $(seq 200); do ls "$runtime"/sway-ipc.* >/dev/null 2>&1 && [ -S "$runtime/wayland-1" ] && break; sleep 0.05; done
  local ipc
  ipc=$(ls "$runtime"/sway-ipc.*)
  swaymsg -s "$ipc" exec "$scene --stamp $*" >/dev/null
  sleep 2
  export WAYLAND_DISPLAY=$runtime/wayland-1
  measure "$name" HEADLESS-1 "$swaypid"
  stop_all
  unset WAYLAND_DISPLAY
}

for run in $(seq "$runs"); do
  run_x "X (Xvfb), demo"
  run_sway "sway (screencopy), demo" "$wayland_scene_bin"
  if [ $xwayland -eq 1 ]; then run_sway "sway (screencopy), demo through Xwayland" "$scene_bin"; fi
  run_x "X (Xvfb), whole screen" --whole
  run_sway "sway (screencopy), whole screen" "$wayland_scene_bin" --whole
  if [ $xwayland -eq 1 ]; then run_sway "sway (screencopy), whole screen through Xwayland" "$scene_bin" --whole; fi
done

echo
echo "| source | pictures/s | sender CPU ms per picture | sender CPU % | X server or compositor CPU % | capture->decoded median / p95 ms | draw->decoded median / p95 ms | decode errors |"
echo "|---|---|---|---|---|---|---|---|"
for r in "${rows[@]}"; do echo "$r"; done
echo
echo "logs: $work"
