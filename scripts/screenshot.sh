#!/usr/bin/env bash
# scripts/screenshot.sh [BUILD_DIR]: takes docs/screenshot.png, the main window with a stitched
# Picture, on a private X server.
#
# Builds quiltmark and the e2e_paint_root helper in BUILD_DIR (default build/, configured if need
# be), starts Xvfb with trayer as the tray host, shows a street map larger than the capture
# rectangle on the root window, and drives the real program as a person would: six clips of the
# map, each scrolled by about a grid step, captured with C and joined with J in Auto mode. Then the
# window is enlarged to show the whole Picture and grabbed with ImageMagick's import. The settings
# file is a private one; the user's own settings are not touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out="$root/docs/screenshot.png"

"$root/scripts/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quiltmark e2e_paint_root
quiltmark="$build/src/app/quiltmark"
paint_root="$build/tests/e2e/e2e_paint_root"

scratch=$(mktemp -d /tmp/quiltmark-shot.XXXXXX)
# shellcheck source=tests/e2e/private_desktop.sh
source "$root/tests/e2e/private_desktop.sh"
teardown() {
    set +e
    # Only what this script started, by process id.
    declare -F stop_quiltmark >/dev/null && stop_quiltmark
    stop_private_desktop
    rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT TERM

# The document the clips are taken of: a street map, drawn the same every time.
draw_map() {
    local river
    streets() {  # COLOUR WIDTH
        echo "stroke '$1' stroke-width $2 fill none
            line 0,120 1100,150  line 0,330 1100,310  line 0,540 1100,560  line 0,740 1100,730
            line 140,0 170,800   line 400,0 380,800   line 640,0 660,800   line 900,0 880,800"
    }
    # A wave across the map; drawn as short round-capped lines, since ImageMagick closes an
    # open stroked path.
    river=$(awk 'BEGIN { printf "stroke-linecap round ";
        for (i = 0; i < 80; i++) for (j = i; j <= i + 1; j++) {
            t = j / 80; printf (j == i ? "line %d,%d " : "%d,%d "), -30 + 1160 * t, 590 - 130 * t + 70 * sin(t * 7) } }')
    convert -size 1100x800 xc:'#f1ede4' \
        -stroke none -fill '#cfe5b6' -draw "roundrectangle 420,340 630,530 18,18" -draw "circle 980,650 1060,700" \
        -fill '#e2dacd' -draw "rectangle 180,160 370,300 rectangle 420,160 620,290 rectangle 30,360 125,520
            rectangle 680,340 860,520 rectangle 190,580 360,720 rectangle 690,170 860,290" \
        -fill none -stroke '#9cc7ea' -strokewidth 46 -draw "$river" -stroke none \
        -draw "$(streets '#b9b2a5' 17)" -draw "$(streets white 13)" \
        -draw "stroke '#c9a24a' stroke-width 23 line 0,760 1100,40" \
        -draw "stroke '#fbe08c' stroke-width 19 line 0,760 1100,40" \
        -stroke none -font DejaVu-Sans -pointsize 15 -fill '#5b5246' \
        -draw "text 200,113 'North Street'" -draw "text 650,137 'North Street'" -draw "text 470,302 'Mill Road'" \
        -draw "text 30,552 'Harbour Lane'" -draw "text 720,574 'Harbour Lane'" \
        -draw "translate 134,380 rotate 88 text 0,0 'West Avenue'" \
        -draw "translate 560,445 rotate -33.2 text 0,0 'Stitch Boulevard'" \
        -fill '#3d6b2a' -pointsize 18 -draw "text 440,380 'Quilt Park'" \
        -fill '#2f5f8a' -font DejaVu-Sans-Oblique -pointsize 20 -draw "text 930,445 'River Seam'" \
        -font DejaVu-Sans-Bold -fill '#7a3b2e' -pointsize 16 -draw "text 205,235 'Town Hall'" \
        -draw "text 700,205 'Station'" \
        -fill '#c0392b' -stroke white -strokewidth 2 -draw "circle 290,260 290,268" -draw "circle 775,235 775,243" \
        "$1"
}

# A private X server with trayer as the tray host, so that a capture hides the window instead of
# minimising it (there is no window manager to minimise to).
start_private_desktop 1280x800x24 || { echo "screenshot: no X server" >&2; exit 1; }

# The end-to-end tests' helpers: starting the program, keys, captions. (The test script they
# would run is empty here.)
# shellcheck source=tests/e2e/e2e_lib.sh
source "$root/tests/e2e/e2e_lib.sh" /dev/null "$quiltmark" "$paint_root" ""
trap teardown EXIT
wait_for 10 xdotool search --classname trayer || fail "trayer did not start"

map="$scratch/map.png"
draw_map "$map"

# A 340 x 380 CaptureRect at (120, 90) and a first guess of the grid steps; Auto mode searches
# every Clip's best fit. The map's point (60, 60) becomes the Picture's top-left corner.
left=120 top=90 width=340 height=380
write_settings "Crop Left=$left" "Crop Top=$top" "Crop Right=$((left + width))" "Crop Bottom=$((top + height))" \
    "Capture Type=1" "Delay=50" "Pop Up=1" "Auto Mode=1" "Max Auto Error=100" "Horz Panes=3" \
    "Horz Step=300" "Vert Step=260" "Horz Err=0" "Vert Err=0"
start_quiltmark "$quiltmark"
wait_for 10 main_window_visible || fail "the window did not show"
expect_status "Empty"

# Each clip is the map scrolled by about a grid step, a pixel or two off as a real scroll is.
for cell in "0 0" "302 -2" "603 -3" "1 261" "302 259" "604 258"; do
    read -r x y <<<"$cell"
    paint --image "$map" --shift $((60 + x - left)) $((60 + y - top))
    keys c
    expect_status "Clip available"
    wait_for 10 main_window_visible || fail "the window did not come back after the capture"
    keys j
    expect_status "Not Saved"
done

# Large enough for the whole Picture and every box of the side panel, and clear of the tray.
window=$(main_window)
xdotool windowmove --sync "$window" 40 60 windowsize --sync "$window" 1030 664
xdotool mousemove 1279 799
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window "$window" "$scratch/window.png" || fail "import could not grab the window"
# A palette of 256 colours without dithering keeps the map's flat colours and the file small.
convert "$scratch/window.png" -strip +dither -colors 256 PNG8:"$out"
echo "screenshot: wrote $out ($(stat -c %s "$out") bytes)"
tray_menu "Exit NoSave"
expect_exit
