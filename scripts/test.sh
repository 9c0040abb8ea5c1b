#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, window and end-to-end tests (on Xvfb), then the
# unit and window tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then a short
# run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Tests that need data from outside the repository (the image test suites, the TWAIN Source
# Manager's source) are skipped without it, unless QUILTMARK_REQUIRE_TEST_DATA=ON asks for it.
require_data=-DQUILTMARK_REQUIRE_TEST_DATA=${QUILTMARK_REQUIRE_TEST_DATA:-OFF}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$require_data" >/dev/null
cmake --build build -j "$jobs"
# The tests that scan from SANE's test backend. That backend stops its reader thread with an
# asynchronous cancel; landing while the thread is already on its way out, the cancel leaves a
# C library lock held and the scan never ends (about one process in forty, more on a busy
# machine). The hang is the backend's: those tests run apart, with a short time limit, and one
# that fails is run again, at most twice. Any other test that hangs fails after ten minutes
# instead of holding up the whole run.
sane_tests='(SaneScan|SaneFailure|SanePicture|WindowScan)\.|^e2e_sane_scan_journey$'
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 -E "$sane_tests")
(cd build && ctest --output-on-failure -j "$jobs" --timeout 60 --repeat until-pass:3 -R "$sane_tests")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILTMARK_SANITIZE=ON -DQUILTMARK_BENCH=OFF "$require_data" >/dev/null
cmake --build build-asan -j "$jobs"
# The scans from SANE's test backend run in the first pass only: its asynchronous cancel can
# also catch the reader thread inside the sanitizer's allocator and leave that locked.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" ctest --output-on-failure -j "$jobs" --timeout 600 -LE e2e \
  -E "$sane_tests")

scripts/fuzz.sh 10
