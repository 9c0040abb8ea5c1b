#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every source file of the program, its tests
# and its benchmarks, reporting what it finds in our own headers under src/ too. Fails when there
# is any finding. Usage: scripts/tidy.sh [build-dir [files]]: the build folder defaults to
# build-tidy, files is a regular expression on the paths under the repository (default: all of
# src/, tests/ and bench/, e.g. 'src/image/' for one folder); TIDY_JOBS sets how many files are
# checked at once (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-tidy}
files=${2:-(src|tests|bench)/}
jobs=${TIDY_JOBS:-8}
if ! command -v run-clang-tidy >/dev/null; then
  echo "tidy: run-clang-tidy not found (scripts/install-deps.sh installs clang-tidy)" >&2
  exit 1
fi

# Configuring is enough: clang-tidy reads the compile commands, and no source includes a
# generated file.
cmake -S . -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The commands are GCC's; clang stops at the options it does not know, so those are dropped.
mkdir -p "$dir/tidy"
sed -e 's/ -fno-gnu-unique//g' "$dir/compile_commands.json" >"$dir/tidy/compile_commands.json"

log="$dir/tidy/output.txt"
status=0
# run-clang-tidy always asks for colours; the log is kept plain.
run-clang-tidy -p "$dir/tidy" -j "$jobs" -quiet -header-filter="^$root/src/" "^$root/$files" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log" || status=$?
# A finding is a line "file:line:column: warning: ... [check]"; a file that does not compile
# shows as "error:".
findings=$(grep -cE '^[^ ]+:[0-9]+:[0-9]+: (warning|error): |^error: ' "$log" || true)
if [ "$findings" -ne 0 ] || [ "$status" -ne 0 ]; then
  grep -E -A3 '^[^ ]+:[0-9]+:[0-9]+: (warning|error): |^error: ' "$log" >&2 || tail -n 40 "$log" >&2
  echo "tidy: $findings findings (exit status $status); the full output is in $log" >&2
  exit 1
fi
echo "tidy: no findings in $(grep -c '^clang-tidy' "$log") files"
