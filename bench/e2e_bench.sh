#!/usr/bin/env bash
# The whole product against pandoc, mammoth and the expat floor, on the same
# inputs: generated documents of 1, 10 and 50 MB of word/document.xml and the
# DOCX corpus, sectex in each of its output kinds. For each tool it measures wall time and CPU time (user plus
# system; the median of a few runs) and peak resident memory of the process,
# and rewrites the table between the markers in docs/performance.md.
#
# Usage: bench/e2e_bench.sh [BUILD_DIR] [CORPUS_DIR]
#   BUILD_DIR   a build configured with -DCMAKE_BUILD_TYPE=Release
#               -DSECTEX_BENCH=ON (default build-gates)
#   CORPUS_DIR  folder of .docx files (default: the docx/ folder of the corpus
#               that SECTEX_CORPUS names, else tests/corpus/docx)
# Environment: RUNS (runs per fast tool, default 5), PANDOC_TIMEOUT (seconds
# per pandoc run, default 1200), SIZES (default "1 10 50"), MAMMOTH_DIR
# (where npm installs mammoth, default BUILD_DIR/mammoth; mammoth is left
# out without node and npm).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-gates}" && pwd)
default_corpus=$root/tests/corpus/docx
[ -n "${SECTEX_CORPUS:-}" ] && default_corpus=$SECTEX_CORPUS/docx
corpus=${2:-$default_corpus}
runs=${RUNS:-5}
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

# mammoth comes from the npm registry, installed once beside the build.
mammoth_dir=${MAMMOTH_DIR:-$build/mammoth}
if command -v node >/dev/null && command -v npm >/dev/null; then
  [ -d "$mammoth_dir/node_modules/mammoth" ] ||
    npm install --silent --no-audit --no-fund --prefix "$mammoth_dir" mammoth >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results.tsv"
: >"$results"

# measure CMD...: one run; prints "wall_seconds cpu_seconds peak_kb status".
# GNU time, a small process of its own, reports the peak resident memory
# (a child of Python would inherit Python's); wait4 on it gives the user
# plus system time of the command it reaped, in microseconds.
cat >"$work/measure.py" <<'EOF'
import os, subprocess, sys, time
peak_file = sys.argv[1]
start = time.perf_counter()
child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + sys.argv[2:],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - start
words = open(peak_file).read().split()
peak = words[-1] if words and words[-1].isdigit() else "0"
print(f"{wall:.4f} {usage.ru_utime + usage.ru_stime:.4f} {peak} {os.waitstatus_to_exitcode(status)}")
EOF
measure() {
  rm -rf "$work/out" "$work/out.txt"
  "$python" "$work/measure.py" "$work/peak" "$@"
}

# best RUNS CMD...: the median wall and CPU time of RUNS runs, the largest
# peak seen, and 1 when a run failed.
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
best() {
  local count=$1 i seconds cpu peak status walls=() cpus=() best_peak=0 failed=0
  shift
  for ((i = 0; i < count; i++)); do
    read -r seconds cpu peak status <<<"$(measure "$@")"
    [ "$status" = 0 ] || failed=1
    walls+=("$seconds")
    cpus+=("$cpu")
    ((peak > best_peak)) && best_peak=$peak
  done
  echo "$(median "${walls[@]}") $(median "${cpus[@]}") $best_peak $failed"
}

run_tool() { # tool document runs
  local tool=$1 doc=$2 count=$3
  case $tool in
    sectex-html) best "$count" "$sectex" convert "$doc" -o "$work/out" -t html ;;
    sectex-text) best "$count" "$sectex" convert "$doc" -o "$work/out" -t text ;;
    sectex-xml) best "$count" "$sectex" convert "$doc" -o "$work/out" -t xml ;;
    sectex-md) best "$count" "$sectex" convert "$doc" -o "$work/out" -t md ;;
    sectex-json) best "$count" "$sectex" convert "$doc" -o "$work/out" -t json ;;
    # On two cores the reader keeps to one thread.
    sectex-html-1t) best "$count" taskset -c 0,1 "$sectex" convert "$doc" -o "$work/out" -t html ;;
    mammoth-html) best 1 node "$work/mammoth.js" "$doc" "$work/out.txt" ;;
    pandoc-html) best 1 timeout "$pandoc_timeout" pandoc "$doc" -t html -o "$work/out.txt" ;;
    pandoc-text) best 1 timeout "$pandoc_timeout" pandoc "$doc" -t plain -o "$work/out.txt" ;;
    floor) best "$count" "$floor" "$doc" ;;
  esac
}

tools="sectex-html sectex-text sectex-xml sectex-md sectex-json"
command -v taskset >/dev/null && tools+=" sectex-html-1t"
tools+=" pandoc-html pandoc-text"
if [ -d "$mammoth_dir/node_modules/mammoth" ]; then
  tools+=" mammoth-html"
  cat >"$work/mammoth.js" <<EOF
const mammoth = require("$mammoth_dir/node_modules/mammoth");
mammoth.convertToHtml({path: process.argv[2]})
  .then((result) => require("fs").writeFileSync(process.argv[3], result.value))
  .catch((error) => { console.error(error); process.exit(1); });
