#!/usr/bin/env bash
# Cross-builds for Windows with Debian's mingw-w64: windows-build.sh x64|x86 BUILDDIR [door]
#   x64, x86   64-bit or 32-bit Windows; every program a static .exe with no DLL beside it
#   BUILDDIR   the build folder
#   door       also the door and the sysop's tool: not possible yet (see below)
# Installs what it needs first (scripts/setup.sh --windows, as root, when something is missing).
#
# What it builds today: the platform library (its OS-free part and platform/windows/) and its unit
# tests (platform_os_tests.exe, platform_windows_tests.exe, child_helper.exe), which
# scripts/windows-test.sh runs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  echo "usage: scripts/windows-build.sh x64|x86 BUILDDIR [door]" >&2
  exit 2
}
(($# == 2 || $# == 3)) || usage
arch=$1
folder=$2
case $arch in
  x64 | x86) ;;
  *) usage ;;
esac
if (($# == 3)); then
  [[ $3 == door ]] || usage
  echo "The Windows door and sysop's tool cannot be built yet: the store, the tool and the drop" >&2
  echo "files still call the POSIX system directly, and move onto the platform's interfaces in" >&2
  echo "the next step. Built today: the platform library and its unit tests." >&2
  exit 1
fi

compiler=x86_64-w64-mingw32-g++-posix
[[ $arch == x86 ]] && compiler=i686-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null || [[ ! -d /usr/src/googletest ]]; then
  if ((EUID == 0)); then
    bash scripts/setup.sh --windows
  else
    echo "$compiler is missing: run scripts/setup.sh --windows as root" >&2
    exit 1
  fi
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$folder" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$folder" -- -j"$(nproc)"
