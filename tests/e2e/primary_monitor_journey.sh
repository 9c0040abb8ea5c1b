# A primary monitor that does not start at the desktop's corner (RandR: a 1280 x 720 monitor at
# (640, 360) of the 1920 x 1080 root, marked primary): grabs count the CaptureRect from that
# monitor's corner, and the window's outer rectangle lies over the same pixels; SetB gives the
# same CaptureRect back.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
xrandr --setmonitor '*e2e-primary' 1280/338x720/190+640+360 none || fail "xrandr cannot add a monitor"
write_settings "Crop Left=101" "Crop Top=51" "Crop Right=701" "Crop Bottom=451" "Capture Type=1" "Delay=50" \
    "Pop Up=0"
paint

step "the window's outer rectangle lies over the CaptureRect on the primary monitor"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
expect_outer_geometry "741 411 600 400"

step "C captures the same pixels"
clear_clipboard
keys c
expect_clipboard "$E2E_DIR/clip.png" 741 411 1341 811
expect_status "Clip available"

step "SetB takes the same CaptureRect back"
click_button SetB
tray_menu Exit
expect_exit
expect_setting CAPTUREINFO "Crop Left" 101
expect_setting CAPTUREINFO "Crop Top" 51
expect_setting CAPTUREINFO "Crop Right" 701
expect_setting CAPTUREINFO "Crop Bottom" 451
echo "PASS"