EOF
fi
tools+=" floor"

# record INPUT BYTES TOOL SECONDS CPU_SECONDS PEAK_KB FAILURES
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$results"; }

for mb in $sizes; do
  doc="$work/generated-$mb.docx"
  "$python" "$root/bench/make_docx.py" "$doc" --mb "$mb" >/dev/null
  bytes=$("$floor" "$doc")
  for tool in $tools; do
    echo "generated $mb MB: $tool" >&2
    read -r seconds cpu peak failed <<<"$(run_tool "$tool" "$doc" "$runs")"
    record "generated $mb MB" "$bytes" "$tool" "$seconds" "$cpu" "$peak" "$failed"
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
    sum=0 cpu_sum=0 top=0 failures=0
    for doc in "${docs[@]}"; do
      read -r seconds cpu peak failed <<<"$(run_tool "$tool" "$doc" 1)"
      sum=$(awk -v a="$sum" -v b="$seconds" 'BEGIN { printf "%.4f", a + b }')
      cpu_sum=$(awk -v a="$cpu_sum" -v b="$cpu" 'BEGIN { printf "%.4f", a + b }')
      ((peak > top)) && top=$peak
      failures=$((failures + failed))
    done
    record "corpus, ${#docs[@]} documents" "$total_bytes" "$tool" "$sum" "$cpu_sum" "$top" "$failures"
  done
fi

"$python" - "$results" "$root/docs/performance.md" <<'EOF'
import datetime, os, platform, sys

results, doc = sys.argv[1], sys.argv[2]
by = {}
for line in open(results):
    if line.strip():
        name, size, tool, wall, cpu, peak, failed = line.rstrip("\n").split("\t")
        by.setdefault(name, {})[tool] = (int(size), float(wall), float(cpu), int(peak), int(failed))

def ratio(a, b):
    return f"{a / b:.2f}x" if a > 0 and b > 0 else "–"

lines = [
    "| input | document.xml MB | tool | wall s | CPU s | peak MB | MB/s | / sectex-html, wall | pandoc / sectex | "
    "mammoth / sectex | sectex / floor, wall | sectex / floor, CPU | failed |",
    "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
]
for name, tools in by.items():
    floor, html = tools.get("floor"), tools.get("sectex-html")
    for tool, (size, wall, cpu, peak, failed) in tools.items():
        mb = size / 1e6
        vs_html = vs_pandoc = vs_mammoth = vs_floor_wall = vs_floor_cpu = "–"
        if tool.startswith("sectex") and tool != "sectex-html" and html:
            vs_html = ratio(wall, html[1])
        if tool.startswith("sectex"):
            kind = tool.split("-")[1]
            pandoc, mammoth = tools.get("pandoc-" + kind), tools.get("mammoth-" + kind)
            if pandoc:
                vs_pandoc = ratio(pandoc[1], wall)
            if mammoth:
                vs_mammoth = ratio(mammoth[1], wall)
            if floor:
                vs_floor_wall, vs_floor_cpu = ratio(wall, floor[1]), ratio(cpu, floor[2])
        speed = f"{mb / wall:.1f}" if wall > 0 else "–"
        lines.append(f"| {name} | {mb:.1f} | {tool} | {wall:.3f} | {cpu:.3f} | {peak / 1024:.1f} | {speed} | "
                     f"{vs_html} | {vs_pandoc} | {vs_mammoth} | {vs_floor_wall} | {vs_floor_cpu} | {failed} |")

# Linear growth: seconds per MB of document.xml at each generated size.
generated = [n for n in by if n.startswith("generated")]
growth = ["", "Wall seconds per MB of document.xml (level figures mean linear growth):", "",
          "| tool | " + " | ".join(generated) + " |", "|---|" + "---:|" * len(generated)]
for tool in ("sectex-html", "sectex-text", "sectex-xml", "sectex-md", "sectex-json", "floor", "pandoc-html", "pandoc-text", "mammoth-html"):
    cells = [f"{by[n][tool][1] / (by[n][tool][0] / 1e6):.4f}" for n in generated if tool in by[n]]
    growth.append(f"| {tool} | " + " | ".join(cells) + " |")

stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
load = os.getloadavg()[0]
block = ["<!-- e2e-bench:begin (written by bench/e2e_bench.sh; edits inside are lost) -->",
         f"Measured {stamp} on {os.cpu_count()} cores ({platform.machine()}), load average {load:.1f} "
         "at the end, one process per run; medians of the runs (pandoc and mammoth run once).", ""]
block += lines + growth + ["<!-- e2e-bench:end -->"]

text = open(doc).read() if os.path.exists(doc) else "# Performance\n\n<!-- e2e-bench:begin -->\n<!-- e2e-bench:end -->\n"
begin = text.index("<!-- e2e-bench:begin")
end = text.index("<!-- e2e-bench:end -->") + len("<!-- e2e-bench:end -->")
open(doc, "w").write(text[:begin] + "\n".join(block) + text[end:])
print("\n".join(block))
EOF
