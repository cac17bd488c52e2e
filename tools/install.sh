#!/usr/bin/env bash
# Creates .venv and installs Zemno into it from this checkout; with --test also
# the test packages and the C++ tests. Usage: install.sh [--test] [pip options...]
# The CMake build directory persists in build/pip, so a reinstall rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF package=.
if [ "${1:-}" = "--test" ]; then
  tests=ON package=".[test]"
  shift
  bash tools/setup-system.sh --test
else
  bash tools/setup-system.sh
fi
[ -x .venv/bin/python ] || python3 -m venv .venv
.venv/bin/pip install -q --upgrade pip
# pyproject.toml's build requirements: the build runs without isolation so that build/pip persists.
# Each quoted item is one requirement: a version range keeps its comma, a marker its quotes.
mapfile -t build_requires < <(sed -n 's/^requires = \[\(.*\)\]$/\1/p' pyproject.toml | grep -o '"[^"]*"' | tr -d '"')
.venv/bin/pip install -q "${build_requires[@]}" cmake ninja
.venv/bin/pip install -q --no-build-isolation -Cbuild-dir=build/pip \
  -Ccmake.define.ZEMNO_BUILD_TESTS=$tests "$@" "$package"
