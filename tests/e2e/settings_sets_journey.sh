# Settings sets: "Select Settings" in the tray menu starts a new set Maps, which places the
# window over the whole screen (its CaptureRect by default); the window moved and sized and the
# button SetB frame a new CaptureRect; Exit stores it in the set's own section; after a restart
# Maps is active, the window stands over its rectangle and a capture takes exactly that.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
settings_file=$XDG_CONFIG_HOME/quiltmark/dedizizu.ini
write_settings "Crop Left=100" "Crop Top=100" "Crop Right=740" "Crop Bottom=580" "Capture Type=1" "Delay=50" \
    "Pop Up=0"

# The window's outer rectangle, a window manager's frame included, is "X Y WIDTH HEIGHT".
expect_geometry() {
    local got
    got=$(outer_geometry "$(main_window)")
    [ "$got" = "$1" ] || fail "the window stands at '$got' (x y width height), expected '$1'"
}
geometry_is() { [ "$(outer_geometry "$(main_window)")" = "$1" ]; }

step "start shown over the default set's CaptureRect"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
expect_status "Empty"
wait_for 10 geometry_is "100 100 640 480" || expect_geometry "100 100 640 480"

step "select a new set Maps"
tray_menu "Select Settings"
answer_dialog "Select Settings" ctrl+a M a p s Return
# Right after choosing a set the caption names it and keeps its status.
expect_caption "Quiltmark , Settings: Maps [Empty]"
wait_for 10 geometry_is "0 0 1920 1080" || expect_geometry "0 0 1920 1080"

step "move and size the window, SetB makes it the CaptureRect, Exit stores the set"
window=$(main_window)
xdotool windowmove --sync "$window" 300 200
xdotool windowsize --sync "$window" 500 400
# The window itself stands exactly there (the window manager, if any, has placed it in its
# frame), so the click on SetB comes to the program after the news of its new place.
client_is() { [ "$(window_geometry "$window")" = "$1" ]; }
wait_for 10 client_is "300 200 500 400" ||
    fail "the window stands at '$(window_geometry "$window")' inside any frame, expected '300 200 500 400'"
read -r x y w h < <(outer_geometry "$window")
click_button SetB
tray_menu Exit
expect_exit
expect_setting CAPTUREINFO "Current Set" Maps
expect_setting Maps "Crop Left" "$x"
expect_setting Maps "Crop Top" "$y"
expect_setting Maps "Crop Right" $((x + w))
expect_setting Maps "Crop Bottom" $((y + h))
expect_setting CAPTUREINFO "Crop Left" 100
grep -c '^\[Maps\]' "$settings_file" | grep -qx 1 || fail "the settings file does not hold one section Maps"

step "restart: Maps is active and its rectangle is captured"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show after the restart"
expect_caption "Quiltmark , Settings: Maps [Empty]"
wait_for 10 geometry_is "$x $y $w $h" || expect_geometry "$x $y $w $h"
paint --shift 3 5
clear_clipboard
keys c
expect_clipboard "$E2E_DIR/clip.png" $((x + 3)) $((y + 5)) $((x + w + 3)) $((y + h + 5)) --image pattern
expect_caption "Quiltmark , Settings: Maps [Clip available]"

tray_menu "Exit NoSave"
expect_exit
echo "PASS"
