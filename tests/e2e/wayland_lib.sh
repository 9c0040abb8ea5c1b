# Helpers of the journeys in the Wayland session (run through run_wayland_e2e.sh, after
# e2e_lib.sh): the window is found through sway's tree, keys go in through wtype and the
# clipboard comes out through wl-paste.

# The titles of the program's mapped windows, one a line.
wl_titles() {
    swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(n):
    if n.get("pid") == int(sys.argv[1]) and n.get("name"): print(n["name"])
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin))' "$QM_PID"
}
# The main window's title: the one that is a caption, "Quiltmark " and more.
wl_caption() { wl_titles | grep -m1 '^Quiltmark '; }
wl_window_titled() { wl_titles | grep -qx "$1"; }
wl_window_shown() { wl_caption >/dev/null; }
wl_caption_is() { [ "$(wl_caption)" = "$1" ]; }
# wl_expect_status STATUS: the window shows with this status within 10 seconds.
wl_expect_status() {
    wait_for 10 wl_caption_is "Quiltmark  [$1]" || fail "the caption is '$(wl_caption)', expected 'Quiltmark  [$1]'"
}

# wl_show FILE: shows FILE full screen and waits until the screen shows it: the compositor's
# own grab of the rectangle LEFT TOP WIDTH HEIGHT must be the test picture's DOC_X DOC_Y there.
# wl_show FILE LEFT TOP WIDTH HEIGHT DOC_X DOC_Y
wl_show() {
    # Stretched over an output of its own size: pixel for pixel. sway runs as another user.
    cp "$1" "$E2E_DIR/background.png" && chmod 644 "$E2E_DIR/background.png" &&
        swaymsg "output * bg $E2E_DIR/background.png stretch" >/dev/null || fail "cannot show $1"
    wait_for 10 wl_screen_shows "${@:2}" || fail "the screen does not show $1"
}
wl_screen_shows() {
    grim -g "$1,$2 $3x$4" "$E2E_DIR/probe.png" &&
        "$CHECK_CLIP" "$E2E_DIR/probe.png" "$5" "$6" $(($5 + $3)) $(($6 + $4)) --image pattern
}

# wl_picture FILE: Ctrl+C in the window, then the clipboard's picture into FILE.
wl_picture() {
    wtype -M ctrl c -m ctrl && sleep 0.2 &&
        wl-paste --no-newline -t image/png >"$1" 2>/dev/null && [ "$(head -c 4 "$1" | tail -c 3)" = PNG ]
}
# wl_picture_is FILE WIDTH HEIGHT
wl_picture_is() { wl_picture "$1" && [ "$(identify -format '%wx%h' "$1")" = "$2x$3" ]; }

# remote ARGS...: a second quiltmark passing a command on; it must end at once with status 0.
remote() {
    timeout 10 "$QUILTMARK" "$@" >"$E2E_DIR/remote.log" 2>&1 || fail "quiltmark $* failed: $(cat "$E2E_DIR/remote.log")"
}

# wl_window_aside: the main window floats small in the lower right corner from its next mapping
# on, so it covers neither the CaptureRect nor what the journey checks on the screen (sway would
# give it the whole output).
wl_window_aside() {
    local answer
    answer=$(swaymsg 'for_window [title="^Quiltmark "] "floating enable, resize set 320 240, move position 1560 800"')
    case $answer in *false*) fail "sway does not take the window rule: $(echo "$answer" | tr -d '\n')" ;; esac
}
