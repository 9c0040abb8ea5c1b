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
# The tests that scan from SANE's test backend run under a watchdog (tests/scan/scan_watchdog.sh).
# That backend stops its reader thread with an asynchronous cancel; landing while the thread is
# already on its way out, the cancel leaves a C library lock held and the scan never ends (about
# one process in forty on a busy machine; under the sanitizers it can also leave their allocator
# locked). A scan test still running after 30 seconds has the stacks of its threads printed: a
# thread stuck inside SANE makes it the backend's hang and the test runs again, at most twice; a
# hang in our own code fails at once; a test that fails in time is never run again. The tests
# run again are listed after each pass, with the stacks that sent them back. Any other test that
# hangs fails after ten minutes instead of holding up the whole run.
# run_tests DIR CTEST_ARGS...: ctest in DIR, then the list of retried scan tests; ctest's status.
run_tests() {
  local dir=$1 status=0
  shift
  rm -f "$dir/Testing/scan-watchdog.log"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@") || status=$?
  if [ -s "$dir/Testing/scan-watchdog.log" ]; then
    echo "Scan tests that hung and were judged by the watchdog ($dir/Testing/scan-watchdog.log):"
    cat "$dir/Testing/scan-watchdog.log"
  fi
  # Each reason tests were skipped for (data from outside the repository that is not there).
  if grep -q ': Skipped$' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null; then
    echo "Tests skipped in $dir, by reason:"
    grep -A1 ': Skipped$' "$dir/Testing/Temporary/LastTest.log" | grep -v -e ': Skipped$' -e '^--$' | sort | uniq -c || true
  fi
  return "$status"
}
run_tests build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILTMARK_SANITIZE=ON -DQUILTMARK_BENCH=OFF "$require_data" >/dev/null
cmake --build build-asan -j "$jobs"
# The scans from SANE's test backend too: tests/lsan.supp names what the backend leaks, and the
# watchdog tells a leak check stuck on the allocator lock the backend's cancel left from ours.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  run_tests build-asan -LE e2e

# The checks in .clang-tidy over the sources, tests and benchmarks; any finding fails the run.
scripts/tidy.sh

scripts/fuzz.sh 10
