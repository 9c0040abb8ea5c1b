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
# shellcheck source=tests/e2e/private_desktop.sh
source "$here/private_desktop.sh"

teardown() {
    stop_private_desktop
    rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM

start_private_desktop 1920x1080x24 || { echo "run_e2e: no X server" >&2; exit 1; }

echo "run_e2e: $test_script on $DISPLAY"
bash "$here/e2e_lib.sh" "$test_script" "$@"
status=$?
if [ $status -ne 0 ]; then
    echo "run_e2e: $test_script failed ($status)" >&2
    [ -s "$scratch/trayer.log" ] && sed 's/^/trayer: /' "$scratch/trayer.log" >&2
fi
exit $status
