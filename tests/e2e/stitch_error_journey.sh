# The 3 x 2 grid of the grid journey, with the window shown and the wide search off, where the
# last scroll went too far for the best-fit search: the "Stitch Error" question comes up;
# Cancel leaves the Clip waiting with the last search status; J stitches again, the question
# comes again, and OK joins the Clip where the grid put it.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
start_grid_session "Wide Search=0"

step "five Print Screen captures that fit"
for cell in "0 0" "402 -2" "803 -3" "-2 297" "401 297"; do
    read -r x y <<<"$cell"
    print_screen_clip $((doc_x + x)) $((doc_y + y))
    expect_status "Not Saved"
done

# The grid puts the last Clip at (802, 293); its content belongs 9 pixels further right.
step "the sixth does not fit: Cancel leaves it waiting"
print_screen_clip $((doc_x + 811)) $((doc_y + 297))
answer_dialog "Stitch Error" Escape
expect_status "Testing 4:4"
main_window_visible || fail "the window is not up for the question"

step "J asks again; OK joins the Clip where the grid put it"
keys j
answer_dialog "Stitch Error" Return
expect_status "Not Saved"
clear_clipboard
keys ctrl+c
picture=$E2E_DIR/picture.png
# The Picture grew 3 rows up and 2 columns left for the Clips that reach there, and the grid
# with it: the document's (doc_x, doc_y) lies at (2, 3).
expect_clipboard "$picture" $doc_x $doc_y $((doc_x + 802)) $((doc_y + 777)) --image pattern --crop 2 3 802 777
"$CHECK_CLIP" "$picture" $((doc_x + 803)) $doc_y $((doc_x + 1443)) $((doc_y + 293)) --image pattern \
    --crop 805 3 640 293 || fail "the first row's last Clip is not in the Picture"
"$CHECK_CLIP" "$picture" $((doc_x + 811)) $((doc_y + 297)) $((doc_x + 1451)) $((doc_y + 777)) --image pattern \
    --crop 804 296 640 480 || fail "the poorly fitting Clip was not joined at its grid cell (802, 293)"
echo "PASS"
