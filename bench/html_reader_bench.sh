#!/usr/bin/env bash
# A 50 MB web page (bench/make_html.py) converted to text, against gumbo's
# own parse of it (bench/gumbo_floor) and beside a DOCX of about the same
# size (bench/make_docx.py). Best of 3 wall times; peak memory of the
# conversion (GNU time).
# Usage: bench/html_reader_bench.sh BUILD_DIR [MB] (configured with -DSECTEX_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [MB]}" && pwd)
mb=${2:-50}
here=$(cd "$(dirname "$0")" && pwd)
sectex="$build/bin/sectex"
floor="$build/bench/gumbo_floor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best wall time of 3 runs of the command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$best"
}

/usr/bin/python3 "$here/make_html.py" "$work/page.html" --mb "$mb" >/dev/null
/usr/bin/python3 "$here/make_docx.py" "$work/same.docx" --mb "$mb" >/dev/null
page_mb=$(echo "scale=1; $(stat -c %s "$work/page.html") / 1048576" | bc)
html=$(best "$sectex" convert -t text -o "$work/out-html" "$work/page.html")
docx=$(best "$sectex" convert -t text -o "$work/out-docx" "$work/same.docx")
peak=$(/usr/bin/time -f "%M" "$sectex" convert -t text -o "$work/out-peak" "$work/page.html" 2>&1 >/dev/null | tail -1)
echo "page ${page_mb} MB: sectex ${html}s ($(echo "scale=1; $page_mb / $html" | bc) MB/s), peak $((peak / 1024)) MiB"
echo "docx of ${mb} MB document.xml: sectex ${docx}s"
if [ -x "$floor" ]; then
  base=$(best "$floor" "$work/page.html")
  echo "gumbo's parse alone: ${base}s; sectex / floor $(echo "scale=2; $html / $base" | bc)"
fi
