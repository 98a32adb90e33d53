#!/usr/bin/env bash
# Builds and tests every configuration: release, sanitizers (ASan + UBSan)
# and the 32-bit module. Usage: scripts/test.sh [release|sanitize|m32]...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
configs=("$@")
((${#configs[@]})) || configs=(release sanitize m32)
for config in "${configs[@]}"; do
  case "$config" in
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DSECTEX_SANITIZE=ON) ;;
    m32) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSECTEX_M32=ON) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  echo "== $config"
  cmake -S . -B "build/$config" "${flags[@]}" >/dev/null
  cmake --build "build/$config" -j "$jobs"
  ctest --test-dir "build/$config" --output-on-failure --no-tests=error --timeout 600 -j "$jobs"
done
