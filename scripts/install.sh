#!/usr/bin/env bash
# Installs the door into a door folder: install.sh DOOR_FOLDER
# Copies the program, the sysop's wall tool and the four themes; the BBS starts the program with that folder as its
# current directory. Existing theme files, the catalogue, the wall files and the log are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/install.sh DOOR_FOLDER}
[ -x build/quilltag ] || { bash scripts/setup.sh && bash scripts/build.sh build; }
mkdir -p "$target"
install -m 755 build/quilltag "$target/quilltag"
install -m 755 build/quilltag-admin "$target/quilltag-admin"
for f in themes/*.ANS themes/*.POS; do
  [ -e "$target/$(basename "$f")" ] || install -m 644 "$f" "$target/"
done
echo "Installed into $target"
