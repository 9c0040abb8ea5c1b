# Sourced by run_e2e.sh and scripts/screenshot.sh: a private X desktop in the folder $scratch.
#
# start_private_desktop SCREEN: starts Xvfb with SCREEN (e.g. 1920x1080x24) on a free display and
# waits until it answers, exports DISPLAY and private XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
# E2E_DIR folders under $scratch, starts the window manager named by E2E_WM (none when empty;
# "openbox" with the tests' own configuration) and trayer as the tray host. Returns 1, having
# said why, when the server or the window manager does not come up. stop_private_desktop takes
# down only what it started.

xvfb_pid=
wm_pid=
trayer_pid=

start_private_desktop() {
    # Xvfb picks a free display itself and writes its number once it accepts connections.
    Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp -noreset >"$scratch/display" 2>"$scratch/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        sleep 0.1
    done
    local number
    number=$(head -n1 "$scratch/display" 2>/dev/null)
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        cat "$scratch/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! xdpyinfo >/dev/null 2>&1; then
        echo "$DISPLAY does not answer" >&2
        return 1
    fi

    export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" E2E_DIR="$scratch/work"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    mkdir -p "$XDG_CONFIG_HOME" "$E2E_DIR"
    unset XDG_SESSION_TYPE WAYLAND_DISPLAY QT_QPA_PLATFORM

    case ${E2E_WM:-} in
        "") ;;
        openbox)
            openbox --config-file "$(dirname "${BASH_SOURCE[0]}")/openbox-rc.xml" >"$scratch/wm.log" 2>&1 &
            wm_pid=$!
            # A window manager announces itself on the root window once it manages the screen.
            for _ in $(seq 100); do
                xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
                sleep 0.1
            done
            if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                echo "openbox did not start" >&2
                cat "$scratch/wm.log" >&2
                return 1
            fi
            ;;
        *) echo "unknown window manager '$E2E_WM'" >&2; return 1 ;;
    esac

    # With a tray host a capture hides the window instead of minimising it.
    trayer --edge top --align left --widthtype request --height 32 --SetDockType false --transparent false \
        >"$scratch/trayer.log" 2>&1 &
    trayer_pid=$!
    for _ in $(seq 100); do
        xdotool search --classname trayer >/dev/null 2>&1 && break
        sleep 0.1
    done
}

stop_private_desktop() {
    if [ -n "$trayer_pid" ]; then kill "$trayer_pid" 2>/dev/null; wait "$trayer_pid" 2>/dev/null; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    trayer_pid= wm_pid= xvfb_pid=
}
