#!/usr/bin/env bash
# Builds the Windows program, vym-sender.exe, with the mingw-w64 cross
# compiler (installed first when it is missing) into build/windows, checks
# that it is a 64-bit executable that needs only Windows' own DLLs, and
# prints its path as the last line. Build output goes to standard error.
#
#   scripts/build-windows.sh             the program
#   scripts/build-windows.sh --tests     the program and the Windows tests
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets=(vym-sender)
[ "${1:-}" = "--tests" ] && targets+=(vym_windows_tests)

scripts/install-windows-deps.sh

build="$root/build/windows"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >&2
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >&2

exe="$build/vym-sender.exe"
objdump=x86_64-w64-mingw32-objdump
if ! $objdump -f "$exe" | grep -q 'file format pei-x86-64'; then
  echo "$exe is not a 64-bit Windows executable" >&2
  exit 1
fi
# The DLLs of the mingw-w64 run time (libstdc++, libgcc, winpthread) are
# linked in; anything that is not part of Windows would be missing on a PC.
system_dlls='^(kernel32|user32|gdi32|ole32|oleaut32|ws2_32|iphlpapi|winmm|d3d11|dxgi|mfplat|msvcrt|ucrtbase|api-ms-win-.*)\.dll$'
foreign=$($objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | grep -Ev "$system_dlls" || true)
if [ -n "$foreign" ]; then
  echo "$exe needs DLLs that are not Windows' own: $foreign" >&2
  exit 1
fi
echo "$exe"
