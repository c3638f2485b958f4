#!/usr/bin/env bash
# Installs what is missing, checks that the sources are formatted, builds,
# and runs every test: first the normal build and its Debian package, then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded parts' tests under ThreadSanitizer, then the fuzz targets for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

echo "== formatting"
scripts/check-format.sh

jobs=$(nproc)
build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== release build"
build "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs")

# The Debian package, built as a person builds it (its own tree, without
# the tests): lintian, apt-get install, the installed vym-sender on Xvfb and
# vym-launch through adb (with the release build's device stand-in), removal.
echo "== Debian package"
scripts/test-package.sh "$root/build/release"

echo "== sanitizer build"
build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVYM_SANITIZE=ON
(cd "$root/build/sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

echo "== thread sanitizer build"
# The X, Wayland, portal and link tests, the asynchronous encoder's, and
# those of the band workers and the paths they split (the parts with
# threads of their own), and the programs they run;
# optimised, so that the sender keeps its pace beside the servers on a
# small machine.
build "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYM_THREAD_SANITIZE=ON
(cd "$root/build/tsan" && TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt" \
  ctest --output-on-failure -j"$jobs")

if command -v clang++ >/dev/null && [ -d "$root/fuzz" ]; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DVYM_FUZZ=ON
  for target in "$root"/build/fuzz/fuzz/*/fuzz_*; do
    [ -x "$target" ] || continue
    corpus="$root/build/fuzz/corpus-$(basename "$target")"
    mkdir -p "$corpus"
    # A target's own inputs to start from (answers a compositor has been
    # seen to send, and ones that broke the program), read but not written.
    seeds="$root/fuzz/$(basename "$(dirname "$target")")/corpus"
    [ -d "$seeds" ] || seeds=
    echo "-- $(basename "$target")"
    "$target" -max_total_time=30 -rss_limit_mb=2048 "$corpus" ${seeds:+"$seeds"} 2>&1 | tail -3
    [ "${PIPESTATUS[0]}" -eq 0 ]
  done
fi
# The Windows build (installing mingw-w64, Wine 8 and Xvfb when missing):
# the launcher contract, unit and platform contract tests under Wine.
echo "== Windows build under Wine"
scripts/test-windows.sh

echo "all tests passed"
