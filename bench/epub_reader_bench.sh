#!/usr/bin/env bash
# The EPUB reader on a generated book of 10 MB of XHTML in 50 chapters
# (bench/make_epub.py): best of 5 wall times of `sectex convert -t text`, as
# MB/s of XHTML, beside the same for `sectex toc` (the first pass alone).
# Usage: bench/epub_reader_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sectex="$build/bin/sectex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best wall time of 5 runs of the command, in seconds
  local best=""
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$best"
}

/usr/bin/python3 "$here/make_epub.py" "$work/book.epub" --mb 10 --chapters 50 >/dev/null
convert=$(best "$sectex" convert -t text -o "$work/out" "$work/book.epub")
toc=$(best "$sectex" toc "$work/book.epub")
echo "10 MB of XHTML in 50 chapters: convert ${convert}s ($(echo "scale=1; 10 / $convert" | bc) MB/s)," \
  "toc ${toc}s ($(echo "scale=1; 10 / $toc" | bc) MB/s)"
