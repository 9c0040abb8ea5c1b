# Under Qt's scaling (QT_SCALE_FACTOR, set by the test's caller) every number stays in device
# pixels: the window stands exactly over a CaptureRect with odd corners, C captures exactly its
# screen pixels, the Clip is shown one image pixel on one screen pixel, a mouse drag moves it by
# the screen pixels the pointer moved, Ctrl+C gives the joined Picture back unscaled, and the crop
# mark's corners land on the pixels clicked.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
[ -n "${QT_SCALE_FACTOR:-}${QT_SCREEN_SCALE_FACTORS:-}" ] || fail "no Qt scaling set for this journey"
write_settings "Crop Left=501" "Crop Top=401" "Crop Right=1101" "Crop Bottom=881" "Capture Type=1" "Delay=50" \
    "Pop Up=0"
paint

step "the window's outer rectangle is the CaptureRect in screen pixels"
start_quiltmark "$QUILTMARK"
wait_for 10 main_window_visible || fail "the window did not show"
wait_for 10 tray_icon_window || fail "the tray icon did not appear"
expect_outer_geometry "501 401 600 480"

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

step "dragging the Clip by 7 x 3 screen pixels moves it by exactly that"
# From a pixel at odd offsets in the window, in steps of odd sizes: no step may be rounded to
# the toolkit's units.
xdotool mousemove $((wx + 101)) $((wy + 91)) mousedown 1
for step in "3 1" "5 2" "7 3"; do
    read -r dx dy <<<"$step"
    sleep 0.1
    xdotool mousemove $((wx + 101 + dx)) $((wy + 91 + dy))
done
sleep 0.1
xdotool mouseup 1

step "J joins, Ctrl+C gives the Picture back unscaled, the Clip 7 x 3 pixels into it"
keys j
expect_status "Not Saved"
clear_clipboard
keys ctrl+c
wait_for 10 clipboard_png "$E2E_DIR/picture.png" || fail "no picture came to the clipboard"
size=$(identify -format '%w %h' "$E2E_DIR/picture.png")
[ "$size" = "607 483" ] || fail "the Picture is $size, expected the Clip moved by 7 x 3: 607 483"
"$CHECK_CLIP" "$E2E_DIR/picture.png" 501 401 1101 881 --crop 7 3 600 480 || fail "the Picture is not the Clip unscaled"

# picture_menu X Y ITEM...: right-clicks the screen pixel (X, Y) and chooses from the Picture's
# menu with these keys.
picture_menu() {
    local x=$1 y=$2
    shift 2
    xdotool mousemove "$x" "$y" click 3
    wait_for 5 menu_open || fail "the Picture's menu did not open"
    xdotool key --delay 60 "$@"
    wait_for 5 eval '! menu_open' || fail "the Picture's menu stays open"
}

step "crop corners land on the screen pixels clicked, odd ones included"
import -window root "$E2E_DIR/screen.png" || fail "cannot take a screenshot"
read -r x1 y1 < <(pattern_position "$E2E_DIR/screen.png" $((wx + 61)) $((wy + 41)))
read -r x2 y2 < <(pattern_position "$E2E_DIR/screen.png" $((wx + 161)) $((wy + 125)))
picture_menu $((wx + 61)) $((wy + 41)) Down Return  # Upper Left
picture_menu $((wx + 161)) $((wy + 125)) Down Down Return  # Lower Right
picture_menu $((wx + 101)) $((wy + 81)) Down Down Down Return  # Crop Picture
clear_clipboard
keys ctrl+c
wait_for 10 clipboard_png "$E2E_DIR/picture.png" || fail "no picture came to the clipboard"
"$CHECK_CLIP" "$E2E_DIR/picture.png" "$x1" "$y1" "$x2" "$y2" ||
    fail "the cropped Picture is not the screen's pixels from ($x1, $y1) to ($x2, $y2)"

tray_menu "Exit NoSave"
expect_exit
echo "PASS"
