#!/usr/bin/env bash
# Builds the Windows platform library and its unit tests (64-bit and 32-bit, scripts/windows-build.sh)
# and runs them under Wine: windows-test.sh [x64|x86 ...] (both by default).
#
# Wine runs headless (its console programs need no display) in a throwaway prefix; each test
# program is bounded in time. The door and the sysop's tool are not built for Windows yet.
set -euo pipefail
cd "$(dirname "$0")/.."
arches=("$@")
((${#arches[@]})) || arches=(x64 x86)

prefix=$(mktemp -d /tmp/quilltag-wine.XXXXXX)
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

failed=0
for arch in "${arches[@]}"; do
  folder=build-windows-$arch
  echo "== Windows $arch: building in $folder"
  bash scripts/windows-build.sh "$arch" "$folder"
  for program in platform_os_tests platform_windows_tests; do
    [[ -f $folder/$program.exe ]] || continue
    echo "== Windows $arch: $program.exe under Wine"
    # The tests find their helper program beside themselves.
    if ! (cd "$folder" && timeout 600 wine "./$program.exe" --gtest_brief=1); then
      echo "FAILED: Windows $arch $program.exe" >&2
      failed=1
    fi
  done
done
exit $failed
