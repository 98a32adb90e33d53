#!/usr/bin/env bash
# Installs what sectex needs to build and test, from Debian's packages.
set -euo pipefail
packages=(
  build-essential cmake pkg-config g++-multilib clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libzip-dev libexpat1-dev libcli11-dev nlohmann-json3-dev
  libxml2-utils zip unzip chromium groff-base
  pybind11-dev python3-pybind11 python3-dask python3-distributed python3-pytest python3-pandas python3-dev
  python3-html5lib zlib1g-dev
)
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
