#!/bin/bash
# --version and --help print their text and end the program with 0 without a display: with
# DISPLAY unset the program would otherwise stop with an error before opening a window.
set -u
program=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version exited with $?"
[ "$out" = "Quiltmark $version" ] || fail "--version printed '$out'"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) || fail "--help exited with $?"
grep -q '^Usage: quiltmark' <<<"$out" || fail "--help printed no usage: $out"
grep -q -- '-h .*tray' <<<"$out" || fail "--help does not tell that -h starts in the tray: $out"

if env -u DISPLAY -u WAYLAND_DISPLAY "$program" -h >/dev/null 2>&1; then
    fail "without a display the program started anyway, so the checks above prove nothing"
fi
echo "ok"
