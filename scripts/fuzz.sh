#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz
# and runs each for SECONDS (default 60) over a copy of its seed corpus in fuzz/corpus; nothing
# new is written into the repository. Fails when any target finds a crash or breaks an invariant.
#   scripts/fuzz.sh [SECONDS]
# FUZZ_PARALLEL=N runs N targets at a time (default 1); FUZZ_TARGETS="a b" picks targets;
# FUZZ_RUNS=FOLDER holds the corpus copies and logs (default build-fuzz/runs, emptied first);
# FUZZ_SEED=N starts every target from that seed, so that a run can be repeated (default: a fresh
# seed each run).
set -euo pipefail
seconds=${1:-60}
parallel=${FUZZ_PARALLEL:-1}
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh --tests

if [[ -n ${FUZZ_TARGETS:-} ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    name=${source##*/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLTAG_FUZZERS=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}" -- -j"$(nproc)"

runs=$(realpath -m "${FUZZ_RUNS:-build-fuzz/runs}")
rm -rf "$runs"
mkdir -p "$runs"

run_target() {
  local name=$1 dir=$runs/$1 rc=0 tmp
  mkdir -p "$dir/artifacts"
  cp -r "fuzz/corpus/$name" "$dir/corpus"
  # The targets make their private folders under TMPDIR, on a memory file system where there is
  # one: saving the wall syncs the file to the disk on every input.
  if [[ -d /dev/shm && -w /dev/shm ]]; then
    tmp=$(mktemp -d /dev/shm/quilltag-fuzz.XXXXXX)
  else
    tmp=$(mktemp -d "$dir/tmp.XXXXXX")
  fi
  (cd "$dir" && TMPDIR=$tmp "$root/build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" \
    ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" >"$dir/log" 2>&1) || rc=$?
  rm -rf "$tmp"
  echo "$rc" >"$dir/rc"
}

running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  if ((++running >= parallel)); then
    wait -n || true
    ((running--))
  fi
done
wait || true

failed=0
printf '%-14s %14s %10s  %s\n' target executions corpus result
for name in "${targets[@]}"; do
  dir=$runs/$name
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  units=$(find "$dir/corpus" -type f | wc -l)
  if [[ $(cat "$dir/rc") == 0 ]]; then
    result=ok
  else
    result="FOUND A CRASH (see $dir/log, input in $dir/artifacts)"
    failed=1
  fi
  printf '%-14s %14s %10s  %s\n' "$name" "${execs:-?}" "$units" "$result"
done
# The findings themselves, so that a run on a machine that is gone still says what broke.
for name in "${targets[@]}"; do
  dir=$runs/$name
  [[ $(cat "$dir/rc") == 0 ]] && continue
  echo
  echo "== $name: end of the log"
  grep -v -E '^#[0-9]+' "$dir/log" | tail -40
  for artifact in "$dir"/artifacts/*; do
    [[ -f $artifact ]] || continue
    echo "== $name: ${artifact##*/} (first 512 bytes)"
    head -c 512 "$artifact" | od -A x -t x1z | head -40
  done
done
exit $failed
