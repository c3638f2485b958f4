#!/usr/bin/env bash
# Installs what the Windows build needs, only what is missing: CMake and the
# mingw-w64 cross compiler, and with --wine also what the Windows tests
# need: GoogleTest's sources to build them with, Wine 8 to run them on and
# an X server for Wine.
#
#   scripts/install-windows-deps.sh           compiler only
#   scripts/install-windows-deps.sh --wine    compiler, GoogleTest, Wine and Xvfb
set -euo pipefail

packages=(cmake g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
if [ "${1:-}" = "--wine" ]; then
  packages+=(googletest wine wine64 xvfb)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q >&2
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
