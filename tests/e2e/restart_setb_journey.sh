# Restart and SetB, three times over: the window's outer rectangle, its frame included, stands
# exactly over the CaptureRect after every start, and SetB takes that same rectangle back, so the
# stored rectangle never moves. Meant for a desktop with a window manager that draws frames.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
write_settings "Crop Left=500" "Crop Top=400" "Crop Right=1600" "Crop Bottom=1080" "Capture Type=1" "Delay=50"

for round in 1 2 3; do
    step "start $round: the frame lies over the CaptureRect; SetB and Exit store it unchanged"
    # The second start comes as from a desktop's launcher, with a startup notification: the
    # program then begins its own start-up work later, and must end up the same.
    if [ "$round" = 2 ]; then export DESKTOP_STARTUP_ID="quiltmark-journey_TIME0"; else unset DESKTOP_STARTUP_ID; fi
    start_quiltmark "$QUILTMARK"
    wait_for 10 main_window_visible || fail "the window did not show"
    wait_for 10 tray_icon_window || fail "the tray icon did not appear"
    expect_outer_geometry "500 400 1100 680"
    click_button SetB
    tray_menu Exit
    expect_exit
    expect_setting CAPTUREINFO "Crop Left" 500
    expect_setting CAPTUREINFO "Crop Top" 400
    expect_setting CAPTUREINFO "Crop Right" 1600
    expect_setting CAPTUREINFO "Crop Bottom" 1080
done
echo "PASS"
