#!/usr/bin/env bash
# Installs what is needed, builds a release and converts the sample document
# (samples/stress008.docx) into out/, then says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The command and its modules only; scripts/test.sh builds and runs the tests.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSECTEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target sectex-cli sectex docxread plainemit webemit tagemit pictbridge
build/release/bin/sectex convert samples/stress008.docx -o out
sections=$(grep -c '"number":' out/sections.json || true)
echo
echo "Converted samples/stress008.docx into $(pwd)/out/: $sections sections."
echo "Open $(pwd)/out/index.html for the table of contents; out/sections.json lists the sections."
echo "The command is $(pwd)/build/release/bin/sectex; to install it with its modules:"
echo "  cmake --install build/release --prefix ~/.local"
