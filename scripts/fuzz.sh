#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds (default 10),
# starting from the public test suites where they are there and from the inputs kept in the tree.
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
    # Seeds, and the inputs that once failed a target (which tests/fuzz also runs as tests).
    for kept in "$dir/seeds/$name" "$dir/regressions/$name"; do
      [ -d "$kept" ] && seeds+=("$kept")
    done
    echo "fuzz: $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" 2>&1 | tail -n 2
  done
done
