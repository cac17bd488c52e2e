#!/usr/bin/env bash
# Builds Zemno with AddressSanitizer and UndefinedBehaviorSanitizer in its own
# build folder and runs every test: C++ (ctest) and Python (pytest, with the
# sanitizer runtimes preloaded into the interpreter). Any report fails the run;
# the reports stay in <build>/reports.
#
#   bash tools/sanitize.sh            # Python from .venv (tools/install.sh makes it)
#   PYTHON=/path/to/python JOBS=8 BUILD=build/asan bash tools/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-.venv/bin/python}
# Absolute, but not resolved: a virtual environment's interpreter is a link.
PYTHON=$(cd "$(dirname "$PYTHON")" && pwd)/$(basename "$PYTHON")
BUILD=${BUILD:-build/sanitize}
JOBS=${JOBS:-$(nproc)}
CXX=${CXX:-c++}
SANITIZERS=address,undefined

# The interpreter is not built with the sanitizers: their runtimes come first
# into it (the build's stub generator and pytest), and its own leaks at exit
# are not ours to report.
preload="$("$CXX" -print-file-name=libasan.so):$("$CXX" -print-file-name=libubsan.so)"

cmake -S . -B "$BUILD" -G Ninja -DZEMNO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$CXX" -DPython_EXECUTABLE="$PYTHON" \
  -DZEMNO_STUBGEN_ENV="LD_PRELOAD=$preload;ASAN_OPTIONS=detect_leaks=0;PYTHONMALLOC=malloc" \
  -DCMAKE_CXX_FLAGS="-fsanitize=$SANITIZERS -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$SANITIZERS" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$SANITIZERS"
cmake --build "$BUILD" -j "$JOBS"

reports=$(cd "$BUILD" && pwd)/reports
rm -rf "$reports"
mkdir -p "$reports"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Reports go to files as well, so that one in a child process (a launcher run,
# a test's own subprocess) counts even where the test expects it to fail.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
asan="abort_on_error=0:strict_init_order=1:log_path=$reports/asan"

status=0
ASAN_OPTIONS="$asan:detect_leaks=1" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -E '^Xvfb' || status=1
# The tests of real windows load the system's X and GL libraries, whose own
# allocations at exit (some in drivers already unloaded) are not ours to report.
ASAN_OPTIONS="$asan:detect_leaks=0" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -R '^Xvfb' || status=1

LD_PRELOAD="$preload" ASAN_OPTIONS="$asan:detect_leaks=0" PYTHONMALLOC=malloc PYTHONPATH="$BUILD/python" \
  "$PYTHON" -m pytest tests/python -q -p no:cacheprovider || status=1

if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    head -n 60 "$report" >&2
  done
  status=1
else
  echo "sanitizers: no reports"
fi
exit $status
