#!/usr/bin/env bash
# The Debian package as a person gets it: built by scripts/package.sh,
# without lintian errors, installed with apt-get, vym-sender run from
# /usr/bin on an Xvfb of its own (--list --software), and removed again
# without leaving a file behind.
#
#   scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build/release}

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

deb=$(scripts/package.sh "$build" | tail -1)
echo "-- package $deb"
echo "-- lintian"
# lintian warns that it runs as root in CI; only its findings count.
lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian reports errors"; exit 1; }

work=$(mktemp -d /tmp/vym-package-test.XXXXXX)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- apt-get install"
"${apt[@]}" install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for f in /usr/bin/vym-sender /usr/bin/vym-launch /usr/share/man/man1/vym-sender.1.gz \
  /usr/share/man/man1/vym-launch.1.gz /usr/lib/systemd/user/vym-launch.service; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done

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
