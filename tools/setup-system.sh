#!/usr/bin/env bash
# Installs the Debian packages Zemno builds and tests with (skips what is there).
set -euo pipefail
PKGS=(build-essential libsdl2-dev libgtest-dev sdcc xvfb freeglut3-dev libgl-dev libx11-dev libgl1-mesa-dri)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
