# Files: start hidden in the tray, capture from the tray menu, show the window and join the
# Clip, save the Picture as PNG and as GIF through the save dialog, load the PNG back as a Clip
# and join it below, then Exit: the files hold the captured pixels (a picture of at most 216
# colours, which the palette of a PNG or GIF keeps exactly), the PNG is a palette image, and the
# settings file remembers both folders.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
out=$E2E_DIR/pictures
mkdir -p "$out"
paint --image blocks
write_settings "Crop Left=200" "Crop Top=150" "Crop Right=520" "Crop Bottom=390" "Capture Type=1" "Delay=1" \
    "Pop Up=0" "Horz Panes=1" "Horz Step=400" "Vert Step=240"

step "start hidden, capture from the tray menu"
start_quiltmark "$QUILTMARK" -h
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
main_window_visible && fail "the window shows although started with -h"
clear_clipboard
tray_menu Capture
expect_clipboard "$E2E_DIR/clip.png" 200 150 520 390 --image blocks
main_window_visible && fail "the window came up although PopUp is off"

step "Show from the tray menu, J joins the Clip"
tray_menu Show
wait_for 10 main_window_visible || fail "the window did not come up"
expect_status "Clip available"
keys j
expect_status "Not Saved"

step "save as PNG"
click_button SaveB
file_dialog "Save As" "$out/picture.png"
expect_status "Saved to $out/picture.png"
"$CHECK_CLIP" "$out/picture.png" 200 150 520 390 --image blocks || fail "the PNG file does not hold the Picture"
# Byte 25 is the colour type of the image header: 3, a palette image.
[ "$(od -An -tu1 -j25 -N1 "$out/picture.png" | tr -d ' ')" = 3 ] || fail "the PNG file is not a palette image"

step "save as GIF"
click_button SaveB
file_dialog "Save As" "$out/picture.gif"
expect_status "Saved to $out/picture.gif"
[ "$(head -c 3 "$out/picture.gif")" = GIF ] || fail "picture.gif is not a GIF file"
"$CHECK_CLIP" "$out/picture.gif" 200 150 520 390 --image blocks || fail "the GIF file does not hold the Picture"

step "load the PNG back as a Clip and join it below"
click_button LoadB
file_dialog "Open" "$out/picture.png"
expect_status "Clip available"
keys j
expect_status "Not Saved"
clear_clipboard
keys ctrl+c
expect_clipboard "$E2E_DIR/picture.png" 0 0 320 240 --image "$out/picture.png" --crop 0 240 320 240
"$CHECK_CLIP" "$E2E_DIR/picture.png" 200 150 520 390 --image blocks --crop 0 0 320 240 ||
    fail "the first Clip is no longer at the top of the Picture"

step "Exit asks about the unsaved Picture and stores the folders"
tray_menu Exit
answer_dialog Confirm Return
expect_exit
expect_setting CAPTUREINFO SaveDir "$out/"
expect_setting CAPTUREINFO LoadDir "$out/"
echo "PASS"
