#!/usr/bin/env bash
# Converts a set of documents with the sectex command and reports documents
# per second and MB per second, with one job and with all cores.
# Usage: bench/cli_bench.sh [SECTEX] [DOCUMENT_DIR] [ROUNDS]
#   SECTEX        the command (default build/release/bin/sectex)
#   DOCUMENT_DIR  folder of .docx files (default: the docx/ folder of the corpus
#                 that SECTEX_CORPUS names, else tests/corpus/docx)
#   ROUNDS        copies of each document in the set (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
sectex=${1:-build/release/bin/sectex}
default_source=tests/corpus/docx
[ -n "${SECTEX_CORPUS:-}" ] && default_source=$SECTEX_CORPUS/docx
source=${2:-$default_source}
rounds=${3:-4}
[ -x "$sectex" ] || { echo "no sectex at $sectex: build first (scripts/demo.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for ((r = 1; r <= rounds; r++)); do
  for f in "$source"/*.docx; do cp "$f" "$work/in/r${r}_$(basename "$f")"; done
done
count=$(ls "$work/in" | wc -l)
bytes=$(cat "$work/in"/*.docx | wc -c)
cores=$(nproc)

run() { # jobs
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$sectex" convert "$work/in" -o "$work/out" -j "$1" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

printf 'documents: %d (%.1f MB), cores: %d\n' "$count" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$cores"
one=$(run 1)
all=$(run "$cores")
for label in one all; do
  seconds=${!label}
  jobs=$([ "$label" = one ] && echo 1 || echo "$cores")
  awk -v j="$jobs" -v s="$seconds" -v n="$count" -v b="$bytes" \
    'BEGIN { printf "%2d job(s): %6.2f s  %7.1f documents/s  %6.1f MB/s\n", j, s, n / s, b / 1e6 / s }'
done
awk -v c="$cores" -v one="$one" -v all="$all" 'BEGIN { printf "speed-up on %d cores: %.1fx\n", c, one / all }'
