#!/bin/bash
# run_e2e.sh TEST [ARGS...]: runs one end-to-end test script on a private X server with a tray.
#
# Starts Xvfb (1920x1080x24) on a free display, waits until it answers, gives the test private
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME folders, starts trayer as the tray host, runs
# `bash TEST ARGS...` and takes everything down again, whatever the test's outcome. The test
# sees DISPLAY, E2E_DIR (a scratch folder) and the helper functions of e2e_lib.sh.
set -u

test_script=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in Xvfb xdpyinfo xwininfo xdotool xclip trayer; do
    if ! command -v "$tool" >/dev/null; then
        echo "run_e2e: $tool is missing (install xvfb x11-utils xdotool xclip trayer)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d /tmp/quiltmark-e2e.XXXXXX)
xvfb_pid=
trayer_pid=

teardown() {
    # Only what this script started, by process id.
    if [ -n "$trayer_pid" ]; then kill "$trayer_pid" 2>/dev/null; wait "$trayer_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
number=$(head -n1 "$scratch/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "run_e2e: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
    echo "run_e2e: $DISPLAY does not answer" >&2
    exit 1
fi

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME"
export E2E_DIR="$scratch/work"
mkdir -p "$E2E_DIR"
unset XDG_SESSION_TYPE WAYLAND_DISPLAY QT_QPA_PLATFORM

trayer --edge top --align left --widthtype request --height 32 --SetDockType false --transparent false \
    >"$scratch/trayer.log" 2>&1 &
trayer_pid=$!
for _ in $(seq 100); do
    xdotool search --classname trayer >/dev/null 2>&1 && break
    sleep 0.1
done

echo "run_e2e: $test_script on $DISPLAY"
bash "$here/e2e_lib.sh" "$test_script" "$@"
status=$?
if [ $status -ne 0 ]; then
    echo "run_e2e: $test_script failed ($status)" >&2
    [ -s "$scratch/trayer.log" ] && sed 's/^/trayer: /' "$scratch/trayer.log" >&2
fi
exit $status
