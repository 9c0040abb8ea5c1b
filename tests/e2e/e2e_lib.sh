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

# The main window: the program's window whose name is a caption, "Quiltmark " and more; the
# tray icon, menus and pop-ups are named plain "Quiltmark" or have no WM_NAME at all. (xdotool
# search needs --all to match the name and the process together.) A window started hidden has
# no X window, and so no caption to read, until it is first shown.
main_window() {
    local windows
    windows=$(xdotool search --all --pid "$QM_PID" --name '^Quiltmark ' 2>/dev/null) || return 1
    echo "${windows%%$'\n'*}"
}

# Whether the main window is on screen.
main_window_visible() { xdotool search --all --onlyvisible --pid "$QM_PID" --name '^Quiltmark ' >/dev/null 2>&1; }

caption() {
    local window
    window=$(main_window) || return 1
    xdotool getwindowname "$window"
}
caption_is() { [ "$(caption)" = "$1" ]; }

# expect_caption TEXT: the main window's caption becomes exactly TEXT within 10 seconds.
expect_caption() { wait_for 10 caption_is "$1" || fail "the caption is '$(caption)', expected '$1'"; }
# expect_status STATUS: the caption of the default settings set with this status.
expect_status() { expect_caption "Quiltmark  [$1]"; }

# Position and size of a window in root coordinates: "X Y WIDTH HEIGHT".
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width/ {w=$2} /Height/ {h=$2} END {print x, y, w, h}'
}

# The same with the window manager's frame around it, the window's outer rectangle; the window
# itself without a window manager.
outer_geometry() {
    local x y w h left=0 right=0 top=0 bottom=0 extents
    read -r x y w h < <(window_geometry "$1")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p')
    [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# expect_outer_geometry "X Y W H": waits until the main window's outer rectangle is that one.
outer_is() { [ "$(outer_geometry "$(main_window)")" = "$1" ]; }
expect_outer_geometry() {
    wait_for 10 outer_is "$1" ||
        fail "the window's outer rectangle is '$(outer_geometry "$(main_window)")', expected '$1'"
}

# focus_window WINDOW: gives WINDOW the keyboard focus, as a window manager does when a person
# clicks on it (the server has none).
focus_window() { xdotool windowfocus --sync "$1"; }

# keys KEY...: types keys (xdotool names) into the main window, after giving it the focus.
keys() {
    local window
    window=$(main_window) || fail "no main window"
    focus_window "$window" || fail "cannot give the main window the focus"
    xdotool key --delay 60 "$@"
}

# click_button NAME: clicks one of the ten buttons at the top of the side panel, which is 75
# pixels wide at the window's right edge: two columns 28 pixels apart, five rows 26 apart.
click_button() {
    local col row x y w
    case $1 in
        CaptB) col=0 row=0 ;; SetB) col=1 row=0 ;; StitchB) col=0 row=1 ;; FullScB) col=1 row=1 ;;
        TwainB) col=0 row=2 ;; LoadB) col=1 row=2 ;; SaveB) col=0 row=3 ;; NewB) col=1 row=3 ;;
        HideB) col=0 row=4 ;; QuitB) col=1 row=4 ;;
        *) fail "click_button: no button $1" ;;
    esac
    read -r x y w _ < <(window_geometry "$(main_window)")
    xdotool mousemove $((x + w - 53 + 28 * col)) $((y + 24 + 26 * row)) click 1
}

# The program's visible window titled exactly TITLE (a dialog or message box).
dialog_window() {
    local windows
    windows=$(xdotool search --all --onlyvisible --pid "$QM_PID" --name "^$1\$" 2>/dev/null) || return 1
    echo "${windows%%$'\n'*}"
}
dialog_gone() { ! dialog_window "$1" >/dev/null; }

# answer_dialog TITLE KEY...: waits for the dialog, types the keys into it and waits until it
# has closed.
answer_dialog() {
    local title=$1 window
    shift
    wait_for 10 dialog_window "$title" || fail "no '$title' dialog came up"
    window=$(dialog_window "$title")
    focus_window "$window" || fail "cannot give the '$title' dialog the focus"
    xdotool key --delay 60 "$@"
    wait_for 10 dialog_gone "$title" || fail "the '$title' dialog stays open"
}

