#!/usr/bin/env bash
# Builds the Windows program, vym-sender.exe, with the mingw-w64 cross
# compiler (installed first when it is missing) into build/windows, checks
# that it is a 64-bit executable that imports only what every Windows 10
# has, and prints its path as the last line. Build output goes to standard error.
#
#   scripts/build-windows.sh             the program
#   scripts/build-windows.sh --tests     the program and the Windows tests
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets=(vym-sender)
[ "${1:-}" = "--tests" ] && targets+=(vym_windows_tests nvenc_stub)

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
# linked in. What is left must be on every edition of Windows 10 as
# installed: Media Foundation (mfplat.dll) is missing from the N and KN
# editions and is loaded at run time, and so are the functions that a
# Windows 10 as first released may lack (per-monitor DPI awareness v2,
# MFTEnum2) and the NVIDIA driver's, which only a PC with that driver has;
# an import of any of them would keep the program from starting at all.
# The check below knows these by name; it does not compare every import
# with the exports of Windows 10 1507. (BCryptHash, for the WebSocket
# handshake, is in every Windows 10.)
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|msvcrt|ws2_32|iphlpapi|winmm|d3d11|dxgi|bcrypt|crypt32)\.dll$'
late_functions='^(SetProcessDpiAwarenessContext|SetProcessDpiAwareness|MFTEnum2|NvEncodeAPIGetMaxSupportedVersion)$'
imports=$($objdump -p "$exe")
foreign=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$imports" | grep -Ev "$system_dlls" || true)
if [ -n "$foreign" ]; then
  echo "$exe imports DLLs that a clean Windows 10 may lack: $foreign" >&2
  exit 1
fi
# Import rows: address, hint, name.
late=$(awk '/DLL Name:/ { dll = 1; next } dll && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' <<<"$imports" |
  grep -E "$late_functions" || true)
if [ -n "$late" ]; then
  echo "$exe imports functions that a clean Windows 10 may lack: $late" >&2
  exit 1
fi
echo "$exe"
