#!/bin/bash
# e2e_lib.sh TEST [ARGS...]: the helpers end-to-end tests use, then the test itself.
# Run through run_e2e.sh, which provides the X server, the tray and the folders.
set -u

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${QM_LOG:-}" ] && [ -s "$QM_LOG" ]; then sed 's/^/quiltmark: /' "$QM_LOG" >&2; fi
    exit 1
}

step() { echo "-- $*"; }

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false after SECONDS.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# write_settings "Key=Value"...: the settings file with these values in the default set.
write_settings() {
    mkdir -p "$XDG_CONFIG_HOME/quiltmark"
    {
        echo "[CAPTUREINFO]"
        for line in "$@"; do echo "$line"; done
    } >"$XDG_CONFIG_HOME/quiltmark/dedizizu.ini"
}

QM_PID=
QM_LOG=
# start_quiltmark PROGRAM ARGS...: runs the program in the background (QM_PID, output in QM_LOG).
start_quiltmark() {
    QM_LOG="$E2E_DIR/quiltmark.log"
    "$@" >"$QM_LOG" 2>&1 &
    QM_PID=$!
}

quiltmark_running() { [ -n "$QM_PID" ] && kill -0 "$QM_PID" 2>/dev/null; }

# Whether the main window (caption "Quiltmark ...") is on screen; the tray icon does not count.
main_window_visible() {
    local icon window
    icon=$(tray_icon_window) || icon=none
    for window in $(xdotool search --onlyvisible --pid "$QM_PID" --name '^Quiltmark' 2>/dev/null); do
        [ "$(printf '0x%x' "$window")" != "$icon" ] && return 0
    done
    return 1
}

# The tray icon: the program's window that trayer's panel embedded.
tray_icon_window() {
    local panel icon
    panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n1)
    [ -n "$panel" ] || return 1
    for icon in $(xwininfo -tree -id "$panel" 2>/dev/null | awk '/\("quiltmark" / {print $1}'); do
        if [ "$(xwininfo -id "$icon" 2>/dev/null | awk '/Map State/ {print $3}')" = IsViewable ]; then
            echo "$icon"
            return 0
        fi
    done
    return 1
}

# Centre of a window in root coordinates: "X Y".
window_centre() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width/ {w=$2} /Height/ {h=$2} END {print int(x + w / 2), int(y + h / 2)}'
}

click_tray_icon() {  # click_tray_icon BUTTON [REPEAT]
    local icon centre
    icon=$(tray_icon_window) || fail "no tray icon in trayer"
    centre=$(window_centre "$icon")
    # shellcheck disable=SC2086
    xdotool mousemove $centre
    sleep 0.2
    xdotool click --repeat "${2:-1}" --delay 80 "$1"
}

# clipboard_png FILE: the clipboard's picture as PNG.
clipboard_png() { xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ]; }

stop_quiltmark() {
    if quiltmark_running; then
        kill "$QM_PID" 2>/dev/null
        wait "$QM_PID" 2>/dev/null
    fi
}
trap stop_quiltmark EXIT

test_script=$1
shift
# shellcheck source=/dev/null
source "$test_script"
