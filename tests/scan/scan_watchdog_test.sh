#!/bin/bash
# scan_watchdog_test.sh WATCHDOG HANG_PROBE TEST_CONF: the scan watchdog against real hangs, one
# inside SANE's test backend and one in our task thread, with gdb reading the real stacks.
set -u
watchdog=$1
probe=$2
test_conf=$3

scratch=$(mktemp -d /tmp/quiltmark-watchdog.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $case_name: $*" >&2
    sed 's/^/  stderr: /' "$scratch/stderr" >&2
    failures=$((failures + 1))
}

# The test backend alone, sending a 200 mm square at 1200 dpi in blocks of 64 KiB with a pause
# of 0.2 seconds after each: a scan of over four minutes.
export SANE_CONFIG_DIR=$scratch/sane
mkdir -p "$SANE_CONFIG_DIR"
echo test >"$SANE_CONFIG_DIR/dll.conf"
sed -e 's/^resolution .*/resolution 1200.0/' -e 's/^br_x .*/br_x 200.0/' -e 's/^br_y .*/br_y 200.0/' \
    -e 's/^read-delay .*/read-delay true/' -e 's/^read-delay-duration .*/read-delay-duration 200000/' \
    "$test_conf" >"$SANE_CONFIG_DIR/test.conf"

# run_case NAME WATCHDOG_OPTIONS -- PROBE_ARGS...: runs the probe under the watchdog with a
# 2-second limit; sets status, runs (how often the probe started) and the files stderr and log.
run_case() {
    case_name=$1
    shift
    local options=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    rm -f "$scratch/runs" "$scratch/log" "$scratch/marker"
    touch "$scratch/log"
    status=0
    HANG_PROBE_RUNS=$scratch/runs bash "$watchdog" --limit 2 --log "$scratch/log" "${options[@]}" "$probe" "$@" \
        2>"$scratch/stderr" || status=$?
    runs=$(wc -l <"$scratch/runs" 2>/dev/null || echo 0)
}
expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1"; }
expect_runs() { [ "$runs" -eq "$1" ] || fail "the probe ran $runs times, expected $1"; }
expect_said() { grep -qF -- "$1" "$scratch/stderr" || fail "stderr does not say '$1'"; }
expect_logged() { grep -qxF -- "$1" "$scratch/log" || fail "the log does not hold '$1' but: $(cat "$scratch/log")"; }
# The log's own lines; the stacks under them are indented.
log_lines() { grep -c -v '^ ' "$scratch/log"; }
expect_log_lines() { [ "$(log_lines)" -eq "$1" ] || fail "the log holds $(log_lines) entries, expected $1"; }

# A test that ends in time keeps its status, a failure included, and is not run again.
for code in 0 3; do
    run_case "exit $code" -- exit "$code"
    expect_status "$code"
    expect_runs 1
    [ -s "$scratch/stderr" ] && fail "the watchdog said something"
    expect_log_lines 0
done

# Hung inside the backend once: the stacks are shown, the second run passes, and the retry is
# said on stderr and in the log.
run_case "SANE once" --name probe -- sane-reading "$scratch/marker"
expect_status 0
expect_runs 2
expect_said "still running after 2 s (run 1 of 3)"
expect_said "libsane-test.so"
expect_said "the backend's hang, not ours: running it again (run 2 of 3)"
grep -q '^probe: process [0-9]*, Thread [0-9]* is stuck inside SANE: #.*libsane.*; run again$' "$scratch/log" ||
    fail "the log does not say which thread was inside SANE: $(cat "$scratch/log")"
expect_log_lines 1
grep -q '^    #.*libsane-test' "$scratch/log" || fail "the log does not hold the stacks"

# Hung inside the backend every time: as many runs as allowed, then a failure.
run_case "SANE always" --name probe --attempts 2 -- sane-reading
expect_status 124
expect_runs 2
expect_said "the backend's hang on all 2 runs: failing"
grep -q '^probe: process [0-9]*, Thread [0-9]* is stuck inside SANE: .*; failed, the backend hung on all 2 runs$' \
    "$scratch/log" || fail "the log does not say that the last run hung too: $(cat "$scratch/log")"
expect_log_lines 2

# Hung in our own task thread with a scan open: SANE's reader thread, waiting to write what
# nobody reads, is not what hangs. One run, a failure, and the threads in our scanning code named.
run_case "our own hang" --name probe -- stops-reading
expect_status 124
expect_runs 1
expect_said "no thread is stuck inside SANE: the hang is ours"
grep -q "^  process [0-9]*, Thread [0-9]*: #[0-9]* .*qm::TaskThread::wait (.*) at .*/src/scan/TaskThread.cpp:[0-9]*$" \
    "$scratch/stderr" || fail "the task thread's frame in TaskThread.cpp is not named"
expect_logged "probe: hung in our own code; failed"

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
