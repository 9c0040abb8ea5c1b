#!/bin/bash
# run_wayland_e2e.sh TEST [ARGS...]: runs one end-to-end test script in a private headless Wayland
# session (see wayland_session.sh) and takes the session down again, whatever the outcome. The
# test sees WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, E2E_DIR (a scratch folder), the helpers of
# e2e_lib.sh and wayland_lib.sh. Without the session's tools it skips (status 77) and says which
# are missing; scripts/install-deps.sh installs them.
set -u

test_script=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/wayland_session.sh
source "$here/wayland_session.sh"

missing=$(wayland_tools_missing)
if [ -n "$missing" ]; then
    echo "run_wayland_e2e: SKIP: missing$missing (scripts/install-deps.sh installs them)" >&2
    exit 77
fi

# xdg-desktop-portal-wlr writes every screenshot to the same /tmp/out.png: one session at a time
# on this machine, whichever checkout runs it.
exec 9>/tmp/quiltmark-wayland-session.lock
flock -w 150 9 || { echo "run_wayland_e2e: another Wayland session kept the lock for 150 s" >&2; exit 1; }

scratch=$(mktemp -d /tmp/quiltmark-wayland.XXXXXX)
teardown() {
    stop_wayland_session
    rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM

start_wayland_session 1920x1080 || { echo "run_wayland_e2e: no Wayland session" >&2; exit 1; }
export E2E_DIR="$scratch/work"
mkdir -p "$E2E_DIR"

echo "run_wayland_e2e: $test_script on $WAYLAND_DISPLAY"
bash "$here/e2e_lib.sh" "$test_script" "$@"
status=$?
[ $status -ne 0 ] && echo "run_wayland_e2e: $test_script failed ($status)" >&2
exit $status
