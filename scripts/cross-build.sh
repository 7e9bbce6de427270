#!/usr/bin/env bash
# Cross-builds the tree for another architecture with Debian's cross toolchain, in
# build-cross-ARCH: everything (the tests too) and the release archives' fully static programs
# quilltag-static and quilltag-admin-static, which it checks need no shared library:
#   cross-build.sh ARCH [--static-only]     (arm64, armhf: Debian architecture names)
# --static-only builds the two static programs alone (scripts/release.sh). Installs what it
# needs first (scripts/setup.sh --cross ARCH, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross-build.sh ARCH [--static-only]}
static_only=${2:-}

bash scripts/setup.sh --cross "$arch"
gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
build=build-cross-$arch

echo "== $arch: cross build ($gnu_type-g++) in $build"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The programs the tests start run on ARCH's own C library as dpkg installed it (libc6:ARCH,
# which the -dev packages bring): with -L /usr/$gnu_type the loader of the cross toolchain's copy
# would be paired with that libc.so.6, and a forked child of such a pair spins for ever.
cmake -S . -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu" \
  -DCMAKE_CXX_COMPILER="$gnu_type-g++" \
  -DPKG_CONFIG_EXECUTABLE="$(command -v "$gnu_type-pkg-config")" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$cpu" >/dev/null
[[ $static_only == --static-only ]] || cmake --build "$build" -- -j"$(nproc)"
cmake --build "$build" --target quilltag-static quilltag-admin-static -- -j"$(nproc)"
for program in quilltag-static quilltag-admin-static; do
  machine=$("$gnu_type-readelf" -h "$build/$program" | sed -n 's/^ *Machine: *//p')
  if "$gnu_type-readelf" -d "$build/$program" | grep -q NEEDED; then
    echo "$build/$program needs shared libraries:" >&2
    "$gnu_type-readelf" -d "$build/$program" | grep NEEDED >&2
    exit 1
  fi
  echo "$build/$program: $machine, static (no shared library needed)"
done
