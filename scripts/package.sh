#!/usr/bin/env bash
# Builds the Debian package (vym-sender and vym-launch, their manual pages,
# the systemd user unit and the README) with CPack; the package's library
# dependencies come from dpkg-shlibdeps. Prints the package's path last.
#
# It builds in a tree of its own without the tests (BUILD_TESTING=OFF), so
# that neither GoogleTest nor the tests' libraries are needed, and installs
# the Debian packages the build needs where they are missing (through sudo
# when not run as root).
#
#   scripts/package.sh [BUILD_DIR]     (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build/package}
case "$build" in /*) ;; *) build=$root/$build ;; esac

# What building the two programs and their package needs, and no more.
needed=(build-essential cmake pkg-config dpkg-dev gzip
  libx264-dev libopenh264-dev
  libxcb1-dev libxcb-randr0-dev libxcb-damage0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xinput-dev
  libxcb-dri3-dev libxcb-xtest0-dev libxau-dev libwayland-dev wayland-protocols libpipewire-0.3-dev libglib2.0-dev
  nettle-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing what the build needs: ${missing[*]}" >&2
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
# CPack builds what is out of date before it installs into its staging
# directory.
cmake --build "$build" -j"$(nproc)" >&2
(cd "$build" && cpack -G DEB >&2)
deb=$(ls -t "$build"/vym-sender_*.deb | head -1)
echo "$deb"
