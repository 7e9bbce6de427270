#!/usr/bin/env bash
# Installs the door built from source into a door folder: install.sh DOOR_FOLDER [--user USER]
# (the Debian package installs the programs for the whole system instead, and quilltag-admin init
# makes the door folders). Builds the light way (build-light/: the two programs, no tests), copies
# the program and the sysop's wall tool (stripped), the four themes and the sample door-file
# descriptions (examples/); the BBS starts the program with that folder as its current
# directory. Existing theme files, the catalogue, the wall files and the log are kept. With --user
# the folder and the files the door writes belong to USER, the user the BBS runs its doors as:
# a posting replaces the wall file through a temporary file beside it, so the door's user must be
# able to create files in the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/install.sh DOOR_FOLDER [--user USER]" >&2
  exit 2
}
target=
user=
while (($#)); do
  case $1 in
    --user)
      (($# >= 2)) || usage
      user=$2
      shift 2
      ;;
    --user=*)
      user=${1#--user=}
      shift
      ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
      [ -z "$target" ] || usage
      target=$1
      shift
      ;;
  esac
done
[ -n "$target" ] || usage
if [ -n "$user" ]; then
  id -u "$user" >/dev/null 2>&1 || {
    echo "install.sh: no user '$user' on this machine" >&2
    exit 1
  }
fi

# The light build: the two programs, no tests.
build=build-light
[ -f "$build/build.ninja" ] || bash scripts/setup.sh
bash scripts/build.sh "$build" -DQUILLTAG_TESTS=OFF

mkdir -p "$target"
install -m 755 -s "$build/quilltag" "$target/quilltag"
install -m 755 -s "$build/quilltag-admin" "$target/quilltag-admin"
for f in themes/*.ANS themes/*.POS; do
  [ -e "$target/$(basename "$f")" ] || install -m 644 "$f" "$target/"
done
mkdir -p "$target/examples"
cp -R examples/. "$target/examples/"

if [ -n "$user" ]; then
  group=$(id -gn "$user")
  chown "$user:$group" "$target"
  # What the door writes: the catalogue, the wall files (and their temporary files) and the log.
  for f in "$target"/QTW.DAT "$target"/Wall.* "$target"/QUILLTAG.LOG "$target"/QTADMIN.LOG; do
    if [ -e "$f" ]; then chown "$user:$group" "$f"; fi
  done
  owner="owned by $user"
else
  owner="owned by $(stat -c %U "$target")"
fi

echo "Installed into $target ($owner)."
if [ -z "$user" ] && [ "$(id -u)" = 0 ]; then
  echo "The folder belongs to root: a BBS that runs its doors as its own user cannot post there."
  echo "Run again with --user USER (the user the BBS runs doors as)."
fi
cat <<EOF

Next: copy the sample door-file description that fits your BBS as LINKTO.BBS, for example
  cp $target/examples/door32-stdio/LINKTO.BBS $target/LINKTO.BBS    # DOOR32.SYS, door on a pty (stdio)
  cp $target/examples/door32-telnet/LINKTO.BBS $target/LINKTO.BBS   # DOOR32.SYS with a socket handle
(the others: examples/door32-raw-socket for Synchronet's socket doors, examples/doorsys,
examples/dorinfo, examples/chain; see examples/README.md; a BBS that writes BBSDEV.DRP needs
none), set its line 1 to the drop file's path as the BBS writes it, then check the folder as the
BBS's user:
  ${user:+runuser -u $user -- }$target/quilltag-admin --dir $target check
EOF
