# Scanning through SANE: with the test backend as the only device and "Scan Source" naming it,
# Ctrl+T scans its colour test picture into the Clip and brings the window up; J makes it the
# Picture and Ctrl+C puts it on the clipboard, where it must equal what scanimage reads from
# the same device. The *Capture from Twain* button scans again.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP TEST_CONF
quiltmark=$1
check_clip=$3
test_conf=$4

command -v scanimage >/dev/null || fail "scanimage is missing (install sane-utils)"

# expect_scanned: the scan ends with a Clip. The wait outlasts the scan watchdog's limit, so that
# a scan stuck in the test backend is a hang for the watchdog to judge from the stacks.
expect_scanned() {
    wait_for 90 caption_is "Quiltmark  [Clip available]" ||
        fail "the caption is '$(caption)', expected 'Quiltmark  [Clip available]' after the scan"
}

step "a SANE configuration with only the test backend, in colour with its colour pattern"
export SANE_CONFIG_DIR="$E2E_DIR/sane"
mkdir -p "$SANE_CONFIG_DIR"
echo test >"$SANE_CONFIG_DIR/dll.conf"
sed -e 's/^mode .*/mode Color/' -e 's/^test-picture .*/test-picture "Color pattern"/' \
    "$test_conf" >"$SANE_CONFIG_DIR/test.conf"
scanimage -d test:0 --format=png -o "$E2E_DIR/scan.png" || fail "scanimage cannot read the test device"
read -r width height < <(identify -format '%w %h' "$E2E_DIR/scan.png")

step "settings: the SANE test device as Scan Source, a small window"
write_settings "Crop Left=100" "Crop Top=100" "Crop Right=900" "Crop Bottom=700" "Scan Source=sane:test:0"
start_quiltmark "$quiltmark"
wait_for 10 main_window_visible || fail "the window did not come up"
expect_status "Empty"

step "Ctrl+T scans the test picture into the Clip"
keys ctrl+t
expect_scanned

step "J joins it as the Picture, Ctrl+C copies it"
keys j
clear_clipboard
keys ctrl+c
wait_for 10 clipboard_png "$E2E_DIR/picture.png" || fail "no picture on the clipboard"
"$check_clip" "$E2E_DIR/picture.png" 0 0 "$width" "$height" --image "$E2E_DIR/scan.png" ||
    fail "the Picture is not the scanned test picture"
expect_status "Not Saved"

step "the Capture from Twain button scans from the same device"
click_button TwainB
expect_scanned

stop_quiltmark
echo "PASS"
