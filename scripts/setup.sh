#!/usr/bin/env bash
# Installs the Debian packages QuillTag needs (as root); what is installed already is left alone.
#   setup.sh           building and running the door and the sysop's tool
#   setup.sh --demo    building and running the door alone
#   setup.sh --tests   also everything the test command needs: GoogleTest, benchmark, the
#                      emulators and browsers of the end-to-end tests, clang and the fuzzers,
#                      binkd and crashmail, the packaging tools, ccache and zip, the arm64 and
#                      armhf cross tools
#   setup.sh --windows the mingw-w64 cross compilers (64- and 32-bit), GoogleTest's sources and
#                      Wine (64-bit, and 32-bit through the i386 architecture) for
#                      scripts/windows-build.sh and scripts/windows-test.sh; --tests pulls them in
#   setup.sh --cross ARCH
#                      the cross toolchain, ARCH's libraries and qemu-user for scripts/cross-test.sh
set -euo pipefail

door=(build-essential cmake ninja-build pkg-config libncurses-dev)
tool=(libansilove-dev nettle-dev)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev ansilove libpng-dev e2fsprogs
  python3 python3-pyte time curl jq
  clang libclang-rt-14-dev libfuzzer-14-dev clang-format
  binkd crashmail
  chromium fonts-dejavu-core
  # The package: built, checked and installed by the test command.
  debhelper help2man lintian dpkg-dev
  # A compiler cache shared by the build folders, and the release's zip archives.
  ccache zip
)
# ARCH's pkg-config, and what the door, the tool and the unit tests link against, for a cross
# build.
cross_libraries=(pkg-config libncurses-dev libansilove-dev nettle-dev
                 libgtest-dev libgmock-dev libvterm-dev libpng-dev)

# The Windows build and its tests under Wine: wine32 needs i386 among dpkg's architectures.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
                  googletest wine wine64 wine32:i386)
windows() {
  packages+=("${windows_packages[@]}")
  local known
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  if [[ $known != *" i386 "* ]]; then
    echo "Adding the architecture i386 to dpkg"
    dpkg --add-architecture i386
    refresh=1
  fi
}

cross() {
  local arch=$1
  packages+=("crossbuild-essential-$arch" qemu-user)
  for p in "${cross_libraries[@]}"; do packages+=("$p:$arch"); done
  # An architecture dpkg does not know yet has no package lists: added, it needs an update.
  local known
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  if [[ $known != *" $arch "* ]]; then
    echo "Adding the architecture $arch to dpkg"
    dpkg --add-architecture "$arch"
    refresh=1
  fi
}

packages=("${door[@]}" "${tool[@]}")
refresh=0
case ${1:-} in
  "") ;;
  --demo) packages=("${door[@]}") ;;
  --tests)
    packages+=("${tests[@]}")
    cross arm64
    cross armhf
    windows
    ;;
  --windows)
    packages=()
    windows
    ;;
  --cross)
    (($# == 2)) || {
      echo "usage: scripts/setup.sh [--demo | --tests | --windows | --cross ARCH]" >&2
      exit 2
    }
    packages+=(debhelper help2man dpkg-dev)
    cross "$2"
    ;;
  *)
    echo "usage: scripts/setup.sh [--demo | --tests | --windows | --cross ARCH]" >&2
    exit 2
    ;;
esac

# Installed means dpkg's own state "installed" (whether held or not; a package half configured,
# or removed with its configuration files left, is not) for the machine's architecture, or for
# the one named after a colon.
native=$(dpkg --print-architecture)
installed() {
  local name=${1%%:*} arch=$native
  [[ $1 == *:* ]] && arch=${1#*:}
  local states
  states=$(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$name" 2>/dev/null) || return 1
  grep -qE "^($arch|all) installed\$" <<<"$states"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
elif ((refresh)); then
  apt-get update -qq
fi
