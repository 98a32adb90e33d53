#!/usr/bin/env bash
# Installs, from Debian's packages, what sectex needs to build the command and
# its modules; with --test also the full test toolchain (GoogleTest, Google
# Benchmark, clang for the fuzz targets and the checks, 32-bit libraries,
# Chromium, the Python binding and its test packages).
# Usage: scripts/setup.sh [--test]
set -euo pipefail
packages=(build-essential cmake pkg-config libzip-dev libexpat1-dev libcli11-dev nlohmann-json3-dev libgumbo-dev libuchardet-dev)
packages+=(libmd4c-dev)  # the Markdown reader's parser
packages+=(libxml2-dev)  # the letters that XML names allow, for heading ids
# The PDF reader (optional; the built pdfread.so is under MuPDF's licence, AGPL-3.0):
# MuPDF's static libraries and the libraries they need.
packages+=(libmupdf-dev libmujs-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg62-turbo-dev libfreetype-dev libharfbuzz-dev)
case "${1:-}" in
  "") ;;
  --test)
    packages+=(
      g++-multilib clang libclang-rt-14-dev clang-format clang-tidy
      libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev
      libxml2-utils zip unzip chromium groff-base
      pybind11-dev python3-pybind11 python3-dev python3-pytest python3-dask python3-distributed
      python3-pandas python3-html5lib python3-bs4 python3-jsonschema cmark-gfm
      libcmark-gfm-dev libcmark-gfm-extensions-dev
      qpdf poppler-utils mupdf-tools
    )
    ;;
  *) echo "usage: scripts/setup.sh [--test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
