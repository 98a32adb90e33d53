#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format (the
# tree's .clang-format) makes of it; `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.c' '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "clang-format: $(git ls-files -- '*.c' '*.cc' '*.h' | wc -l) files as formatted"
