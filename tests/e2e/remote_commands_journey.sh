# Commands from a second process: `quiltmark --capture`, `--hide`, `--show`, `--exit` reach the
# running program, a second plain start brings it up instead of starting another one, and with
# nobody running the command says so and fails.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
quiltmark=$1

# remote ARGS...: runs a second quiltmark, which must end at once (status in remote_status).
remote() {
    local started=$SECONDS
    remote_status=0
    timeout 10 "$quiltmark" "$@" >"$E2E_DIR/remote.log" 2>&1 || remote_status=$?
    [ $((SECONDS - started)) -le 3 ] || fail "quiltmark $* took $((SECONDS - started)) s"
}

paint
write_settings "Crop Left=100" "Crop Top=50" "Crop Right=740" "Crop Bottom=530" "Capture Type=1" "Delay=1" \
    "Pop Up=0"

step "start hidden"
start_quiltmark "$quiltmark" -h
wait_for 10 tray_icon_window || fail "the tray icon did not appear"

step "--capture captures the CaptureRect onto the clipboard, the window stays in the tray"
clear_clipboard
remote --capture
[ "$remote_status" -eq 0 ] || fail "--capture ended with $remote_status: $(cat "$E2E_DIR/remote.log")"
expect_clipboard "$E2E_DIR/clip.png" 100 50 740 530
main_window_visible && fail "the window came up although PopUp is off"

step "--show brings the window up, --hide puts it back"
remote --show
[ "$remote_status" -eq 0 ] || fail "--show ended with $remote_status"
wait_for 10 main_window_visible || fail "--show did not bring the window up"
expect_status "Clip available"
remote --hide
wait_for 10 eval '! main_window_visible' || fail "--hide did not hide the window"

step "a second plain start brings the running one up and ends"
remote
[ "$remote_status" -eq 0 ] || fail "the second start ended with $remote_status: $(cat "$E2E_DIR/remote.log")"
wait_for 10 main_window_visible || fail "the second start did not bring the window up"
[ "$(pgrep -c -f "^$quiltmark")" -eq 1 ] || fail "more than one quiltmark runs"

step "--exit ends the program as Exit does, writing the settings"
rm "$XDG_CONFIG_HOME/quiltmark/dedizizu.ini"
remote --exit
[ "$remote_status" -eq 0 ] || fail "--exit ended with $remote_status"
expect_exit
expect_setting CAPTUREINFO "Crop Left" 100

step "with nobody running, --capture fails and says why"
remote --capture
[ "$remote_status" -eq 1 ] || fail "--capture without a running quiltmark ended with $remote_status"
grep -q "not running" "$E2E_DIR/remote.log" || fail "no reason given: $(cat "$E2E_DIR/remote.log")"
echo "PASS"
