# The 3 x 2 grid of the grid journey with the settings' default steps, 400 across and 300 down,
# while the document scrolls by about 331 across and 233 down: Print Screen only, in Auto mode,
# no Clip placed by hand. The second Clip of each direction lies far from its grid cell; the
# wide search finds it, no "Stitch Error" question comes, the grid learns the true steps from
# it, and the Clips after it land through the best-fit search. Ctrl+C gives exactly the covered
# part of the document; Exit stores the learned steps.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
step "start over the CaptureRect with the default steps"
start_grid_session
expect_status "Empty"

# The grid first puts the second Clip at (400,0), 69 pixels right of where it belongs, and the
# fourth at (0,300), 67 pixels below; the others lie within 4 pixels of the learned grid.
step "H puts the window in the tray; six Print Screen captures, each stitched in the background"
stitch_grid_from_tray "0 0" "331 -2" "661 -3" "-2 233" "329 233" "661 233"

step "show the window, Ctrl+C copies the Picture: the covered part of the document"
copy_picture_from_tray "$E2E_DIR/picture.png"
# The Picture grew 3 rows up and 2 columns left for the Clips that reach there.
"$CHECK_CLIP" "$E2E_DIR/picture.png" $doc_x $doc_y $((doc_x + 1301)) $((doc_y + 713)) --image pattern \
    --crop 2 3 1301 713 || fail "the clipboard does not hold the covered document"

step "Exit stores the steps the wide search found"
tray_menu Exit
answer_dialog Confirm Return
expect_exit
expect_setting CAPTUREINFO "Horz Step" 331
expect_setting CAPTUREINFO "Vert Err" -2
expect_setting CAPTUREINFO "Vert Step" 233
expect_setting CAPTUREINFO "Horz Err" -2
echo "PASS"
