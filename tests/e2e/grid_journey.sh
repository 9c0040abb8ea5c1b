# A 3 x 2 grid captured with Print Screen in Auto mode while the program waits in the tray. Between
# captures the document under the CaptureRect scrolls by about a grid step, a pixel or two off as
# a real scroll is; the best-fit search puts every Clip where it belongs, the second clip of each
# direction teaches the grid its steps, and the Picture copied with Ctrl+C is exactly the part
# of the document the six Clips cover, also where they reach left of or above the first. Exit asks about the unsaved Picture and stores the
# learned steps.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
step "start over the CaptureRect"
start_grid_session
expect_status "Empty"

# Where each Clip belongs in the Picture, row by row; the grid first puts them at
# (0,0) (400,0) | (804,-4) (0,300) | (400,295) (802,293), with the steps learned on the way.
step "H puts the window in the tray; six Print Screen captures, each stitched in the background"
stitch_grid_from_tray "0 0" "402 -2" "803 -3" "-2 297" "401 297" "803 297"

step "show the window, Ctrl+C copies the Picture: the covered part of the document"
copy_picture_from_tray "$E2E_DIR/picture.png"
# The third Clip reaches 3 rows above the first and the fourth 2 columns left of it: the
# Picture grows that way, so it starts at the document's (doc_x - 2, doc_y - 3).
"$CHECK_CLIP" "$E2E_DIR/picture.png" $doc_x $doc_y $((doc_x + 1443)) $((doc_y + 777)) --image pattern \
    --crop 2 3 1443 777 || fail "the clipboard does not hold the covered document"
"$CHECK_CLIP" "$E2E_DIR/picture.png" $((doc_x + 803)) $((doc_y - 3)) $((doc_x + 1443)) $doc_y --image pattern \
    --crop 805 0 640 3 || fail "the rows above the first Clip are lost"
"$CHECK_CLIP" "$E2E_DIR/picture.png" $((doc_x - 2)) $((doc_y + 297)) $doc_x $((doc_y + 777)) --image pattern \
    --crop 0 300 2 480 || fail "the columns left of the first Clip are lost"

step "Exit asks about the unsaved Picture, then stores the learned steps"
tray_menu Exit
answer_dialog Confirm Return
expect_exit
expect_setting CAPTUREINFO "Horz Step" 402
expect_setting CAPTUREINFO "Vert Err" -2
expect_setting CAPTUREINFO "Vert Step" 297
expect_setting CAPTUREINFO "Horz Err" -2
echo "PASS"
