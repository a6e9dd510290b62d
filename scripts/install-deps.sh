#!/usr/bin/env bash
# Installs every Debian package Tessvar needs to build, run and test. Idempotent.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6opengl6-dev libgl-dev
  libcurl4-openssl-dev libssl-dev libxml2-dev libxml2-utils libnss3-dev libnss3-tools libzip-dev zipcmp ziptool libpcre2-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libboost-stacktrace-dev libdw-dev libglib2.0-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth openbox x11-utils xdotool xclip wmctrl dosbox xdg-utils libgl1-mesa-dri libglx-mesa0
  cups cups-client cups-bsd libcups2-dev
  python3 openssl curl socat procps psmisc libglib2.0-bin util-linux e2fsprogs xmlsec1 zip unzip
  fonts-dejavu-core fonts-noto-core nginx-light tinyproxy python3-pyftpdlib python3-openssl vsftpd
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
