#!/usr/bin/env bash
# Installs the build into a fresh prefix and converts a document with the
# installed CLI, which must find its modules without any setting.
# Usage: install_test.sh BUILD_DIR WORK_DIR DOCUMENT
set -euo pipefail
build=$1 work=$2 document=$3
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
unset SECTEX_MODULE_DIR
cli="$work/prefix/bin/sectex"
test -x "$cli"
"$cli" convert "$document" -o "$work/out"
test -s "$work/out/sections.json"
test -s "$work/out/index.html"
# Every module the build made is installed beside the export module.
moduledir=$(dirname "$(find "$work/prefix" -name libsectex.so)")
for module in "$build"/lib/*.so; do
  test -f "$moduledir/$(basename "$module")" || { echo "not installed: $(basename "$module")" >&2; exit 1; }
done
printf '# One\n\nSome text.\n' >"$work/notes.md"
"$cli" convert "$work/notes.md" -t md -o "$work/out-md"
test -s "$work/out-md/index.md"
# The package files point at what was installed.
pc=$(find "$work/prefix" -name sectex.pc)
test -f "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=moduledir sectex)/libsectex.so"
find "$work/prefix" -name sectexConfig.cmake | grep -q .
test -f "$(find "$work/prefix" -path '*/include/sectex/export.h')"
# The manual page, with the version filled in, and the bash completion.
man=$work/prefix/share/man/man1/sectex.1
grep -q '^\.TH SECTEX 1 .*sectex [0-9]' "$man"
if grep -q '@' "$man"; then echo "unfilled placeholder in $man" >&2; exit 1; fi
bash -n "$work/prefix/share/bash-completion/completions/sectex"
grep -q 'complete .*-F _sectex sectex' "$work/prefix/share/bash-completion/completions/sectex"
rm -rf "$work"
echo "install test passed"