# file_dialog TITLE PATH: types PATH into the file dialog's name field and confirms it.
file_dialog() {
    local window
    wait_for 10 dialog_window "$1" || fail "no '$1' dialog came up"
    window=$(dialog_window "$1")
    focus_window "$window" || fail "cannot give the '$1' dialog the focus"
    # The name field may hold the last name already: replace it.
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    wait_for 10 dialog_gone "$1" || fail "the '$1' dialog did not take $2"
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

# pointer_at X Y: whether the server has the pointer at that point of the screen.
pointer_at() { [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" = "$1 $2 " ]; }

# A press on the tray icon within the toolkit's double-click interval (400 ms) of the one before,
# at the same place, makes a double click of the two: a right click that soon after the last
# click opens no menu. last_tray_click is when the last click ended, in milliseconds.
last_tray_click=0
now_ms() { echo $(($(date +%s%N) / 1000000)); }
double_click_over() { [ $(($(now_ms) - last_tray_click)) -ge 500 ]; }

click_tray_icon() {  # click_tray_icon BUTTON [REPEAT]
    local icon x y
    icon=$(tray_icon_window) || fail "no tray icon in trayer"
    read -r x y < <(window_centre "$icon")
    # The click goes where the pointer is once the server has moved it.
    xdotool mousemove "$x" "$y"
    wait_for 5 pointer_at "$x" "$y" || fail "the pointer did not come to the tray icon at $x, $y"
    wait_for 5 double_click_over || fail "the clock does not pass the last tray click's double-click interval"
    xdotool click --repeat "${2:-1}" --delay 80 "$1"
    last_tray_click=$(now_ms)
}

# Whether a menu of the program is open: besides the tray icon, a visible window without a
# WM_NAME (the property xdotool matches; menus and the icon have only _NET_WM_NAME).
menu_open() { [ "$(xdotool search --all --onlyvisible --pid "$QM_PID" --name '^$' 2>/dev/null | wc -l)" -ge 2 ]; }

# tray_menu ITEM: opens the tray icon's menu and chooses ITEM with the keyboard.
tray_menu() {
    local path
    # Down from no selection reaches the first item; the separator is skipped.
    case $1 in
        Capture) path="Down" ;;
        Show) path="Down Down" ;;
        Hide) path="Down Down Down" ;;
        Exit) path="Down Down Down Down Down" ;;
        "Exit NoSave") path="Down Down Down Down Down Down" ;;
        "Select Settings") path="Down Down Down Down Down Down Down Right" ;;
        "Delete Settings") path="Down Down Down Down Down Down Down Right Down" ;;
        *) fail "tray_menu: no item $1" ;;
    esac
    click_tray_icon 3
    wait_for 5 menu_open || fail "the tray menu did not open"
    # shellcheck disable=SC2086
    xdotool key --delay 60 $path Return
}

# clipboard_png FILE: the clipboard's picture as PNG. (xclip serving text answers any target
# with the text, so the PNG signature is checked.)
clipboard_png() {
    xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ "$(head -c 4 "$1" | tail -c 3)" = PNG ]
}
clipboard_without_picture() { ! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png; }

# clear_clipboard: puts text on the clipboard, as another program would, so that a picture
# found there afterwards is a new one.
clear_clipboard() {
    printf 'e2e' | xclip -selection clipboard -i >/dev/null 2>&1
    wait_for 5 clipboard_without_picture || fail "the clipboard still holds a picture"
}

# expect_clipboard FILE LEFT TOP RIGHT BOTTOM [CHECK_CLIP OPTIONS...]: a picture comes to the
# clipboard within 10 seconds, is saved in FILE and is that rectangle (see e2e_check_clip).
expect_clipboard() {
    local file=$1
    wait_for 10 clipboard_png "$file" || fail "no picture came to the clipboard"
    "$CHECK_CLIP" "$@" || fail "the clipboard does not hold the expected picture"
}

# paint ARGS...: shows a test picture on the screen (see e2e_paint_root).
paint() { "$PAINT_ROOT" "$@" || fail "cannot paint the screen"; }

