# Under Qt's scaling (QT_SCALE_FACTOR, set by the test's caller) every number stays in device
# pixels: the window stands exactly over a CaptureRect with odd corners, C captures exactly its
# screen pixels, the Clip is shown one image pixel on one screen pixel, and Ctrl+C gives the
# joined Picture back unscaled.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
[ -n "${QT_SCALE_FACTOR:-}${QT_SCREEN_SCALE_FACTORS:-}" ] || fail "no Qt scaling set for this journey"
write_settings "Crop Left=501" "Crop Top=401" "Crop Right=1101" "Crop Bottom=881" "Capture Type=1" "Delay=50" \
    "Pop Up=0"
paint

outer_is() { [ "$(outer_geometry "$(main_window)")" = "$1" ]; }

step "the window's outer rectangle is the CaptureRect in screen pixels"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
wait_for 10 outer_is "501 401 600 480" ||
    fail "the window's outer rectangle is '$(outer_geometry "$(main_window)")', expected '501 401 600 480'"

step "C captures exactly the rectangle's screen pixels"
clear_clipboard
keys c
expect_clipboard "$E2E_DIR/clip.png" 501 401 1101 881
expect_status "Clip available"

# The screen's pixel at (X, Y) of a picture file as the pattern position it shows: "X Y".
pattern_position() {
    convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info: |
        { read -r r g b; echo $((r + ((b >> 4) << 8))) $((g + ((b & 15) << 8))); }
}

step "the Clip is painted one image pixel on one screen pixel"
read -r wx wy _ < <(window_geometry "$(main_window)")
# A block well inside the view, where the Clip (scrolled to the view's corner) lies.
crisp() {
    import -window root "$E2E_DIR/screen.png" || return 1
    convert "$E2E_DIR/screen.png" -crop 120x120+$((wx + 60))+$((wy + 60)) +repage "$E2E_DIR/shown.png" || return 1
    read -r px py < <(pattern_position "$E2E_DIR/shown.png" 0 0)
    "$CHECK_CLIP" "$E2E_DIR/shown.png" "$px" "$py" $((px + 120)) $((py + 120))
}
wait_for 10 crisp || { crisp; fail "the shown Clip is not the screen's pixels one to one"; }

step "J joins, Ctrl+C gives the Picture back unscaled"
keys j
expect_status "Not Saved"
clear_clipboard
keys ctrl+c
wait_for 10 clipboard_png "$E2E_DIR/picture.png" || fail "no picture came to the clipboard"
"$CHECK_CLIP" "$E2E_DIR/picture.png" 501 401 1101 881 || fail "the Picture is not the Clip unscaled"

tray_menu "Exit NoSave"
expect_exit
echo "PASS"
