#!/usr/bin/env bash
# Builds the native test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into BUILDDIR/asan and runs it; any report fails the run.
# usage: tools/test-asan.sh BUILDDIR
# TOLVANE_ASAN_CXX picks the compiler (default g++, the compiler Debian builds
# Qt with, so the Qt tests run on the same C++ runtime). JOBS sets the
# parallelism (default: all cores).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-build}")
dir=$build/asan
cxx=${TOLVANE_ASAN_CXX:-g++}
jobs=${JOBS:-$(nproc)}
mkdir -p "$dir"

# Set before the build as well: test discovery runs the test programs.
# NOTE: leak checking stays on for every test, the Qt ones included: with the
# offscreen platform Qt and the system libraries it loads report no leaks, so
# no suppression list is needed.
export ASAN_OPTIONS=abort_on_error=1:halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No display is needed, and the real user's settings are never touched.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_CONFIG_HOME=$dir/config-home
rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$XDG_CONFIG_HOME"

# Debug: unoptimised code builds in about half the time of an optimised one on
# two cores, and the reports point at exact lines.
cmake -S "$source_dir" -B "$dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DTOLVANE_SANITIZE=address,undefined \
  -DTOLVANE_TESTS=ON -DTOLVANE_BENCH=OFF -DTOLVANE_FUZZ=OFF
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs" --timeout 600
