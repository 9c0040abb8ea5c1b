# The screen changes while the program runs (RandR: the monitor switches from 1920 x 1080 to
# 1280 x 720): the window over the old whole screen comes onto the new one whole, the next capture
# grabs the screen as it is now, the stored CaptureRect of the old whole screen gives the new
# screen's pixels and black beyond, and Set Croping to Full Screen, on the side panel that would
# otherwise lie off the screen, takes the new size.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
write_settings "Capture Type=1" "Delay=50" "Pop Up=0"
paint

step "start over the whole 1920 x 1080 screen"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
expect_outer_geometry "0 0 1920 1080"

step "the monitor switches to 1280 x 720"
xrandr --newmode 1280x720_e2e 74.25 1280 1390 1430 1650 720 725 730 750 &&
    xrandr --addmode screen 1280x720_e2e && xrandr --output screen --mode 1280x720_e2e ||
    fail "xrandr cannot change the resolution"
[ "$(xdpyinfo | awk '/dimensions:/ {print $2}')" = 1280x720 ] || fail "the screen is not 1280 x 720 now"

step "the window shrinks and moves onto the smaller screen"
on_small_screen() {
    local x y w h
    read -r x y w h < <(outer_geometry "$(main_window)")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 720 ]
}
wait_for 10 on_small_screen ||
    fail "the window's outer rectangle is '$(outer_geometry "$(main_window)")', not on the 1280 x 720 screen"

step "C grabs the new screen: the stored rectangle's part on it, black beyond"
clear_clipboard
keys c
wait_for 10 clipboard_png "$E2E_DIR/clip.png" || fail "no picture came to the clipboard"
size=$(identify -format '%w %h' "$E2E_DIR/clip.png")
[ "$size" = "1920 1080" ] || fail "the Clip is $size, expected the stored CaptureRect's 1920 1080"
# (Below the tray's panel at the top.)
SCREEN_WIDTH=1280 SCREEN_HEIGHT=720 "$CHECK_CLIP" "$E2E_DIR/clip.png" 0 40 1920 1080 --crop 0 40 1920 1040 ||
    fail "the Clip is not the new screen with black beyond"

step "Set Croping to Full Screen takes the new size"
click_button FullScB
clear_clipboard
keys c
wait_for 10 clipboard_png "$E2E_DIR/clip.png" || fail "no picture came to the clipboard"
size=$(identify -format '%w %h' "$E2E_DIR/clip.png")
[ "$size" = "1280 720" ] || fail "the Clip is $size, expected the new screen's 1280 720"
"$CHECK_CLIP" "$E2E_DIR/clip.png" 0 40 1280 720 --crop 0 40 1280 680 || fail "the Clip is not the new screen"
# The window now covers the tray icon too: the panel's Close button ends the program (nothing to save).
click_button QuitB
expect_exit
echo "PASS"
