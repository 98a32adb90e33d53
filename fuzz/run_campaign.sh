#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 1800) at once, each on its own
# core, with its seeds and dictionary; new inputs go to OUT/<target>/, crash
# inputs to OUT/<target>/crashes/. Prints each target's last status line.
# Usage: fuzz/run_campaign.sh BUILD_DIR [SECONDS] [OUT]
# BUILD_DIR is a build with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# -DSECTEX_FUZZ=ON -DSECTEX_SANITIZE=ON. The DOCX fuzzer starts from
# tests/corpus/docx, and from the docx/ folder of the corpus that
# SECTEX_CORPUS names when it is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-1800}
out=${3:-$build/fuzz-campaign}

declare -A seeds=(
  [first_pass_fuzzer]="$root/fuzz/corpus/first_pass"
  [converters_fuzzer]="$root/fuzz/corpus/converters"
  [docx_fuzzer]="$root/tests/corpus/docx${SECTEX_CORPUS:+ $SECTEX_CORPUS/docx}"
  [document_xml_fuzzer]="$root/fuzz/corpus/document_xml"
  [package_parts_fuzzer]="$root/fuzz/corpus/package_parts"
  [odt_fuzzer]="$root/fuzz/corpus/odt"
  [text_fuzzer]="$root/fuzz/corpus/text"
  [md_fuzzer]="$root/tests/corpus/md $root/fuzz/corpus/md${SECTEX_CORPUS:+ $SECTEX_CORPUS/md}"
  [pdf_fuzzer]="$root/tests/corpus/pdf${SECTEX_CORPUS:+ $SECTEX_CORPUS/pdf}"
  [html_fuzzer]="$root/fuzz/corpus/html $root/tests/corpus/html"
  [epub_fuzzer]="$root/fuzz/corpus/epub"
)
declare -A dicts=(
  [first_pass_fuzzer]="$root/fuzz/first_pass.dict"
  [docx_fuzzer]="$root/fuzz/docx.dict"
  [document_xml_fuzzer]="$root/fuzz/docx.dict"
  [package_parts_fuzzer]="$root/fuzz/docx.dict"
  [odt_fuzzer]="$root/fuzz/odt.dict"
  [text_fuzzer]="$root/fuzz/text.dict"
  [md_fuzzer]="$root/fuzz/md.dict"
  [pdf_fuzzer]="$root/fuzz/pdf.dict"
  [html_fuzzer]="$root/fuzz/html.dict"
  [epub_fuzzer]="$root/fuzz/epub.dict"
)

pids=()
for target in "${!seeds[@]}"; do
  binary=$build/fuzz/$target
  [ -x "$binary" ] || { echo "$target: not built, skipped" >&2; continue; }
  mkdir -p "$out/$target/crashes"
  dict=()
  [ -n "${dicts[$target]:-}" ] && dict=(-dict="${dicts[$target]}")
  read -r -a seed_dirs <<<"${seeds[$target]}"
  for dir in "${seed_dirs[@]}"; do
    [ -d "$dir" ] || { echo "$target: no seed folder $dir" >&2; exit 1; }
  done
  (cd "$out/$target" &&
   "$binary" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$out/$target/crashes/" -close_fd_mask=3 \
     "$out/$target" "${seed_dirs[@]}" > log.txt 2>&1) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in "${!seeds[@]}"; do
  [ -f "$out/$target/log.txt" ] || continue
  last=$(grep -E '^#[0-9]+' "$out/$target/log.txt" | tail -1)
  crashes=$(find "$out/$target/crashes" -type f | wc -l)
  echo "$target: $last; crash inputs: $crashes"
done
exit $status
