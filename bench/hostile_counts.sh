#!/usr/bin/env bash
# Times `sectex convert` on documents whose one count is hostile (see
# bench/make_hostile_docx.py), each at N and 10N, and prints the ratio of the
# two times: near 10 is linear, near 100 quadratic.
# Usage: bench/hostile_counts.sh [SECTEX] [SCALE] [KIND...]
#   SECTEX  the command (default build/release/bin/sectex)
#   SCALE   multiplies every N (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
sectex=${1:-build/release/bin/sectex}
scale=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(comments footnotes bookmarks prefixes numstyles hyperlinks)
[ -x "$sectex" ] || { echo "no sectex at $sectex: build first" >&2; exit 2; }
declare -A base=([comments]=10000 [footnotes]=10000 [bookmarks]=2000 [prefixes]=2000 [numstyles]=8000
                 [hyperlinks]=10000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { # document
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$sectex" convert "$1" -o "$work/out" >/dev/null 2>&1 || echo "  (conversion of $1 failed)" >&2
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
printf '%-11s %9s %9s %9s %9s %7s\n' kind N seconds 10N seconds ratio
for kind in "${kinds[@]}"; do
  n=$(( ${base[$kind]} * scale ))
  /usr/bin/python3 bench/make_hostile_docx.py "$kind" "$n" "$work/small.docx"
  /usr/bin/python3 bench/make_hostile_docx.py "$kind" $(( n * 10 )) "$work/large.docx"
  small=$(seconds "$work/small.docx")
  large=$(seconds "$work/large.docx")
  printf '%-11s %9d %9.3f %9d %9.3f %7.1f\n' "$kind" "$n" "$small" $(( n * 10 )) "$large" \
    "$(echo "$large / ($small + 0.000001)" | bc -l)"
done
