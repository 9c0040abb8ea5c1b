# The Wayland grab benchmarks in the private headless Wayland session of the end-to-end tests:
#   bash tests/e2e/run_wayland_e2e.sh bench/wayland_bench.sh build/bench/quiltmark_bench [ARGS...]
# A full-screen picture is shown first, so both grabs encode and decode a busy screen.
bench=$1
shift
"$(dirname "$bench")/../tests/e2e/e2e_paint_root" --to-file "$E2E_DIR/screen.png" 1920 1080 || fail "no picture"
cp "$E2E_DIR/screen.png" "$E2E_DIR/background.png" && chmod 644 "$E2E_DIR/background.png"
swaymsg "output * bg $E2E_DIR/background.png stretch" >/dev/null
sleep 1
"$bench" --benchmark_filter='Capture/(PortalGrab|GrimGrab|PortalPngRead)' "$@"
