#!/usr/bin/env bash
# Sets up, builds and starts Quiltmark. Arguments go to the program (-h starts it in the tray).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quiltmark
exec build/src/app/quiltmark "$@"
