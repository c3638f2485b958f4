#!/usr/bin/env bash
# The Debian package as a person gets it: built by scripts/package.sh,
# without lintian errors, installed with apt-get (its systemd user unit
# checked by systemd-analyze), vym-sender run from
# /usr/bin on an Xvfb of its own (--list --software), the installed
# vym-launch streaming through Debian's adb to the device stand-in of the
# delay benchmark, and removed again without leaving a file behind.
#
#   scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build/release}

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

work=$(mktemp -d /tmp/vym-package-test.XXXXXX)
xpid= apid= lpid=
cleanup() {
  for pid in $lpid $apid $xpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The package as a person builds it, in its own tree without the tests;
# the device stand-in comes from the test build.
deb=$(scripts/package.sh | tail -1)
echo "-- package $deb"
echo "-- lintian"
lintian_code=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_code=$?
# lintian warns that it runs as root in CI; only its findings count.
grep -v "running with root privileges" "$work/lintian.log" || true
[ "$lintian_code" -eq 0 ] || { echo "lintian reports errors"; exit 1; }

echo "-- apt-get install"
"${apt[@]}" install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for f in /usr/bin/vym-sender /usr/bin/vym-launch /usr/share/man/man1/vym-sender.1.gz \
  /usr/share/man/man1/vym-launch.1.gz /usr/lib/systemd/user/vym-launch.service; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done

echo "-- systemd user unit"
# systemd finds ExecStart's vym-launch and the manual page it names.
mkdir -p "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --user /usr/lib/systemd/user/vym-launch.service

echo "-- vym-sender --list --software from /usr/bin on Xvfb"
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(tr -d '\n' <"$work/display")
code=0
env -u WAYLAND_DISPLAY DISPLAY="$display" /usr/bin/vym-sender --list --software >"$work/list.log" 2>&1 || code=$?
cat "$work/list.log"
[ "$code" -eq 0 ] || { echo "vym-sender --list exited with $code"; exit 1; }
monitor=$(sed -n 's/^adapter 0 (.*): output 0 = \(.*\)  [0-9]*x[0-9]*$/\1/p' "$work/list.log")
[ -n "$monitor" ] || { echo "no monitor listed"; exit 1; }
# With a monitor named, the encoders the package's libraries bring are set
# up for its picture size.
env -u WAYLAND_DISPLAY DISPLAY="$display" /usr/bin/vym-sender --list --software --device "$monitor" \
  >"$work/encoder.log" 2>&1
grep "^using encoder" "$work/encoder.log" || { cat "$work/encoder.log"; echo "no encoder set up"; exit 1; }
/usr/bin/vym-sender --version | grep -q "^vym-sender "
/usr/bin/vym-launch --version | grep -q "^vym-launch "
[ "$(/usr/bin/vym-sender --help | head -1)" = "Usage: vym-sender [OPTION]..." ]

echo "-- the installed vym-launch and vym-sender through Debian's adb"
# A private adb server (its key in a HOME of its own) and a device stand-in
# that it reaches over TCP; the launcher finds the sender beside it.
bench=$build/bench/adb_delay/adb_delay
export HOME=$work ANDROID_ADB_SERVER_PORT=$((20000 + RANDOM % 20000))
/usr/bin/adb server nodaemon >"$work/adb-server.log" 2>&1 &
apid=$!
for _ in $(seq 100); do /usr/bin/adb devices >/dev/null 2>&1 && break; sleep 0.1; done
port=$((20000 + RANDOM % 20000))
env -u WAYLAND_DISPLAY DISPLAY="$display" /usr/bin/vym-launch --port "$port" >"$work/launch.log" 2>&1 &
lpid=$!
"$bench" through-launcher "$port" 3 | tee "$work/stream.log"
kill -TERM "$lpid"
lcode=0
wait "$lpid" || lcode=$?
lpid=
# Debian's adb server has been seen to abort on its own once the stand-in
# disconnects, after the stream; the stream is what this checks.
if ! kill "$apid" 2>/dev/null; then
  echo "note: the adb server had ended by itself; the end of its log:"
  tail -5 "$work/adb-server.log" || true
fi
wait "$apid" 2>/dev/null || true
apid=
grep -q "^through adb: [1-9][0-9]* pictures" "$work/stream.log" || { cat "$work/launch.log"; echo "no pictures through adb"; exit 1; }
[ "$lcode" -eq 0 ] || { cat "$work/launch.log"; echo "vym-launch ended with $lcode on SIGTERM"; exit 1; }

echo "-- apt-get remove"
files=$(dpkg-query -L vym-sender | while read -r f; do [ -f "$f" ] && echo "$f"; done)
"${apt[@]}" purge vym-sender >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
if dpkg-query -W -f='${Status}' vym-sender 2>/dev/null | grep -q "installed"; then
  echo "vym-sender is still installed"
  exit 1
fi
for f in $files; do
  [ ! -e "$f" ] || { echo "left after removal: $f"; exit 1; }
done
echo "package test passed"
