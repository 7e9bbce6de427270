#!/usr/bin/env bash
# Prints one SHA-256 over the tree's files as they are on disk (every file git knows or would add,
# the ignored build folders left out): two builds of the same id are builds of the same source.
# scripts/package.sh writes it beside a package; scripts/release.sh takes a package built before
# only when its id is the tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done
else
  find . -path './build*' -prune -o -path ./demo -prune -o -type f -printf '%P\0'
fi | LC_ALL=C sort -z | xargs -0 -r sha256sum | sha256sum | cut -d' ' -f1
