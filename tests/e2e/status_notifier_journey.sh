# A StatusNotifier tray (swaybar, KDE's, GNOME's AppIndicator trays): such a tray sends one
# activation for a click, never a double-click. On a private session bus with a small
# StatusNotifier host, Quiltmark starts in the tray; the host's activation of its icon, as a
# click on it does, brings the window up.
# Arguments: QUILTMARK PAINT_ROOT CHECK_CLIP
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing (install dbus)"
command -v gdbus >/dev/null || fail "gdbus is missing (install libglib2.0-bin)"

step "a private session bus with a StatusNotifier host"
dbus-daemon --session --nofork --print-address=3 3>"$E2E_DIR/bus" >/dev/null 2>&1 &
BUS_PID=$!
wait_for 10 test -s "$E2E_DIR/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_DIR/bus")
/usr/bin/python3 "$here/StatusNotifierHost.py" >"$E2E_DIR/host.log" 2>&1 &
HOST_PID=$!
trap 'kill $HOST_PID $BUS_PID 2>/dev/null; stop_quiltmark' EXIT
wait_for 10 grep -qx ready "$E2E_DIR/host.log" || fail "the StatusNotifier host did not start: $(cat "$E2E_DIR/host.log")"

step "Quiltmark starts in the tray; its icon registers with the host"
write_settings "Pop Up=0"
start_quiltmark "$QUILTMARK" -h
item_registered() { [ "$(grep -cv '^ready$' "$E2E_DIR/host.log")" -ge 1 ]; }
wait_for 10 item_registered || fail "no tray icon registered with the StatusNotifier host"
item=$(grep -v '^ready$' "$E2E_DIR/host.log" | head -n 1)
main_window_visible && fail "the window shows although Quiltmark started in the tray"

step "one activation, as a click on the icon sends, brings the window up"
gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate 10 10 >/dev/null || fail "the icon did not take the activation"
wait_for 10 main_window_visible || fail "a click on a StatusNotifier tray's icon did not bring the window up"
echo "PASS"
