#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build and its tests, the fuzz targets for a
# bounded time each, the build with AddressSanitizer and UndefinedBehaviorSanitizer and its
# tests, the Debian package from build to removal, the arm64 and armhf cross builds with their
# tests under emulation and their packages, the Windows platform library's unit tests (64-bit
# and 32-bit) under Wine, and the release (scripts/release.sh) unpacked and run.
#
# Each build is made once and reused: the release links its static programs from the objects of
# build/ and build-cross-ARCH/ and takes the packages the lanes built. After the plain build,
# three lanes run side by side (the end-to-end and fault tests spend much of their time waiting
# on the real clock, which the other lanes' compilers fill):
#   tests      the plain build's tests, then the sanitizer build and its tests
#   cross      arm64, then armhf (scripts/cross-test.sh)
#   fuzz+deb   the fuzz targets, the amd64 package built, installed and removed, then the
#              Windows platform's unit tests under Wine
# Each lane's output goes to build-test-logs/LANE.log and is printed when the lane ends; each
# stage's time is printed at the end (and kept in build-test-logs/times).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
logs=build-test-logs
rm -rf "$logs"
mkdir -p "$logs"

# Runs a stage and notes its time: timed NAME COMMAND...
timed() {
  local name=$1 began=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  printf '%-34s %4d s%s\n' "$name" $((SECONDS - began)) "$( ((status)) && echo "  (failed: $status)")" \
    >>"$logs/times"
  return "$status"
}

timed "setup" bash scripts/setup.sh --tests
timed "plain build" bash scripts/build.sh build

lane_tests() {
  timed "plain build's tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
  timed "sanitizer build" \
    bash scripts/build.sh build-asan -DQUILLTAG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    timed "sanitizer build's tests" ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
}

lane_cross() {
  timed "arm64 (cross-test.sh)" bash scripts/cross-test.sh arm64
  timed "armhf (cross-test.sh)" bash scripts/cross-test.sh armhf
}

lane_fuzz_and_package() {
  # Each fuzz target for a bounded time (FUZZ_SECONDS, a minute by default), two at a time, from
  # a fixed seed so that a failed run can be repeated; scripts/fuzz.sh on its own explores afresh.
  FUZZ_PARALLEL=${FUZZ_PARALLEL:-2} FUZZ_SEED=${FUZZ_SEED:-1} \
    timed "fuzz targets" bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
  # The package built from this tree, lintian, installed, a door folder made and posted to, removed.
  timed "amd64 package (run_package.py)" \
    /usr/bin/python3 tests/package/run_package.py --source . --out build-package-amd64
  # Windows, cross-built with mingw-w64: the platform's unit tests under Wine, at most 20 minutes.
  timed "Windows platform under Wine" timeout 1200 bash scripts/windows-test.sh x64 x86
}

pids=()
lanes=(tests cross fuzz_and_package)
for lane in "${lanes[@]}"; do
  "lane_$lane" >"$logs/$lane.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!lanes[@]}"; do
  if wait "${pids[$i]}"; then status=0; else status=$?; fi
  echo "======== lane ${lanes[$i]} (build-test-logs/${lanes[$i]}.log)"
  cat "$logs/${lanes[$i]}.log"
  ((status == 0)) || failed+=("${lanes[$i]}")
done

if ((${#failed[@]} == 0)); then
  # The release from the builds above, unpacked, checked and run.
  if timed "release.sh" bash scripts/release.sh build-release; then
    timed "release unpacked and run" \
      /usr/bin/python3 tests/release/run_release.py --source . --out build-release ||
      failed+=(release)
  else
    failed+=(release)
  fi
fi

echo "======== times (2 CPUs shared by the lanes)"
cat "$logs/times"
echo "whole test command: $((SECONDS - start)) s"
if ((${#failed[@]})); then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
