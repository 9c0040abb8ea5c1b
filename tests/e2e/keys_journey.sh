# Keys in the main window: C captures the CaptureRect onto the clipboard, S/W/Z nudge the
# second Clip into place (upper and lower case alike), J joins, Ctrl+C puts the whole Picture on
# the clipboard, H hides the window.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
dir=$E2E_DIR

write_settings "Crop Left=100" "Crop Top=100" "Crop Right=740" "Crop Bottom=580" "Capture Type=1" "Delay=50" \
    "Pop Up=0" "Horz Panes=2" "Horz Step=400" "Vert Step=300"

step "start shown over the CaptureRect"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
expect_status "Empty"

# The screen shows a document whose point (120, 130) lies at the CaptureRect's corner.
step "C captures the CaptureRect"
paint --shift 20 30
clear_clipboard
keys c
expect_clipboard "$dir/clip1.png" 120 130 760 610 --image pattern
expect_status "Clip available"
wait_for 10 main_window_visible || fail "the window did not come back after the capture"

step "J joins the first Clip"
keys j
expect_status "Not Saved"

# Scrolled 403 pixels to the right: the Clip lands at (400, 0) and must go 3 to the right.
step "C captures the next part, s W S z s move it into place, J joins it"
paint --shift 423 30
clear_clipboard
keys c
expect_clipboard "$dir/clip2.png" 523 130 1163 610 --image pattern
expect_status "Clip available"
keys s W S z s
keys J
expect_status "Not Saved"

step "Ctrl+C puts the Picture on the clipboard"
clear_clipboard
keys ctrl+c
expect_clipboard "$dir/picture.png" 120 130 1163 610 --image pattern

step "H hides the window"
keys h
wait_for 10 eval '! main_window_visible' || fail "H did not hide the window"
quiltmark_running || fail "quiltmark ended"
echo "PASS"
