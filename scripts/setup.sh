#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the door need (as root).
# With --demo only what building and running the door itself needs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev ansilove libansilove-dev libpng-dev nettle-dev e2fsprogs
  python3 python3-pyte time curl jq
  clang libclang-rt-14-dev libfuzzer-14-dev clang-format
  binkd crashmail
  chromium fonts-dejavu-core
)
if [ "${1:-}" = "--demo" ]; then
  packages=(build-essential cmake ninja-build pkg-config libncurses-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
