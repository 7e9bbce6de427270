#!/usr/bin/env bash
# Builds the door, the sysop's tool and the unit tests for another architecture with Debian's
# cross toolchain, runs the unit tests and one end-to-end session (a caller on a socket posts a
# line) under user-mode emulation (qemu-user), then builds that architecture's Debian package:
#   cross-test.sh ARCH        (arm64, armhf; a Debian architecture name)
# Installs what it needs first (scripts/setup.sh --cross ARCH, as root). The build folder is
# build-cross-ARCH (scripts/cross-build.sh, which also links the release archives' fully static
# door and tool); the package goes to build-package-ARCH. The session below runs the static door.
#
# Not run under emulation: the unit tests that start the built programs as processes of their
# own (without binfmt_misc the kernel cannot start another architecture's program; the end-to-end
# session below starts the door under qemu itself), and the Python end-to-end and fault tests
# other than that one session (their figures and timings are the native build's).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross-test.sh ARCH}
start=$SECONDS

cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
qemu=("qemu-$cpu")
build=build-cross-$arch

bash scripts/cross-build.sh "$arch"
"${qemu[@]}" "$build/quilltag-static" --version
"${qemu[@]}" "$build/quilltag-admin-static" --version
build_done=$SECONDS

echo "== $arch: unit tests under ${qemu[0]}"
# The programs' own processes (see above), the tests written in Python, and six processes
# appending to one diagnostic log, whose writers give up after half a second without the lock:
# emulated beside other tests on a busy machine, one of them may wait longer.
not_emulated='^(DoorProgram\.|RemoveRaceTest\.|AdminTest\.BlocksAtTheSameMomentAreAllKept$|'
# The tool run as root in another user's folder and the platform's child processes also start
# built programs (quilltag-admin, child_helper) as processes of their own.
not_emulated+='RootToolTest\.|RootInitTest\.|ChildProcessTest\.|'
# The kill tests reap the hooks' detached programs as the children's subreaper, which qemu-user
# does not give (prctl PR_SET_CHILD_SUBREAPER fails there).
not_emulated+='KillStepsTest\.|'
not_emulated+='DiagnosticLog\.NodesAppendingAtOnceLeaveOnlyWholeLinesWithinTheCap$|e2e|faults_|layers)'
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E "$not_emulated"
units_done=$SECONDS

echo "== $arch: a caller on a socket posts a line, the door under ${qemu[0]}"
wrapper=$build/quilltag-emulated
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${qemu[*]}" "$PWD/$build/quilltag-static" >"$wrapper"
chmod +x "$wrapper"
/usr/bin/python3 tests/e2e/run_e2e.py --binary "$wrapper" --source . \
  WallAndPosting.test_wall_is_drawn_over_the_backdrop_then_a_posting_scrolls_it
e2e_done=$SECONDS

echo "== $arch: the Debian package (dpkg-buildpackage -a$arch)"
bash scripts/package.sh "build-package-$arch" "$arch"
deb=$(echo "build-package-$arch"/quilltag_*_"$arch".deb)
dpkg-deb --info "$deb" | sed -n 's/^ *\(Architecture\|Version\|Depends\):/  &/p'
lintian --fail-on error,warning "$deb" 2>/dev/null
echo "lintian: no error or warning in $deb"

echo "== $arch: done in $((SECONDS - start)) s (build $((build_done - start)) s, unit tests" \
  "$((units_done - build_done)) s, e2e $((e2e_done - units_done)) s, package $((SECONDS - e2e_done)) s)"
