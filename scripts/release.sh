#!/usr/bin/env bash
# Makes the release a sysop downloads, from the version at the top of debian/changelog:
#   release.sh [--windows] OUTDIR
# OUTDIR gets
#   quilltag-VERSION-linux-x86_64.tar.gz, -linux-arm64.tar.gz, -linux-armhf.tar.gz
#                         the door and the tool linked fully static (no shared library at all)
#   quilltag_VERSION_amd64.deb, _arm64.deb, _armhf.deb   the Debian packages
#   quilltag-VERSION-windows-x64.zip, -windows-x86.zip   from scripts/windows-build.sh
#   SHA256SUMS
# Each archive unpacks into one door folder, quilltag-VERSION/: the door, the sysop's tool, the
# four themes, a LINKTO.BBS for Synchronet's native socket doors, the sample descriptions
# (examples/), the guides (README.md, docs/; CR LF in the Windows archives), LICENSE, FILE_ID.DIZ
# and install-xtrn.ini for Synchronet's door installer.
#
# Builds are taken where they are already made: the static programs are linked from the objects
# of build (x86-64, the test command's) and build-cross-ARCH (scripts/cross-build.sh, as
# scripts/cross-test.sh built and tested them), the packages taken from build-package-ARCH when
# its source-id is this tree's (scripts/package.sh).
# Without scripts/windows-build.sh, or when it fails, the Windows archives are not made and the
# run says why; it then fails only with --windows. Run as root on Debian (it installs what the
# builds need).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/release.sh [--windows] OUTDIR" >&2
  exit 2
}
want_windows=0
out=
while (($#)); do
  case $1 in
    --windows) want_windows=1 ;;
    -*) usage ;;
    *)
      [ -z "$out" ] || usage
      out=$1
      ;;
  esac
  shift
done
[ -n "$out" ] || usage
out=$(realpath -m "$out")
start=$SECONDS

# The version as CMake reads it: an epoch and a Debian revision are not part of it.
version=$(sed -n '1s/^quilltag (\([0-9]*:\)\{0,1\}\([^) ]*\)).*/\2/p' debian/changelog)
version=${version%-*}
[ -n "$version" ] || {
  echo "release.sh: debian/changelog does not start with 'quilltag (VERSION)'" >&2
  exit 1
}
stamp=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
folder=quilltag-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"
rm -f "$out"/quilltag-*.tar.gz "$out"/quilltag-*.zip "$out"/quilltag_*.deb "$out"/SHA256SUMS
echo "== QuillTag $version into $out"

# The description for BBS file areas: at most 10 lines of at most 45 columns, CP437 (plain ASCII
# here), DOS line ends.
file_id() {
  local platform=$1
  printf '%s\r\n' \
    "QuillTag $version - a wall door for BBSes" \
    "for $platform" \
    "" \
    "Callers sign a wall of ten one-line" \
    "messages drawn over a full-screen ANSI" \
    "backdrop. Four themes, sysop chat, walls" \
    "shared between nodes and over echomail." \
    "DOOR32.SYS, DOOR.SYS, DORINFO, CHAIN.TXT;" \
    "sockets, stdio and serial lines." \
    "MIT licence. Synchronet: install-xtrn.ini"
}

# Synchronet's door installer (exec/install-xtrn.js) reads this from the door folder. The drop
# file goes into the door folder, where LINKTO.BBS looks for it; Synchronet then lets one node at
# a time into the door (docs/bbs-setup.md says how to serve several nodes at once).
install_xtrn() {
  local platform=$1 command=$2
  cat <<EOF
; QuillTag for Synchronet's door installer. With this folder unpacked as xtrn/quilltag, from
; Synchronet's exec folder:   jsexec install-xtrn.js ../xtrn/quilltag
Name = QuillTag
Desc = A wall of ten one-line messages with signatures over an ANSI backdrop
By = the QuillTag developers
Cats = Games
Subs = Wall
Inst = QuillTag $version for $platform

[prog:QUILLTAG]
name = QuillTag wall
cmd = $command
type = XTRN_DOOR32
settings = XTRN_NATIVE | XTRN_STARTUPDIR
execution_ars = ANSI
note = QuillTag: a native socket door reading DOOR32.SYS from its own folder (LINKTO.BBS there), one node at a time; docs/bbs-setup.md serves several nodes at once.
EOF
}

# The door folder of one archive in $stage/$1/$folder, programs aside.
door_folder() {
  local dir=$stage/$1/$folder platform=$2 command=$3
  mkdir -p "$dir/docs"
  install -m 644 themes/*.ANS themes/*.POS LICENSE README.md "$dir/"
  install -m 644 docs/*.md "$dir/docs/"
  cp -R examples "$dir/examples"
  find "$dir/examples" -name '.*' -exec rm -rf {} +
  # Line 1 the drop file Synchronet writes into the door folder, line 11 its socket without telnet.
  sed '1s/.*/DOOR32.SYS/' examples/door32-raw-socket/LINKTO.BBS >"$dir/LINKTO.BBS"
  file_id "$platform" >"$dir/FILE_ID.DIZ"
  install_xtrn "$platform" "$command" >"$dir/install-xtrn.ini"
}

