#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, window and end-to-end tests (on Xvfb), then the
# unit and window tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then a short
# run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# A test that hangs fails after ten minutes instead of holding up the whole run.
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILTMARK_SANITIZE=ON -DQUILTMARK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# The tests that scan from SANE's test backend run in the first pass only: that backend stops
# its reader thread with an asynchronous cancel, which can catch the thread inside the
# sanitizer's allocator and leave it locked, so the test process hangs at its leak check.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" ctest --output-on-failure -j "$jobs" --timeout 600 -LE e2e \
  -E '(SaneScan|SaneFailure|SanePicture|WindowScan)\.')

scripts/fuzz.sh 10
