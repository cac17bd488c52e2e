#!/usr/bin/env bash
# Installs the Debian packages Zemno builds with (skips what is there); with
# --test also those its tests need. Usage: setup-system.sh [--test]
set -euo pipefail
# The compiler, Python's venv and headers, SDL2, and freeglut for the OpenGL
# window (the GL and X11 headers come with libsdl2-dev and freeglut3-dev).
PKGS=(build-essential python3-venv python3-dev libsdl2-dev freeglut3-dev)
if [ "${1:-}" = "--test" ]; then
  # GoogleTest; Xvfb for the window tests (Mesa's software GL comes with
  # freeglut3-dev); sdcc to check the committed ROM images against their sources.
  PKGS+=(libgtest-dev xvfb sdcc)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
