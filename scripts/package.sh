#!/usr/bin/env bash
# Builds the Debian package (vym-sender and vym-launch, their manual pages,
# the systemd user unit and the README) with CPack; the package's library
# dependencies come from dpkg-shlibdeps. Prints the package's path last.
#
#   scripts/package.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build/release}
case "$build" in /*) ;; *) build=$root/$build ;; esac

for tool in dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: install Debian's dpkg-dev" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# CPack builds what is out of date (the whole tree, with the tests) before
# it installs into its staging directory.
cmake --build "$build" -j"$(nproc)" >&2
(cd "$build" && cpack -G DEB >&2)
deb=$(ls -t "$build"/vym-sender_*.deb | head -1)
echo "$deb"
