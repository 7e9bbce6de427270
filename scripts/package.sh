#!/usr/bin/env bash
# Builds the Debian package of the tree as it is now (committed or not) the Debian way, in a copy
# inside OUTDIR, so that nothing is written beside the tree:
#   package.sh OUTDIR [ARCH]
# OUTDIR gets quilltag_<version>_<arch>.deb with its .changes and .buildinfo, build.log and
# source-id (scripts/source-id.sh: the tree it was built from);
# with ARCH the package is cross-built for that architecture (scripts/setup.sh --cross ARCH).
set -euo pipefail
cd "$(dirname "$0")/.."
(($# >= 1 && $# <= 2)) || {
  echo "usage: scripts/package.sh OUTDIR [ARCH]" >&2
  exit 2
}
out=$(realpath -m "$1")
arch=${2:-}

rm -rf "$out"
mkdir -p "$out/src/quilltag"
# Every file git knows or would add (the ignored build folders left out), as it is on disk.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$out/src/quilltag"
else
  tar --exclude='./build*' --exclude=./demo -cf - . | tar -xf - -C "$out/src/quilltag"
fi

# Which source the package is built from, for scripts/release.sh to reuse it.
source_id=$(bash scripts/source-id.sh)

export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
start=$SECONDS
if ! (cd "$out/src/quilltag" && dpkg-buildpackage ${arch:+-a"$arch"} -us -uc -b) >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed (the whole log: $out/build.log)" >&2
  exit 1
fi
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
echo "$source_id" >"$out/source-id"
echo "Built in $((SECONDS - start)) s:"
(cd "$out" && ls -1 ./*.deb)
