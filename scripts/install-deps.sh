#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Quiltmark needs.
set -euo pipefail
packages=(
  cmake ninja-build pkgconf g++ clang clang-tidy
  qt6-base-dev libfontconfig-dev libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev libxcb-randr0-dev
  libpng-dev zlib1g-dev libdeflate-dev libgif-dev libimagequant-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsane1 sane-utils libtiff-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool xclip trayer openbox imagemagick fonts-dejavu-core xterm xfonts-base
  qt6-wayland dbus libglib2.0-bin python3-gi gir1.2-glib-2.0
  sway swaybg xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire wtype wl-clipboard grim
  dpkg-dev file lintian desktop-file-utils appstream man-db groff-base
  gdb procps
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
