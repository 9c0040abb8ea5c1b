# A capture from the tray menu while the window is shown and placed over a CaptureRect that
# reaches past the screen's bottom-right corner: the window gets out of the way for the grab,
# the clipboard holds the pattern with black beyond the screen, the window comes back, and
# Exit NoSave leaves the settings file alone.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
quiltmark=$1
paint_root=$2
check_clip=$3

"$paint_root" || fail "cannot paint the root window"
write_settings "Crop Left=1700" "Crop Top=900" "Crop Right=2000" "Crop Bottom=1150" "Capture Type=1" \
    "Delay=300" "Pop Up=0"
settings_before=$(md5sum <"$XDG_CONFIG_HOME/quiltmark/dedizizu.ini")

step "start shown"
start_quiltmark "$quiltmark"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
# The window stands over the part of the CaptureRect on the screen, in the way of the grab.
expect_outer_geometry "1700 900 220 180"

step "Capture from the tray menu"
tray_menu Capture
wait_for 10 clipboard_png "$E2E_DIR/clip.png" || fail "no picture on the clipboard after Capture"
"$check_clip" "$E2E_DIR/clip.png" 1700 900 2000 1150 ||
    fail "the clipboard does not hold the CaptureRect (black beyond the screen), or the window was in the way"
wait_for 10 main_window_visible || fail "the window did not come back after the capture"

step "Exit NoSave from the tray menu"
tray_menu "Exit NoSave"
expect_exit
[ "$(md5sum <"$XDG_CONFIG_HOME/quiltmark/dedizizu.ini")" = "$settings_before" ] ||
    fail "Exit NoSave changed the settings file"
echo "PASS"
