#!/usr/bin/env bash
# Configures and builds one build folder: build.sh FOLDER [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
launcher=()
# A compiler cache, where the machine has one, makes rebuilds of unchanged files free.
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$folder" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$folder" -- -j"$(nproc)"
