#!/usr/bin/env bash
# Our pipeline on two capture sources with the same moving demo scene at
# 1920 x 1080: the X server (Xvfb, XDamage + XShm) and a wlroots compositor
# (sway headless with the software renderer, screen copy with damage; the
# scene runs as an X client of sway's Xwayland). For each: pictures/s, the
# sender's CPU per picture, the CPU of the X server or compositor, and the
# latencies the receiver measures (capture -> decoded from the capture
# time in the stream; draw -> decoded from the time the scene paints into
# each frame).
#
#   bench/capture_sources/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-10}
warmup=3
sender_bin=$build/vym-sender
receiver_bin=$build/tools/receiver/vym-receiver
scene_bin=$build/tools/scene/vym-scene
for b in "$sender_bin" "$receiver_bin" "$scene_bin"; do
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
  "$sender_bin" --software --device "$device" --port "$port" 2>"$work/$name-sender.log" &
  local spid=$!
  pids+=($spid)
  "$work/adb" --port "$port" --stamp --quiet --warmup "$warmup" --wait 30 >"$work/$name.out" 2>&1 &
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

echo "measuring $seconds s per source after $warmup s warm-up, $(nproc) cores"

# The X server.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
xpid=$!
pids+=($xpid)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
"$scene_bin" --stamp &
pids+=($!)
sleep 0.5
measure "X (Xvfb)" "$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')" "$xpid"
stop_all
unset DISPLAY

# sway, as an unprivileged user when we are root (it refuses root).
runtime=$work/sway-runtime
mkdir -m 700 "$runtime"
printf 'output HEADLESS-1 mode 1920x1080 position 0 0 bg #000000 solid_color\ndefault_border none\n' >"$work/sway.config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$runtime"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
swaypid=$!
pids+=($swaypid)
for _ in $(seq 200); do ls "$runtime"/sway-ipc.* >/dev/null 2>&1 && [ -S "$runtime/wayland-1" ] && break; sleep 0.05; done
ipc=$(ls "$runtime"/sway-ipc.*)
swaymsg -s "$ipc" exec "$scene_bin --stamp" >/dev/null
sleep 2
export WAYLAND_DISPLAY=$runtime/wayland-1
measure "sway (screencopy)" HEADLESS-1 "$swaypid"
stop_all

echo
echo "| source | pictures/s | sender CPU ms per picture | sender CPU % | X server or compositor CPU % | capture->decoded median / p95 ms | draw->decoded median / p95 ms | decode errors |"
echo "|---|---|---|---|---|---|---|---|"
for r in "${rows[@]}"; do echo "$r"; done
echo
echo "logs: $work"
