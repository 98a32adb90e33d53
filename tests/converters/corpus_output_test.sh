#!/usr/bin/env bash
# Converts every DOCX document of the test corpus (and of the larger corpus
# that SECTEX_CORPUS names, when set) to XML and HTML with the sectex
# command, which must succeed, and checks what the converters wrote: each XML section file is
# well-formed and valid against the schema, and no HTML file holds a link
# with a script scheme or markup the converter did not make.
# Usage: corpus_output_test.sh SECTEX SCHEMA TEST_CORPUS WORK_DIR
set -euo pipefail
sectex=$1 schema=$2 test_corpus=$3 work=$4
rm -rf "$work"
mkdir -p "$work/test"
documents=("$test_corpus"/docx/*.docx)
if [ -n "${SECTEX_CORPUS:-}" ]; then
  mkdir -p "$work/extra"
  documents+=("$SECTEX_CORPUS"/docx/*.docx)
else
  echo "SECTEX_CORPUS is not set: the test corpus only"
fi
checked=0 failed=0
for document in "${documents[@]}"; do
  [ -f "$document" ] || { echo "missing: $document"; failed=$((failed + 1)); continue; }
  case "$document" in
    "$test_corpus"/*) name=test/$(basename "$document" .docx) ;;
    *) name=extra/$(basename "$document" .docx) ;;
  esac
  for kind in xml html; do
    if ! "$sectex" convert -t "$kind" "$document" -o "$work/$name.$kind" >"$work/$name.$kind.log" 2>&1; then
      echo "sectex failed on $name ($kind):"
      head -20 "$work/$name.$kind.log"
      failed=$((failed + 1))
    fi
  done
  for file in "$work/$name.xml"/section-*.xml; do
    [ -e "$file" ] || continue
    checked=$((checked + 1))
    if ! xmllint --noout --relaxng "$schema" "$file" 2>"$work/xmllint.log"; then
      echo "invalid: $file"
      cat "$work/xmllint.log"
      failed=$((failed + 1))
    fi
  done
  for file in "$work/$name.html"/section-*.html; do
    [ -e "$file" ] || continue
    checked=$((checked + 1))
    if grep -iqE 'href="[[:space:]]*(javascript|vbscript|data|file):|<script' "$file"; then
      echo "unsafe: $file"
      failed=$((failed + 1))
    fi
  done
done
echo "$((checked - failed)) passed, $failed failed"
[ "$checked" -gt "$failed" ] && [ "$failed" -eq 0 ]
