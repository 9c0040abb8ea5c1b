# In a Wayland session: a known picture full screen, `quiltmark --capture` through the screenshot
# portal, J joins the Clip, and Ctrl+C gives exactly the CaptureRect's pixels to wl-paste.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
source "$(dirname "$test_script")/wayland_lib.sh"

step "the pattern full screen"
"$PAINT_ROOT" --to-file "$E2E_DIR/screen.png" 1920 1080 || fail "cannot make the picture"
wl_show "$E2E_DIR/screen.png" 100 50 640 480 100 50

step "start with CaptureRect (100, 50)-(740, 530)"
write_settings "Crop Left=100" "Crop Top=50" "Crop Right=740" "Crop Bottom=530" "Capture Type=1" "Delay=300" \
    "Pop Up=0"
start_quiltmark "$QUILTMARK"
wait_for 15 wl_window_shown || fail "the window did not show"
# (The session has no tray: the caption says how a hidden window comes back.)
wl_expect_status "Empty; no tray: after H, quiltmark --show brings the window back"
grep -qi wayland "$QM_LOG" && fail "a warning about Wayland: $(cat "$QM_LOG")"

step "--capture takes the CaptureRect through the portal"
remote --capture
wl_expect_status "Clip available"

step "J joins it; Ctrl+C and wl-paste give exactly the CaptureRect"
wtype j
wl_expect_status "Not Saved"
wait_for 10 wl_picture_is "$E2E_DIR/picture.png" 640 480 || fail "no 640 x 480 picture from Ctrl+C"
"$CHECK_CLIP" "$E2E_DIR/picture.png" 100 50 740 530 || fail "the Picture is not the CaptureRect"

step "--exit ends the program"
remote --exit
wait_for 10 wl_window_titled Confirm || fail "Exit did not ask about the unsaved Picture"
sleep 0.3
wtype -k Return  # Yes
expect_exit
echo "PASS"
