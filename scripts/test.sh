#!/usr/bin/env bash
# Builds and tests every configuration: release, sanitizers (ASan + UBSan),
# the 32-bit module, the fuzz targets' seeds replayed (clang, libFuzzer), and
# the reader's tests under ThreadSanitizer (its inflating thread).
# Usage: scripts/test.sh [release|sanitize|m32|fuzz|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
configs=("$@")
((${#configs[@]})) || configs=(release sanitize m32 fuzz tsan)
for config in "${configs[@]}"; do
  targets=()
  tests=()
  case "$config" in
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DSECTEX_SANITIZE=ON) ;;
    m32) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSECTEX_M32=ON) ;;
    fuzz)
      # Only the fuzz targets, each run once over its seeds and kept crash inputs.
      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DSECTEX_FUZZ=ON -DSECTEX_SANITIZE=ON)
      targets=(--target first_pass_fuzzer converters_fuzzer docx_fuzzer document_xml_fuzzer)
      tests=(-R _fuzzer_seeds)
      ;;
    tsan)
      flags=(-DCMAKE_BUILD_TYPE=Debug -DSECTEX_TSAN=ON)
      targets=(--target docx_reader_tests docxread)
      tests=(-L docx_reader)
      ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  echo "== $config"
  cmake -S . -B "build/$config" "${flags[@]}" >/dev/null
  cmake --build "build/$config" -j "$jobs" "${targets[@]}"
  ctest --test-dir "build/$config" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" "${tests[@]}"
done
