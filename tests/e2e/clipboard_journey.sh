# Capture Type 2: screen images that another program puts on the clipboard become Clips, cut
# to the CaptureRect; PopUp brings the window up from the tray; J joins them side by side and
# Ctrl+C gives the Picture, which the program takes in again like any clipboard picture.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
write_settings "Crop Left=100" "Crop Top=100" "Crop Right=500" "Crop Bottom=400" "Capture Type=2" \
    "Pop Up=1" "Horz Panes=2" "Horz Step=400" "Vert Step=300"

# offer_screen_image NAME DX DY: another program puts a 1920x1080 screen image on the clipboard,
# the pattern shifted by DX, DY.
offer_screen_image() {
    "$PAINT_ROOT" --shift "$2" "$3" --to-file "$E2E_DIR/$1" 1920 1080 || fail "cannot make $1"
    xclip -selection clipboard -t image/png -i "$E2E_DIR/$1" >/dev/null 2>&1 || fail "xclip cannot offer $1"
}

step "start shown, H puts the window in the tray"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
keys h
wait_for 10 eval '! main_window_visible' || fail "H did not hide the window"
expect_status "Empty"

step "a screen image on the clipboard becomes the Clip and brings the window up"
offer_screen_image screen1.png 0 0
expect_status "Clip available"
wait_for 10 main_window_visible || fail "PopUp did not bring the window up"
keys j
expect_status "Not Saved"

step "the next screen image, scrolled 400 pixels, joins to the right"
offer_screen_image screen2.png 400 0
expect_status "Clip available"
keys j
expect_status "Not Saved"

step "Ctrl+C gives the Picture, which comes back as a Clip"
clear_clipboard
keys ctrl+c
expect_clipboard "$E2E_DIR/picture.png" 100 100 900 400 --image pattern
expect_status "Clip available"

tray_menu "Exit NoSave"
expect_exit
echo "PASS"
