#!/usr/bin/env bash
# Checks that a shared module defines exactly the dynamic symbols given.
# Usage: scripts/check_exports.sh LIBRARY SYMBOL...
set -euo pipefail
library=$1
shift
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)
expected=$(printf '%s\n' "$@" | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols of $library differ:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$library exports: $(echo $actual)"
