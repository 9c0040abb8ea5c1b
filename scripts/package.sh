#!/usr/bin/env bash
# scripts/package.sh [BUILD_DIR]: builds the Debian package quiltmark_<version>_<arch>.deb in
# BUILD_DIR (default build-package/, configured for a release without tests if need be) and
# checks it with lintian. Install it with: sudo apt-get install ./BUILD_DIR/quiltmark_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-package}")

"$root/scripts/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILTMARK_TESTS=OFF -DQUILTMARK_BENCH=OFF >/dev/null
cmake --build "$build" --target quiltmark
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/quiltmark_*.deb | head -n 1)
lintian --fail-on error "$deb"
echo "$deb"
