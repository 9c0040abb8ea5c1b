# In a Wayland session, Auto mode over a 2 x 2 grid: for each cell the document is scrolled under
# the CaptureRect and `quiltmark --capture` captures and joins, exactly as Print Screen does; the
# Picture (Ctrl+C, wl-paste) is then exactly the document's part the four Clips cover.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
source "$(dirname "$test_script")/wayland_lib.sh"

write_settings "Crop Left=100" "Crop Top=100" "Crop Right=740" "Crop Bottom=580" "Capture Type=1" "Delay=300" \
    "Pop Up=0" "Auto Mode=1" "Max Auto Error=100" "Horz Panes=2" "Horz Step=400" "Vert Step=300" \
    "Horz Err=0" "Vert Err=0"
wl_window_aside
start_quiltmark "$QUILTMARK"
wait_for 15 wl_window_shown || fail "the window did not show"

# The document's point (DOC_X, DOC_Y) under the CaptureRect's corner; the Picture after it.
for cell in "40 20 640 480" "440 20 1040 480" "40 320 1040 780" "440 320 1040 780"; do
    read -r doc_x doc_y width height <<<"$cell"
    step "the document at ($doc_x, $doc_y) under the CaptureRect; --capture"
    "$PAINT_ROOT" --shift $((doc_x - 100)) $((doc_y - 100)) --to-file "$E2E_DIR/screen.png" 1920 1080 ||
        fail "cannot make the picture"
    wl_show "$E2E_DIR/screen.png" 100 100 640 480 "$doc_x" "$doc_y"
    remote --capture
    # Joined: the Picture has grown to its size (the last Clip fills it without growing it).
    wait_for 15 wl_picture_is "$E2E_DIR/picture.png" "$width" "$height" ||
        fail "the Picture did not become $width x $height"
done

step "the Picture is the document from (40, 20) to (1080, 800)"
# The last Clip does not grow the Picture: ask again until it is joined.
wait_for 15 eval 'wl_picture "$E2E_DIR/picture.png" && "$CHECK_CLIP" "$E2E_DIR/picture.png" 40 20 1080 800 --image pattern' ||
    fail "the Picture is not the document's part"
echo "PASS"
