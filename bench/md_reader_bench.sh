#!/usr/bin/env bash
# The Markdown reader beside its parser on a synthetic 10 MB document
# (bench/make_markdown.py): md4c alone and the reader alone
# (bench/md_reader_bench, median of 5), then whole conversions of the same
# document with `sectex convert -t text` (best of 3 wall times).
# Usage: bench/md_reader_bench.sh BUILD_DIR (configured with -DSECTEX_BENCH=ON) [MB]
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [MB]}" && pwd)
megabytes=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_markdown.py" "$work/synthetic.md" "$megabytes"
"$build/bench/md_reader_bench" "$work/synthetic.md" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true |
  grep -E '_median'

best=""
for _ in 1 2 3; do
  start=$(date +%s.%N)
  "$build/bin/sectex" convert -t text -q -o "$work/out" "$work/synthetic.md" >/dev/null
  end=$(date +%s.%N)
  rm -rf "$work/out"
  best=$(echo "$end - $start" | bc | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
done
echo "sectex convert -t text: ${best}s, $(echo "scale=1; $megabytes / $best" | bc) MB/s"
