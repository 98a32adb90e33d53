#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy over the sources of module/,
# host/, readers/, converters/, graphics/ and slug/ and the headers beside them;
# any finding fails. BUILD_DIR (default build/style) gets a configuration
# with compile_commands.json; nothing is built. JOBS: parallel runs.
# Usage: scripts/check_tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/style}
cmake -S . -B "$build" -DSECTEX_BUILD_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
folders="($root/(module|host|readers|converters|graphics|slug)/)"
run-clang-tidy -p "$build" -quiet -j "${JOBS:-$(nproc)}" -header-filter="^$folders" "^$folders" >"$build/clang-tidy.log" 2>&1 ||
  status=$?
if [ "${status:-0}" -ne 0 ] || grep -qE '(warning|error):' "$build/clang-tidy.log"; then
  grep -E '(warning|error):' -A3 "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g'
  echo "clang-tidy: findings above (the whole log is $build/clang-tidy.log)"
  exit 1
fi
echo "clang-tidy: $(grep -c '^clang-tidy' "$build/clang-tidy.log") files, no findings"
