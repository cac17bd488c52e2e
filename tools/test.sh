#!/usr/bin/env bash
# Installs Zemno with its test extra and runs every test: C++ (ctest) and Python (pytest).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install.sh --test
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
.venv/bin/ctest --test-dir build/pip --output-on-failure -j "$(nproc)"
.venv/bin/python -m pytest tests/python -q
