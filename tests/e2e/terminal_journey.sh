# A real terminal: xterm with less on a long numbered text, scrolled 15 lines (195 pixels) at a
# time under a small CaptureRect of 604 x 249, Print Screen in Auto mode from the tray. The
# settings' Vert Step (300, then a stale 696 from an earlier job) is larger than a screenful,
# so the grid cell overlaps nothing: the wide search must find each second Clip's true place
# and the grid heal its step. The Picture copied with Ctrl+C must be exactly the text the
# screens showed (the first screen, then the 195 new rows of each later one), never with a
# white gap, and no question may come up.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
command -v xterm >/dev/null || fail "xterm is missing (scripts/install-deps.sh installs it)"
command -v import >/dev/null || fail "ImageMagick's import is missing"

text=$E2E_DIR/session.txt
for i in $(seq 1 600); do
    case $((i % 7)) in
        0) echo "user@host:~/project\$ make -j8" ;;
        3) echo "" ;;
        *) printf 'line %04d: %s\n' "$i" "the quick brown fox $((i * 37 % 1000)) jumps over $((i % 13)) lazy dogs" ;;
    esac
done >"$text"

step "xterm shows less on a long text"
xterm -fn fixed -geometry 104x40+0+0 +sb -xrm 'XTerm*internalBorder: 2' -e less -S "$text" &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null; stop_quiltmark' EXIT
wait_for 10 xdotool search --onlyvisible --pid "$XTERM_PID" || fail "xterm did not show"
term=$(xdotool search --onlyvisible --pid "$XTERM_PID" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$term")"  # X, Y: the window's inside on the screen
CAPTURE_LEFT=$((X + 2)) CAPTURE_TOP=$((Y + 2)) CAPTURE_WIDTH=604 CAPTURE_HEIGHT=249

# shot FILE: the CaptureRect as the screen shows it now.
shot() { import -window root -crop "${CAPTURE_WIDTH}x${CAPTURE_HEIGHT}+${CAPTURE_LEFT}+${CAPTURE_TOP}" +repage "$1"; }
same_pictures() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# settled FILE BEFORE: the screen is still and differs from BEFORE; FILE then holds it.
settled() {
    shot "$E2E_DIR/a.png" && shot "$1" && same_pictures "$E2E_DIR/a.png" "$1" && ! same_pictures "$1" "$2"
}

# run_session VERT_STEP: six screens captured and joined from the tray; the Picture is checked.
run_session() {
    step "Vert Step $1: start, put the window in the tray"
    write_settings "Crop Left=$CAPTURE_LEFT" "Crop Top=$CAPTURE_TOP" "Crop Right=$((CAPTURE_LEFT + CAPTURE_WIDTH))" \
        "Crop Bottom=$((CAPTURE_TOP + CAPTURE_HEIGHT))" "Capture Type=1" "Delay=50" "Pop Up=0" "Auto Mode=1" \
        "Max Auto Error=100" "Horz Panes=1" "Horz Step=400" "Vert Step=$1" "Horz Err=0" "Vert Err=0"
    start_quiltmark "$QUILTMARK"
    wait_for 10 main_window_visible || fail "the window did not show"
    wait_for 10 tray_icon_window || fail "the tray icon did not appear"
    keys h
    wait_for 10 eval '! main_window_visible' || fail "H did not hide the window"

    local i expected=$E2E_DIR/expected.png
    for i in 0 1 2 3 4 5; do
        if [ "$i" -gt 0 ]; then
            focus_window "$term"
            xdotool type --delay 30 "15j"
            wait_for 10 settled "$E2E_DIR/screen$i.png" "$E2E_DIR/screen$((i - 1)).png" ||
                fail "less did not scroll"
        else
            shot "$E2E_DIR/screen0.png"
        fi
        clear_clipboard
        xdotool key Print
        wait_for 10 clipboard_png "$E2E_DIR/clip.png" || fail "Print Screen gave no Clip"
        same_pictures "$E2E_DIR/clip.png" "$E2E_DIR/screen$i.png" || fail "the Clip is not what the screen showed"
        expect_status "Not Saved"
        main_window_visible && fail "the window came up: a question was asked"
    done
    # What the screens showed, one below the other: the first whole, then the new rows of each.
    local parts=("$E2E_DIR/screen0.png")
    for i in 1 2 3 4 5; do
        convert "$E2E_DIR/screen$i.png" -crop "${CAPTURE_WIDTH}x195+0+$((CAPTURE_HEIGHT - 195))" +repage \
            "$E2E_DIR/new$i.png"
        parts+=("$E2E_DIR/new$i.png")
    done
    convert "${parts[@]}" -append "$expected"

    step "Vert Step $1: Ctrl+C gives exactly the text the six screens showed"
    "$QUILTMARK" --show || fail "quiltmark --show failed"
    wait_for 10 main_window_visible || fail "the window did not come up"
    clear_clipboard
    keys ctrl+c
    wait_for 10 clipboard_png "$E2E_DIR/picture.png" || fail "no picture came to the clipboard"
    same_pictures "$E2E_DIR/picture.png" "$expected" ||
        fail "the Picture ($(identify -format %wx%h "$E2E_DIR/picture.png")) is not the text the screens showed" \
             "($(identify -format %wx%h "$expected"))"
    stop_quiltmark
    focus_window "$term"
    xdotool type "g"  # less goes back to the top
    wait_for 10 settled "$E2E_DIR/top.png" "$E2E_DIR/screen5.png" || fail "less did not go back"
}

run_session 300
run_session 696
echo "PASS"
