#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the fuzz targets for a bounded time each,
# the build with AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package from build to
# removal, the arm64 cross build with its tests under emulation and its package, and the Windows
# platform library's unit tests (64-bit and 32-bit) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"

# Each fuzz target for a bounded time (FUZZ_SECONDS, a minute by default), two at a time, from a
# fixed seed so that a failed run can be repeated; scripts/fuzz.sh on its own explores afresh.
FUZZ_PARALLEL=${FUZZ_PARALLEL:-2} FUZZ_SEED=${FUZZ_SEED:-1} bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

bash scripts/build.sh build-asan -DQUILLTAG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# The package built from this tree, lintian, installed, a door folder made and posted to, removed.
/usr/bin/python3 tests/package/run_package.py --source .

bash scripts/cross-test.sh arm64

# Windows, cross-built with mingw-w64: the platform's unit tests under Wine, at most 20 minutes.
timeout 1200 bash scripts/windows-test.sh x64 x86
