# In a sway session without a tray: the README's rule keeps the main window floating at its own
# size across the hiding and showing of a capture; H hides the window for real (sway cannot
# minimise), a capture with PopUp off leaves it hidden, and `quiltmark --show` brings it back.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
source "$(dirname "$test_script")/wayland_lib.sh"

# The main window's sway node: "TYPE WIDTH HEIGHT APP_ID", or nothing while it is not mapped.
wl_main_node() {
    swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(n):
    if n.get("pid") == int(sys.argv[1]) and (n.get("name") or "").startswith("Quiltmark "):
        r = n["rect"]
        print(n["type"], r["width"], r["height"], n.get("app_id"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin))' "$QM_PID"
}
wl_main_node_is() { [ "$(wl_main_node)" = "$1" ]; }
wl_window_unmapped() { [ -z "$(wl_main_node)" ]; }

step "the sway rule of the README"
answer=$(swaymsg 'for_window [app_id="quiltmark" title="^Quiltmark "] floating enable')
case $answer in *false*) fail "sway does not take the README's rule: $(echo "$answer" | tr -d '\n')" ;; esac

step "start with a 640 x 480 CaptureRect and PopUp off"
"$PAINT_ROOT" --to-file "$E2E_DIR/screen.png" 1920 1080 || fail "cannot make the picture"
wl_show "$E2E_DIR/screen.png" 100 50 640 480 100 50
write_settings "Crop Left=100" "Crop Top=50" "Crop Right=740" "Crop Bottom=530" "Capture Type=1" "Delay=300" \
    "Pop Up=0"
start_quiltmark "$QUILTMARK"
wait_for 15 wl_window_shown || fail "the window did not show"
wl_expect_status "Empty; no tray: after H, quiltmark --show brings the window back"
wait_for 10 wl_main_node_is "floating_con 640 480 quiltmark" ||
    fail "the window is '$(wl_main_node)', expected floating at 640 x 480 (app id quiltmark)"

step "a capture hides and shows the window: it comes back floating at its size"
remote --capture
wl_expect_status "Clip available"
wait_for 10 wl_main_node_is "floating_con 640 480 quiltmark" ||
    fail "after the capture the window is '$(wl_main_node)', expected floating at 640 x 480"

step "H hides the window: it is unmapped, not minimised"
wtype h
wait_for 10 wl_window_unmapped || fail "H left the window mapped: '$(wl_main_node)'"

step "a capture with PopUp off leaves it hidden; --show brings it back"
stdbuf -oL swaymsg -r -t subscribe -m '["window", "tick"]' >"$E2E_DIR/window-events.json" 2>&1 &
watcher=$!
# The subscription is taken once sway has sent its first tick, which it does at once.
wait_for 5 grep -q '"first": *true' "$E2E_DIR/window-events.json" ||
    fail "sway did not take the subscription: $(cat "$E2E_DIR/window-events.json")"
remote --capture
remote --show
wl_expect_status "Clip available"
kill "$watcher"
wait "$watcher" 2>/dev/null
mapped=$(grep -c '"change": *"new"' "$E2E_DIR/window-events.json")
[ "$mapped" -eq 1 ] || fail "the window was mapped $mapped times, expected once (by --show)"
wait_for 10 wl_main_node_is "floating_con 640 480 quiltmark" ||
    fail "after --show the window is '$(wl_main_node)', expected floating at 640 x 480"

step "--exit ends the program; nothing printed about a missing tray but our own note"
remote --exit
expect_exit
others=$(grep -iv '^quiltmark: ' "$QM_LOG" | grep -i tray)
[ -z "$others" ] || fail "a tray warning at start: $others"
grep -q 'no system tray found' "$QM_LOG" || fail "the missing tray was not reported: $(cat "$QM_LOG")"
echo "PASS"
