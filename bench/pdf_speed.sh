#!/usr/bin/env bash
# The PDF reader's speed beside pdftotext's on one PDF of 300 pages or more:
# the best of RUNS runs of each, writing plain text. Without FILE, a PDF of
# at least 300 pages is put together with qpdf from PAGES_FROM (default: the
# two-column paper of $SECTEX_CORPUS/pdf, else a fixture of tests/corpus/pdf).
# Usage: bench/pdf_speed.sh BUILD_DIR [FILE]   Environment: RUNS (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=${2:-}
if [ -z "$file" ]; then
  source=${PAGES_FROM:-}
  if [ -z "$source" ]; then
    source=$root/tests/corpus/pdf/pdfplumber__pdf_structure.pdf
    [ -n "${SECTEX_CORPUS:-}" ] && source=$SECTEX_CORPUS/pdf/pdf.js__tracemonkey.pdf
  fi
  pages=$(qpdf --show-npages "$source")
  copies=$(((300 + pages - 1) / pages))
  qpdf --empty --pages $(for _ in $(seq "$copies"); do printf '%s ' "$source"; done) -- "$work/long.pdf"
  file=$work/long.pdf
fi
echo "file: $file ($(qpdf --show-npages "$file") pages, $(stat -c %s "$file") bytes)"

best() {
  local best=
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  echo "$best"
}
pdftotext_time=$(best pdftotext -q "$file" "$work/ref.txt")
sectex_time=$(best "$build/bin/sectex" convert -t text --single "$work/ours.txt" "$file")
echo "pdftotext: ${pdftotext_time}s"
echo "sectex:    ${sectex_time}s"
awk -v a="$pdftotext_time" -v b="$sectex_time" 'BEGIN { printf "sectex runs at %.0f%% of pdftotext'"'"'s speed\n", 100 * a / b }'
