#!/usr/bin/env bash
# ODT against DOCX on documents of the same content (bench/make_docx.py and
# bench/make_odt.py with the same blocks), and ODT against its floor (inflate
# and parse content.xml with expat alone) on a 10 MB content.xml. Best of 5
# wall times of `sectex convert -t text`.
# Usage: bench/odt_reader_bench.sh BUILD_DIR (configured with -DSECTEX_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sectex="$build/bin/sectex"
floor="$build/bench/expat_floor"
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

blocks=$(/usr/bin/python3 "$here/make_docx.py" "$work/same.docx" --mb 10 | sed -E 's/.*: ([0-9]+) blocks.*/\1/')
/usr/bin/python3 "$here/make_odt.py" "$work/same.odt" --blocks "$blocks" >/dev/null
/usr/bin/python3 "$here/make_odt.py" "$work/ten.odt" --mb 10 >/dev/null
docx=$(best "$sectex" convert -t text -o "$work/out-docx" "$work/same.docx")
odt=$(best "$sectex" convert -t text -o "$work/out-odt" "$work/same.odt")
echo "same content ($blocks blocks): docx ${docx}s, odt ${odt}s, odt speed $(echo "scale=2; $docx / $odt" | bc) x docx"
ten=$(best "$sectex" convert -t text -o "$work/out-ten" "$work/ten.odt")
if [ -x "$floor" ]; then
  base=$(best "$floor" "$work/ten.odt" content.xml)
  echo "10 MB content.xml: sectex ${ten}s, unzip+expat floor ${base}s, ratio $(echo "scale=2; $ten / $base" | bc)"
else
  echo "10 MB content.xml: sectex ${ten}s (no expat_floor: configure with -DSECTEX_BENCH=ON)"
fi
