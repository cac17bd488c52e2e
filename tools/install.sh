#!/usr/bin/env bash
# Creates .venv and installs Zemno into it from this checkout.
# The CMake build directory persists in build/pip, so a reinstall rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-system.sh
[ -x .venv/bin/python ] || python3 -m venv .venv
.venv/bin/pip install -q --upgrade pip
.venv/bin/pip install -q scikit-build-core nanobind cmake ninja
.venv/bin/pip install -q --no-build-isolation -Cbuild-dir=build/pip \
  -Ccmake.define.ZEMNO_BUILD_TESTS=ON "$@" ".[test]"
