#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# only those that are missing; as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libx264-dev libopenh264-dev libavcodec-dev libavutil-dev libswscale-dev libyuv-dev libpng-dev
  libxcb1-dev libxcb-randr0-dev libxcb-damage0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-xinput-dev
  libxcb-image0-dev libxcb-dri3-dev libxau-dev
  libwayland-dev wayland-protocols libpipewire-0.3-dev libglib2.0-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xdotool openbox
  sway swaybg xwayland
  dbus mutter pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  clang libclang-rt-14-dev clang-format
  adb dpkg-dev lintian systemd man-db
  nettle-dev chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