tarball() {
  local name=$1
  tar -C "$stage/$name" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
    -cf - "$folder" | gzip -9n >"$out/quilltag-$version-$name.tar.gz"
  echo "made quilltag-$version-$name.tar.gz ($(stat -c %s "$out/quilltag-$version-$name.tar.gz") bytes)"
}

# A built program for the archive: stripped, no shared library needed.
take_program() {
  local from=$1 to=$2 gnu_type=$3
  if LC_ALL=C "$gnu_type-readelf" -d "$from" | grep -q NEEDED; then
    echo "release.sh: $from needs shared libraries; the release takes only static programs" >&2
    exit 1
  fi
  "$gnu_type-strip" -o "$to" "$from"
  chmod 755 "$to"
}

linux_archive() {
  local name=$1 build=$2 gnu_type=$3 platform=$4
  door_folder "$name" "$platform" ./quilltag
  take_program "$build/quilltag-static" "$stage/$name/$folder/quilltag" "$gnu_type"
  take_program "$build/quilltag-admin-static" "$stage/$name/$folder/quilltag-admin" "$gnu_type"
  tarball "$name"
}

# The x86-64 programs are linked from the test command's build folder where there is one (its
# objects as the tests ran them), else from a light build of the two programs.
echo "== Linux x86-64: the static programs"
native_build=build
if [[ ! -f $native_build/build.ninja ]]; then
  native_build="build-light"
  bash scripts/setup.sh
  [[ -f $native_build/build.ninja ]] ||
    cmake -S . -B "$native_build" -G Ninja -DQUILLTAG_TESTS=OFF >/dev/null
fi
cmake --build "$native_build" --target quilltag-static quilltag-admin-static -- -j"$(nproc)"
linux_archive linux-x86_64 "$native_build" x86_64-linux-gnu "Linux x86-64, any distribution"

for arch in arm64 armhf; do
  echo "== Linux $arch: the static programs in build-cross-$arch"
  bash scripts/cross-build.sh "$arch" --static-only
  gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  case $arch in
    arm64) name=linux-arm64 platform="Linux arm64 (Pi 3 and later, 64-bit)" ;;
    armhf) name=linux-armhf platform="Linux armhf (ARMv7: Raspberry Pi 2+)" ;;
  esac
  linux_archive "$name" "build-cross-$arch" "$gnu_type" "$platform"
done

echo "== the Debian packages"
source_id=$(bash scripts/source-id.sh)
native=$(dpkg --print-architecture)
for arch in amd64 arm64 armhf; do
  dir=build-package-$arch
  deb=$dir/quilltag_${version}_$arch.deb
  if [[ -f $deb && -f $dir/source-id && $(cat "$dir/source-id") == "$source_id" ]]; then
    echo "taken from $dir (built from this tree)"
  elif [[ $arch == "$native" ]]; then
    bash scripts/package.sh "$dir"
  else
    bash scripts/setup.sh --cross "$arch"
    bash scripts/package.sh "$dir" "$arch"
  fi
  cp "$deb" "$out/"
done

windows_made=0
windows_missing=()
for target in x64 x86; do
  name=windows-$target
  echo "== Windows $target: scripts/windows-build.sh $target build-windows-$target"
  if [[ ! -f scripts/windows-build.sh ]]; then
    windows_missing+=("$name: scripts/windows-build.sh is not in this tree")
    continue
  fi
  if ! bash scripts/windows-build.sh "$target" "build-windows-$target"; then
    windows_missing+=("$name: scripts/windows-build.sh $target failed (its output is above)")
    continue
  fi
  missing=
  for program in quilltag.exe quilltag-admin.exe; do
    [[ -f build-windows-$target/$program ]] || missing+=" $program"
  done
  if [[ -n $missing ]]; then
    windows_missing+=("$name: scripts/windows-build.sh left no$missing in build-windows-$target")
    continue
  fi
  door_folder "$name" "Windows ($target)" quilltag.exe
  install -m 755 "build-windows-$target/quilltag.exe" "build-windows-$target/quilltag-admin.exe" \
    "$stage/$name/$folder/"
  # The guides and the installer's file as Windows editors expect them (the themes, the layouts
  # and the sample descriptions stay as they are: the door reads either line end).
  find "$stage/$name/$folder" \( -name '*.md' -o -name LICENSE -o -name install-xtrn.ini \) \
    -type f -exec sed -i 's/\r\{0,1\}$/\r/' {} +
  find "$stage/$name/$folder" -exec touch -h -d "@$stamp" {} +
  (cd "$stage/$name" && find "$folder" | LC_ALL=C sort | zip -X -q -9 "$out/quilltag-$version-$name.zip" -@)
  echo "made quilltag-$version-$name.zip ($(stat -c %s "$out/quilltag-$version-$name.zip") bytes)"
  windows_made=$((windows_made + 1))
done

(
  cd "$out"
  shopt -s nullglob
  sha256sum quilltag-*.tar.gz quilltag-*.zip quilltag_*.deb >SHA256SUMS
)
echo "== made in $((SECONDS - start)) s:"
(cd "$out" && sha256sum -c SHA256SUMS --quiet && stat -c "%8s  %n" -- *)

if ((${#windows_missing[@]})); then
  echo "release.sh: the Windows archives were not made:" >&2
  printf '  %s\n' "${windows_missing[@]}" >&2
  ((want_windows)) && exit 1
fi
exit 0
