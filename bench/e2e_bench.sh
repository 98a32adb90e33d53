#!/usr/bin/env bash
# The whole product against pandoc and against the expat floor, on the same
# inputs: generated documents of 1, 10 and 50 MB of word/document.xml and the
# shared corpus. For each tool it measures wall time (best of a few runs) and
# peak resident memory (/usr/bin/time), and rewrites the table between the
# markers in docs/performance.md.
#
# Usage: bench/e2e_bench.sh [BUILD_DIR] [CORPUS_DIR]
#   BUILD_DIR   a build configured with -DCMAKE_BUILD_TYPE=Release
#               -DSECTEX_BENCH=ON (default build-gates)
#   CORPUS_DIR  folder of .docx files (default /work/shared/corpus/docx)
# Environment: RUNS (runs per fast tool, default 3), PANDOC_TIMEOUT (seconds
# per pandoc run, default 1200), SIZES (default "1 10 50").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-gates}" && pwd)
corpus=${2:-/work/shared/corpus/docx}
runs=${RUNS:-3}
pandoc_timeout=${PANDOC_TIMEOUT:-1200}
sizes=${SIZES:-1 10 50}
sectex="$build/bin/sectex"
floor="$build/bench/expat_floor"
python=/usr/bin/python3

# pandoc and GNU time come from Debian; install them when they are missing.
need=()
command -v pandoc >/dev/null || need+=(pandoc)
[ -x /usr/bin/time ] || need+=(time)
if ((${#need[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
for tool in "$sectex" "$floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build with -DSECTEX_BENCH=ON" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results.tsv"
: >"$results"

# measure NAME CMD...: one run; prints "seconds peak_kb status" and leaves the
# output folder of the run removed.
measure() {
  local start end status=0
  rm -rf "$work/out" "$work/out.txt"
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>"$work/stderr" || status=$?
  end=$(date +%s%N)
  local peak
  peak=$(tail -n 1 "$work/peak")
  [[ $peak =~ ^[0-9]+$ ]] || peak=0
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $peak $status"
}

# best RUNS CMD...: the fastest of RUNS runs, with the largest peak seen.
best() {
  local count=$1 i line seconds peak status best_s="" best_peak=0 failed=0
  shift
  for ((i = 0; i < count; i++)); do
    line=$(measure "$@")
    read -r seconds peak status <<<"$line"
    ((status == 0)) || failed=1
    if [ -z "$best_s" ] || awk -v a="$seconds" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$seconds; fi
    ((peak > best_peak)) && best_peak=$peak
  done
  echo "$best_s $best_peak $failed"
}

run_tool() { # tool document runs
  local tool=$1 doc=$2 count=$3
  case $tool in
    sectex-html) best "$count" "$sectex" convert "$doc" -o "$work/out" -t html ;;
    sectex-text) best "$count" "$sectex" convert "$doc" -o "$work/out" -t text ;;
    pandoc-html) best 1 timeout "$pandoc_timeout" pandoc "$doc" -t html -o "$work/out.txt" ;;
    pandoc-text) best 1 timeout "$pandoc_timeout" pandoc "$doc" -t plain -o "$work/out.txt" ;;
    floor) best "$count" "$floor" "$doc" ;;
  esac
}

tools="sectex-html sectex-text pandoc-html pandoc-text floor"

# record INPUT BYTES TOOL SECONDS PEAK_KB FAILURES
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$results"; }

for mb in $sizes; do
  doc="$work/generated-$mb.docx"
  "$python" "$root/bench/make_docx.py" "$doc" --mb "$mb" >/dev/null
  bytes=$("$floor" "$doc")
  for tool in $tools; do
    echo "generated $mb MB: $tool" >&2
    read -r seconds peak failed <<<"$(run_tool "$tool" "$doc" "$runs")"
    record "generated $mb MB" "$bytes" "$tool" "$seconds" "$peak" "$failed"
  done
done

