#!/usr/bin/env bash
# Installs the test toolchain, then checks and tests every configuration:
# style (clang-format and clang-tidy), release, sanitizers (ASan + UBSan),
# the 32-bit module, the fuzz targets' seeds replayed (clang, libFuzzer), and
# the reader's tests under ThreadSanitizer (its inflating thread).
# The tests read tests/corpus, and the larger corpus that SECTEX_CORPUS names
# (its root folder, with docx/ and MANIFEST.tsv) when it is set.
# Usage: scripts/test.sh [style|release|sanitize|m32|fuzz|tsan]...
# Environment: JOBS (parallel jobs, default all cores), SECTEX_CORPUS.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=${JOBS:-$(nproc)}
configs=("$@")
((${#configs[@]})) || configs=(style release sanitize m32 fuzz tsan)
if [ -n "${SECTEX_CORPUS:-}" ]; then
  [ -f "$SECTEX_CORPUS/MANIFEST.tsv" ] && [ -d "$SECTEX_CORPUS/docx" ] ||
    { echo "SECTEX_CORPUS=$SECTEX_CORPUS has no MANIFEST.tsv and docx/" >&2; exit 2; }
  echo "== the corpus tests also read $SECTEX_CORPUS"
else
  echo "== SECTEX_CORPUS is not set: the corpus tests read tests/corpus only"
fi
for config in "${configs[@]}"; do
  targets=()
  tests=()
  case "$config" in
    style)
      echo "== style"
      scripts/check_format.sh
      scripts/check_tidy.sh build/style
      continue
      ;;
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSECTEX_BENCH=ON) ;;
    sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DSECTEX_SANITIZE=ON) ;;
    m32) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSECTEX_M32=ON) ;;
    fuzz)
      # Only the fuzz targets, each run once over its seeds and kept crash inputs.
      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DSECTEX_FUZZ=ON -DSECTEX_SANITIZE=ON)
      targets=(--target first_pass_fuzzer converters_fuzzer docx_fuzzer document_xml_fuzzer package_parts_fuzzer
               odt_fuzzer)
      targets+=(text_fuzzer)
      targets+=(md_fuzzer)
      # The PDF reader is optional: built only where MuPDF is installed.
      if pkg-config --exists mupdf; then targets+=(pdf_fuzzer); fi
      targets+=(html_fuzzer)
      targets+=(epub_fuzzer)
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
  cmake -S . -B "build/$config" -DSECTEX_BUILD_TESTS=ON "${flags[@]}" >/dev/null
  cmake --build "build/$config" -j "$jobs" "${targets[@]}"
  ctest --test-dir "build/$config" --output-on-failure --no-tests=error --timeout 900 -j "$jobs" "${tests[@]}"
done
