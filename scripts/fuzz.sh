#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
for dir in fuzz fuzz-ini; do
  [ -f "$dir/CMakeLists.txt" ] || continue
  cmake -S "$dir" -B "build-$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
  cmake --build "build-$dir"
  for target in "build-$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build-$dir/corpus-$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$dir/seeds/$name" ] && seeds+=("$dir/seeds/$name")
    echo "fuzz: $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" 2>&1 | tail -n 2
  done
done