# The corpus: every document on its own, times summed, the largest peak.
if [ -d "$corpus" ]; then
  docs=("$corpus"/*.docx)
  total_bytes=0
  for doc in "${docs[@]}"; do
    b=$("$floor" "$doc" 2>/dev/null) || b=0
    total_bytes=$((total_bytes + b))
  done
  for tool in $tools; do
    echo "corpus (${#docs[@]} documents): $tool" >&2
    sum=0 top=0 failures=0
    for doc in "${docs[@]}"; do
      read -r seconds peak failed <<<"$(run_tool "$tool" "$doc" 1)"
      sum=$(awk -v a="$sum" -v b="$seconds" 'BEGIN { printf "%.4f", a + b }')
      ((peak > top)) && top=$peak
      failures=$((failures + failed))
    done
    record "corpus, ${#docs[@]} documents" "$total_bytes" "$tool" "$sum" "$top" "$failures"
  done
fi

"$python" - "$results" "$root/docs/performance.md" <<'EOF'
import sys, datetime, platform, os

results, doc = sys.argv[1], sys.argv[2]
rows = [line.rstrip("\n").split("\t") for line in open(results) if line.strip()]
by = {}
for name, size, tool, seconds, peak, failed in rows:
    by.setdefault(name, {})[tool] = (int(size), float(seconds), int(peak), int(failed))

def cell(x, fmt):
    return fmt.format(x) if x is not None else "–"

lines = [
    "| input | document.xml MB | tool | wall s | peak MB | MB/s | pandoc / sectex | sectex / floor | failed |",
    "|---|---:|---|---:|---:|---:|---:|---:|---:|",
]
for name, tools in by.items():
    floor = tools.get("floor")
    for tool, (size, seconds, peak, failed) in tools.items():
        mb = size / 1e6
        speed = mb / seconds if seconds > 0 else None
        vs_pandoc = vs_floor = None
        if tool.startswith("sectex"):
            pandoc = tools.get("pandoc-" + tool.split("-")[1])
            if pandoc and seconds > 0:
                vs_pandoc = pandoc[1] / seconds
            if floor and floor[1] > 0:
                vs_floor = seconds / floor[1]
        lines.append(f"| {name} | {mb:.1f} | {tool} | {seconds:.3f} | {peak / 1024:.1f} | "
                     f"{cell(speed, '{:.1f}')} | {cell(vs_pandoc, '{:.1f}x')} | {cell(vs_floor, '{:.2f}x')} | {failed} |")

# Linear growth: seconds per MB of document.xml for each generated size.
growth = ["", "Seconds per MB of document.xml (linear growth keeps these level):", "",
          "| tool | " + " | ".join(n for n in by if n.startswith("generated")) + " |",
          "|---|" + "---:|" * sum(1 for n in by if n.startswith("generated"))]
for tool in ("sectex-html", "sectex-text", "floor", "pandoc-html"):
    cells = []
    for name, tools in by.items():
        if name.startswith("generated") and tool in tools:
            size, seconds, _, _ = tools[tool]
            cells.append(f"{seconds / (size / 1e6):.4f}")
    growth.append(f"| {tool} | " + " | ".join(cells) + " |")

stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
block = [f"<!-- e2e-bench:begin (written by bench/e2e_bench.sh; edits inside are lost) -->",
         f"Measured {stamp} on {os.cpu_count()} cores ({platform.machine()}), one process per run.", ""]
block += lines + growth + ["<!-- e2e-bench:end -->"]

text = open(doc).read() if os.path.exists(doc) else "# Performance\n\n<!-- e2e-bench:begin -->\n<!-- e2e-bench:end -->\n"
begin = text.index("<!-- e2e-bench:begin")
end = text.index("<!-- e2e-bench:end -->") + len("<!-- e2e-bench:end -->")
open(doc, "w").write(text[:begin] + "\n".join(block) + text[end:])
print("\n".join(block))
EOF
