#!/usr/bin/env bash
# The DOCX reader against expat alone on generated documents of 1, 10 and 50
# MB of document.xml. Usage: bench/docx_reader_bench.sh BUILD_DIR
# (a build configured with -DCMAKE_BUILD_TYPE=Release -DSECTEX_BENCH=ON).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
bench="$build/bench/docx_reader_bench"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mb in 1 10 50; do
  /usr/bin/python3 "$here/make_docx.py" "$work/doc$mb.docx" --mb "$mb" >/dev/null
  for mode in inflate expat reader; do
    "$bench" "$work/doc$mb.docx" "$mode"
  done
done