# start_grid_session [KEY=VALUE...]: the 3 x 2 Auto-mode grid of the grid and stitch error
# journeys, with these settings besides. The CaptureRect is 640 x 480 at (100, 100), the
# document's point (doc_x, doc_y) becomes the Picture's top-left corner; the program starts
# shown, with its tray icon.
start_grid_session() {
    CAPTURE_LEFT=100 CAPTURE_TOP=100 CAPTURE_WIDTH=640 CAPTURE_HEIGHT=480
    doc_x=40 doc_y=20
    write_settings "Crop Left=100" "Crop Top=100" "Crop Right=740" "Crop Bottom=580" "Capture Type=1" \
        "Delay=50" "Pop Up=0" "Auto Mode=1" "Max Auto Error=100" "Horz Panes=3" "Horz Step=400" \
        "Vert Step=300" "Horz Err=0" "Vert Err=0" "$@"
    start_quiltmark "$QUILTMARK"
    wait_for 10 main_window_visible || fail "the window did not show"
    wait_for 10 tray_icon_window || fail "the tray icon did not appear"
}

# print_screen_clip DOC_X DOC_Y: scrolls the document (the picture "pattern") so that its point
# (DOC_X, DOC_Y) lies at the CaptureRect's corner, presses Print Screen and waits until the Clip,
# that part of the document, is on the clipboard. The CaptureRect is CAPTURE_LEFT, CAPTURE_TOP,
# CAPTURE_WIDTH x CAPTURE_HEIGHT (set by the journey).
print_screen_clip() {
    paint --shift $(($1 - CAPTURE_LEFT)) $(($2 - CAPTURE_TOP))
    clear_clipboard
    xdotool key Print
    expect_clipboard "$E2E_DIR/clip.png" "$1" "$2" $(($1 + CAPTURE_WIDTH)) $(($2 + CAPTURE_HEIGHT)) --image pattern
}

# stitch_grid_from_tray CELL...: H puts the window in the tray; then for each cell "X Y" the
# document scrolls so that its point (doc_x + X, doc_y + Y) lies at the CaptureRect's corner and
# Print Screen captures and stitches it in the background. No question may bring the window up.
stitch_grid_from_tray() {
    keys h
    wait_for 10 eval '! main_window_visible' || fail "H did not hide the window"
    local cell x y
    for cell in "$@"; do
        read -r x y <<<"$cell"
        print_screen_clip $((doc_x + x)) $((doc_y + y))
        expect_status "Not Saved"
    done
    main_window_visible && fail "the window came up: PopUp is off, so a question was asked"
}

# copy_picture_from_tray FILE: the tray icon brings the window up and Ctrl+C copies the Picture,
# which is saved in FILE.
copy_picture_from_tray() {
    click_tray_icon 1 2
    wait_for 10 main_window_visible || fail "the window did not come up"
    clear_clipboard
    keys ctrl+c
    wait_for 10 clipboard_png "$1" || fail "no picture came to the clipboard"
}

quiltmark_ended() { ! quiltmark_running; }

# expect_exit: the program ends within 10 seconds, with status 0.
expect_exit() {
    wait_for 10 quiltmark_ended || fail "quiltmark still runs"
    local status=0
    wait "$QM_PID" || status=$?
    [ "$status" -eq 0 ] || fail "quiltmark ended with status $status"
}

# settings_value SECTION KEY: a value of the settings file (section and key as written).
settings_value() {
    awk -v section="[$1]" -v key="$2" '
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$XDG_CONFIG_HOME/quiltmark/dedizizu.ini"
}

# expect_setting SECTION KEY VALUE
expect_setting() {
    local got
    got=$(settings_value "$1" "$2")
    [ "$got" = "$3" ] || fail "[$1] $2 is '$got' in the settings file, expected '$3'"
}

stop_quiltmark() {
    if quiltmark_running; then
        kill "$QM_PID" 2>/dev/null
        wait "$QM_PID" 2>/dev/null
    fi
}
trap stop_quiltmark EXIT

# Every journey is called with the program and the two picture tools.
test_script=$1
shift
QUILTMARK=${1:-}
PAINT_ROOT=${2:-}
CHECK_CLIP=${3:-}
# shellcheck source=/dev/null
source "$test_script"
