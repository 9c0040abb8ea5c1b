# A 3 x 2 grid captured with Print Screen in Auto mode while the program waits in the tray. Between
# captures the document under the CaptureRect scrolls by about a grid step, a pixel or two off as
# a real scroll is; the best-fit search puts every Clip where it belongs, the second clip of each
# direction teaches the grid its steps, and the Picture copied with Ctrl+C is exactly the part
# of the document the six Clips cover. Exit asks about the unsaved Picture and stores the
# learned steps.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
step "start over the CaptureRect, H puts the window in the tray"
start_grid_session
expect_status "Empty"
keys h
wait_for 10 eval '! main_window_visible' || fail "H did not hide the window"

# Where each Clip belongs in the Picture, row by row; the grid first puts them at
# (0,0) (400,0) | (804,-4) (0,300) | (400,295) (802,293), with the steps learned on the way.
step "six Print Screen captures, each stitched in the background"
for cell in "0 0" "402 -2" "803 -3" "-2 297" "401 297" "803 297"; do
    read -r x y <<<"$cell"
    print_screen_clip $((doc_x + x)) $((doc_y + y))
    expect_status "Not Saved"
done
main_window_visible && fail "the window came up although PopUp is off"

step "show the window, Ctrl+C copies the Picture: the covered part of the document"
click_tray_icon 1 2
wait_for 10 main_window_visible || fail "the window did not come up"
clear_clipboard
keys ctrl+c
expect_clipboard "$E2E_DIR/picture.png" $doc_x $doc_y $((doc_x + 1443)) $((doc_y + 777)) --image pattern

step "Exit asks about the unsaved Picture, then stores the learned steps"
tray_menu Exit
answer_dialog Confirm Return
expect_exit
expect_setting CAPTUREINFO "Horz Step" 402
expect_setting CAPTUREINFO "Vert Err" -2
expect_setting CAPTUREINFO "Vert Step" 297
expect_setting CAPTUREINFO "Horz Err" -2
echo "PASS"
