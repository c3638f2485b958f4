#!/usr/bin/env bash
# The Windows build under Wine: builds vym-sender.exe and the Windows tests
# (installing the cross compiler, Wine 8 and Xvfb when they are missing),
# then in a Wine prefix of its own, on an Xvfb of its own:
#   - the launcher's contract with the program: messages and exit codes of
#     an unknown option, a bad or refused virtual monitor, a port that cannot
#     be listened on, the listing, and a capture that Wine's DXGI cannot
#     duplicate;
#   - the unit tests and the platform contract test built for Windows.
# Every process it starts is stopped again: wineserver, then the X server by
# its process ID.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-windows-deps.sh --wine
exe=$(scripts/build-windows.sh --tests | tail -1)
tests="$(dirname "$exe")/vym_windows_tests.exe"

work=$(mktemp -d /tmp/vym-wine.XXXXXX)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser engine, and
# without them the prefix is made in seconds and offline.
export WINEDLLOVERRIDES="mscoree=;mshtml="
xvfb_pid=
server_pid=
stop_all() {
  # The Windows processes of this prefix first (services, devices, anything
  # a test left), then the server and the X server, each by its ID.
  if [ -n "$server_pid" ]; then
    wineserver -k 2>/dev/null || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT

Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
# A server of our own, kept running between the programs, so that it has an
# ID to stop and the prefix is not set up again for each run.
mkdir -p "$WINEPREFIX"
wineserver --foreground --persistent &
server_pid=$!
wineboot --init >"$work/wineboot.log" 2>&1

failures=0
passes=0
# expect NAME CODE LINE... -- ARGS: runs the program with ARGS and checks its
# exit code and that each LINE is one whole line of its standard error.
expect() {
  local name=$1 code=$2
  shift 2
  local lines=()
  while [ "$1" != "--" ]; do
    lines+=("$1")
    shift
  done
  shift
  local status=0
  wine "$exe" "$@" >/dev/null 2>"$work/raw" || status=$?
  # A Windows console program ends its lines with CR LF.
  tr -d '\r' <"$work/raw" >"$work/err"
  local ok=1
  [ "$status" -eq "$code" ] || ok=0
  for line in "${lines[@]}"; do
    grep -qxF -- "$line" "$work/err" || ok=0
  done
  if [ $ok -eq 1 ]; then
    passes=$((passes + 1))
    echo "   ok   $name"
  else
    failures=$((failures + 1))
    echo "   FAIL $name: exit code $status (expected $code); standard error:"
    sed 's/^/        /' "$work/err"
  fi
}

echo "-- launcher contract of $exe"
expect "unknown option" 1 "unknown option --bogus" -- --bogus
expect "port 0" 2 "cannot listen on port 0" -- --port 0
expect "bad virtual size" 1 "bad virtual monitor size 1281x800: give WIDTHxHEIGHT with even sides from 320 to 8192" \
  -- --virtual 1281x800
expect "virtual monitor" 2 "virtual monitors are not available on this desktop (Windows makes monitors only through a display driver)" \
  -- --virtual 1280x800 --list
expect "listing" 0 "no H.264 encoder found (0x00000000)" -- --list
# The listing names Wine's display as "adapter I (NAME): output J = DEVICE  WxH".
grep -E '^adapter 0 \(.*\): output 0 = .+  [0-9]+x[0-9]+$' "$work/err" >"$work/outputs" || true
device=$(sed -E 's/^.*: output 0 = (.+)  [0-9]+x[0-9]+$/\1/' "$work/outputs" | head -1)
if [ -z "$device" ]; then
  failures=$((failures + 1))
  echo "   FAIL listing: no adapter and output line"
else
  # Wine's DXGI has no desktop duplication: refused after the retries.
  port=$(shuf -i 20000-60000 -n 1)
  expect "duplication of $device" 2 "DuplicateOutput failed 0x80004001" -- --device "$device" --port "$port"
  # With the capture adapter known, its encoders are asked for with
  # MFTEnum2 (the plain listing above asked MFTEnumEx, as a system without
  # MFTEnum2 is asked).
  expect "encoders of the adapter of $device" 0 "no H.264 encoder found (0x00000000)" -- --list --device "$device"
fi

# Windows N and KN editions have no mfplat.dll: the program still starts
# and says so, rather than being refused by the loader (0xC0000135).
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mfplat=d" expect "no Media Foundation" 3 "Media Foundation is not available" -- --list

# A name outside the ANSI code page comes through the command line and
# into the log as UTF-8.
expect "device name in UTF-8" 2 "monitor Ünïcode€ not found" -- --device "Ünïcode€" --port "$(shuf -i 20000-60000 -n 1)"

echo "-- $(basename "$tests")"
# The last argument is the command-line test's (no manifest there, so the
# ANSI code page).
if wine "$tests" "Ünïcode€Ω" >"$work/tests.log" 2>&1; then
  passes=$((passes + 1))
  echo "   ok   $(grep -E '^\[  PASSED  \]' "$work/tests.log")"
else
  failures=$((failures + 1))
  grep -vE '^\[ (RUN|      OK) ' "$work/tests.log" | sed 's/^/        /'
fi

# The web port answers the page and the WebSocket handshake over Winsock;
# the admission takes only the forwarder, so the tests run as adb.exe.
echo "-- --web over Winsock"
cp "$tests" "$work/adb.exe"
if wine "$work/adb.exe" --gtest_filter='WebDoorWindows.*' >"$work/web.log" 2>&1 &&
  grep -q '^\[  PASSED  \] 1 test' "$work/web.log"; then
  passes=$((passes + 1))
  echo "   ok   the page and the handshake"
else
  failures=$((failures + 1))
  grep -vE '^\[ (RUN|      OK) ' "$work/web.log" | sed 's/^/        /'
fi

if [ "$failures" -eq 0 ]; then
  echo "Windows under Wine: all $passes checks passed"
else
  echo "Windows under Wine: $failures of $((passes + failures)) checks failed"
  exit 1
fi
