# The first journey: start hidden in the tray, capture with Print Screen, find exactly the
# CaptureRect on the clipboard, bring the window up from the tray, Exit from the tray menu.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
quiltmark=$1
paint_root=$2
check_clip=$3

step "a known pattern on the screen"
"$paint_root" || fail "cannot paint the root window"

step "settings: CaptureRect (100, 50)-(740, 530), PopUp off"
write_settings "Crop Left=100" "Crop Top=50" "Crop Right=740" "Crop Bottom=530" "Capture Type=1" "Delay=1" \
    "Pop Up=0"

step "start hidden"
start_quiltmark "$quiltmark" -h
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
quiltmark_running || fail "quiltmark ended"
main_window_visible && fail "the window shows although started with -h"

step "Print Screen captures the CaptureRect onto the clipboard"
xdotool key Print
wait_for 10 clipboard_png "$E2E_DIR/clip.png" || fail "no picture on the clipboard after Print"
"$check_clip" "$E2E_DIR/clip.png" 100 50 740 530 || fail "the clipboard does not hold the CaptureRect"
# The capture was handled after everything the start-up left for later: a window shown late
# would show by now.
main_window_visible && fail "the window shows although started with -h and PopUp is off"

step "a double-click on the tray icon shows the window"
click_tray_icon 1 2
wait_for 10 main_window_visible || fail "the window did not come up"

step "Exit from the tray menu ends the program and writes the settings"
rm "$XDG_CONFIG_HOME/quiltmark/dedizizu.ini"
tray_menu Exit
expect_exit
grep -qi '^Crop Left=100' "$XDG_CONFIG_HOME/quiltmark/dedizizu.ini" || fail "Exit did not write the settings"
echo "PASS"
