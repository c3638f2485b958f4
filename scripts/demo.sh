#!/usr/bin/env bash
# Shows the sender at work: installs what is missing, builds, starts an X
# server of its own (1920 x 1080) with a moving scene on it, the sender, and
# the receiver under the name of the forwarder ("adb"), which is the only
# program the sender admits. After about 15 seconds it prints the sender's
# log and the receiver's summary and saves the last picture as a PNG.
#
#   scripts/demo.sh                  on a virtual screen of its own
#   scripts/demo.sh --live           capture your own screen (DISPLAY) and show the stream in a window
#   scripts/demo.sh --wayland        on a headless sway of its own (screen copy), the scene under its Xwayland
#   scripts/demo.sh --seconds 30     run longer
#
# Every process it starts is stopped again by its process ID.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

live=0
wayland=0
seconds=15
port=7777
while [ $# -gt 0 ]; do
  case "$1" in
    --live) live=1 ;;
    --wayland) wayland=1 ;;
    --seconds) seconds=$2; shift ;;
    --port) port=$2; shift ;;
    *) echo "usage: scripts/demo.sh [--live | --wayland] [--seconds N] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
if [ $live -eq 1 ] && [ -z "${DISPLAY:-}" ]; then
  echo "--live needs DISPLAY set to the screen to capture" >&2
  exit 2
fi

scripts/install-deps.sh

build="$root/build/demo"
echo "== building into $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vym-sender vym-receiver vym-scene >/dev/null

work=$(mktemp -d /tmp/vym-demo.XXXXXX)
pids=()
stop_all() {
  # Newest first, each by the ID it was started with.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap stop_all EXIT

if [ $wayland -eq 1 ]; then
  # sway refuses to run as root: then it runs as the unprivileged user
  # "nobody", in a runtime directory of its own inside the work directory.
  echo "== starting sway headless 1920x1080"
  chmod 711 "$work"
  runtime="$work/sway-runtime"
  mkdir -m 700 "$runtime"
  printf 'output HEADLESS-1 mode 1920x1080 position 0 0 bg #000000 solid_color\ndefault_border none\n' >"$work/sway.config"
  chmod 644 "$work/sway.config"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    ls "$runtime"/sway-ipc.* >/dev/null 2>&1 && [ -S "$runtime/wayland-1" ] && break
    sleep 0.05
  done
  [ -S "$runtime/wayland-1" ] || { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
  export WAYLAND_DISPLAY="$runtime/wayland-1"
  echo "   compositor $WAYLAND_DISPLAY"
  # The scene is an X client: sway starts Xwayland for it and shows its window.
  swaymsg -s "$(ls "$runtime"/sway-ipc.*)" exec "$build/tools/scene/vym-scene" >/dev/null
  sleep 1
elif [ $live -eq 0 ]; then
  echo "== starting Xvfb 1920x1080"
  Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
  echo "   display $DISPLAY"
  "$build/tools/scene/vym-scene" &
  pids+=($!)
fi

# The monitor to capture: sway's output, or the first one RandR lists (its
# name is the last field).
if [ $wayland -eq 1 ]; then
  monitor=HEADLESS-1
else
  monitor=$(xrandr --listmonitors | awk 'NR == 2 { print $NF }')
  [ -n "$monitor" ] || { echo "no monitor found on $DISPLAY"; exit 1; }
fi
echo "== monitor $monitor; the sender lists:"
"$build/vym-sender" --list --software --device "$monitor" 2>&1 | sed 's/^/   /' || true

echo "== starting vym-sender --software --device $monitor --port $port"
"$build/vym-sender" --software --device "$monitor" --port "$port" 2>"$work/sender.log" &
sender=$!
pids+=($sender)

# The sender admits only the forwarder, so the receiver runs under its name
# (a copy: the sender looks at /proc/PID/exe, which resolves symbolic links).
cp "$build/tools/receiver/vym-receiver" "$work/adb"
receiver_args=(--port "$port" --seconds "$seconds" --png "$work/last-picture.png" --wait 30)
[ $live -eq 1 ] && receiver_args+=(--window)
echo "== starting the receiver as $work/adb for $seconds s"
"$work/adb" "${receiver_args[@]}" >"$work/receiver.log" 2>&1 &
receiver=$!
pids+=($receiver)
receiver_status=0
wait "$receiver" || receiver_status=$?

# The receiver has closed the connection; the sender ends on its own.
sender_status=0
for _ in $(seq 40); do
  kill -0 "$sender" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$sender" 2>/dev/null; then
  echo "   the sender did not end by itself; stopping it"
fi
kill "$sender" 2>/dev/null || true
wait "$sender" || sender_status=$?

echo
echo "== sender log (exit code $sender_status)"
cat "$work/sender.log"
echo
echo "== receiver (exit code $receiver_status)"
grep -v '^at ' "$work/receiver.log" || true
echo
if [ -f "$work/last-picture.png" ]; then
  echo "The last decoded picture is $work/last-picture.png"
else
  echo "No picture was saved; logs are in $work"
fi
