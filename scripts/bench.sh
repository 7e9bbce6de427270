#!/usr/bin/env bash
# Builds the door and its benchmarks (release, build-bench/), runs every benchmark and prints the
# results as a Markdown table, also written to bench/RESULTS.md. Installs missing Debian packages
# first (as root, scripts/setup.sh --tests). Takes about four minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --tests

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLTAG_BENCHMARKS=ON -DQUILLTAG_ADMIN=ON >/dev/null
cmake --build "$build" --target quilltag quilltag-admin quilltag_render_bench quilltag_redraw_bench quilltag_echo_bench \
  quilltag_curses_floor \
  -- -j"$(nproc)" >&2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
runs=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
      --benchmark_out_format=json)

echo "rendering..." >&2
"$build/bench/quilltag_render_bench" "${runs[@]}" --benchmark_out="$out/render.json" >/dev/null
echo "redraw..." >&2
# The redraw and cat's copy loop are compared with the process on one CPU: the thread reading
# the socket then never runs beside the measured one on a neighbouring CPU, whose interference
# moves the figures by half from run to run. The same run with the threads free to spread is
# kept beside it.
first_cpu=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status | cut -d, -f1 | cut -d- -f1)
taskset -c "$first_cpu" "$build/bench/quilltag_redraw_bench" "${runs[@]}" \
  --benchmark_out="$out/redraw.json" --capture_dir="$out/captures" >/dev/null
"$build/bench/quilltag_redraw_bench" "${runs[@]}" --benchmark_out="$out/redraw_spread.json" >/dev/null
echo "echomail..." >&2
"$build/bench/quilltag_echo_bench" "${runs[@]}" --benchmark_out="$out/echo.json" >/dev/null
echo "idle, echo, start-up, memory, web (about three minutes)..." >&2
harness=(/usr/bin/python3 bench/harness.py --source .)
"${harness[@]}" --binary "$build/quilltag" --admin "$build/quilltag-admin" \
  --redraw-captures "$out/captures" \
  --curses-floor "$build/bench/quilltag_curses_floor" >"$out/harness.jsonl"

echo "1,000 doors on one wall (about a minute)..." >&2
/usr/bin/python3 bench/scale.py --binary "$build/quilltag" --source . >"$out/scale.jsonl" ||
  echo "bench/scale.py found a fault: see the table" >&2

/usr/bin/python3 bench/report.py --dir "$out" --output bench/RESULTS.md
cat bench/RESULTS.md
