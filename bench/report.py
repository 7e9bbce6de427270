"""Turns the benchmark outputs of one bench.sh run into the Markdown results table."""

import argparse
import datetime
import json
import os


def cpu_model():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return model


def machine(harness):
    """The machine the figures were taken on: the CPU model the harness saw (else this one's)."""
    seen = next((h for h in harness if h["bench"] == "machine"), None)
    model = seen["cpu_model"] if seen else cpu_model()
    cpus = seen["cpus"] if seen else os.cpu_count()
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    return (f"{cpus} CPUs, CPU model \"{model}\" (/proc/cpuinfo), load average {load} at the "
            f"end; {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")


def medians(path):
    """Google Benchmark aggregates: run name -> its median entry."""
    with open(path) as f:
        data = json.load(f)
    return {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


def skipped(path):
    """Benchmarks that skipped themselves: run name -> the reason they gave."""
    with open(path) as f:
        data = json.load(f)
    return {b["run_name"]: b.get("error_message", "no reason given")
            for b in data["benchmarks"] if b.get("error_occurred")}


def not_measured(name, reason, goal):
    """A row that could not be measured stays in the table, saying why."""
    return (name, "not measured", reason, goal, "**no**")


NOTES = """
How each figure is taken:

- idle: CPU time of the door's threads from /proc/<pid>/task/*/schedstat (nanoseconds; the
  utime+stime ticks of /proc/<pid>/stat are 10 ms coarse, 1 tick = 0.1 % of 10 s) over 10 s of
  wall time at the command prompt, real time (no time scale); five doors of each kind at once,
  and beside them five of bench/curses_floor.cpp, the least a curses console does for the same
  screen: an 80 x 25 screen set up as the door's console sets it up, one status-line cell
  rewritten a second and the cursor put back.
- echo: a Python caller on the socketpair sends one key, 2 ms after the previous one, and waits
  for its whole echo (the key, or the line editor's echo ending in its block cursor). "The door
  waited for a CPU" is the door's run-queue time (/proc/<pid>/schedstat) during that key: on a
  loaded machine the tail is the scheduler's, not the door's.
- redraw: in-process (bench/redraw_bench.cpp): PollEvents, SetColor, ClearAndStatus, DrawWall and
  the link's flush, with the real LinuxSerialKit on a socketpair (mode 2, telnet encoding) and the
  real LinuxClock, ten full entries with colour codes; a thread reads the other end and discards.
  The peer is cat's copy loop (read a file into 128 KiB, write to the same kind of socket) in the
  same thread: both are this thread's CPU time, medians of 5 repetitions, with the process held
  on one CPU (taskset) so that the reading thread never runs beside the measured one on a
  neighbouring CPU; the same benchmarks with the threads free to spread are shown beside, and
  move by up to half from run to run on a shared machine. The `cat` process
  figure is exec of cat to a socket until the last byte arrives (median of 20), against the
  door's wall time for a redraw. "console": every byte is also interpreted for the sysop's local
  screen (the console's own terminal output is not included); "headless": nothing reads the
  local screen, so nothing is interpreted. Both pass a poll point and a carrier check before
  each run of up to 80 bytes (the poll point reads the clock's tick flag, not the clock); cat
  only copies.
- echomail: bench/echo_take_bench.cpp, in-process, on door folders whose area holds 1,000 and
  100,000 stored messages of another board, medians of 5 in wall-clock time: the first take-in
  ever (no QTECHO.DAT: the area listed, its newest 300 messages read, checked, remembered and
  merged by posting time, the wall and the record written and flushed under the lock); a
  session's start-up once the area was taken in, with one new message since; the look before a
  redraw with nothing new. Wall-clock time is mostly the flushes to a shared disk and moves
  tenfold from run to run. Peak is the process's VmHWM during the take-in (reset before it
  through /proc/self/clear_refs), the benchmark library included.
- rendering: bench/render_bench.cpp over the ANSI art corpus (the larger BBS art corpus beside
  the source folder when it is there, else the examples of Debian's ansilove package; the row
  names which), CPU time, medians of 5.
- web --follow: `quilltag-admin web DIR --follow` beside a door with a socket caller; first
  30 s with nothing posted (CPU time from schedstat, wake-ups as voluntary context switches),
  then 20 postings typed by the caller. "A posting to the rewritten web files" is from the
  modification time of the new wall file to that of the rewritten wall.json (the last file
  written; file times move in steps of a few milliseconds); "from the caller's Enter" is from
  sending the signature's Enter to seeing wall.json's new time, polled every 0.2 ms.
- start-up: exec of the door (socket mode, ANSI drop file, full wall, headless) until the last
  byte of the wall and prompt arrives, against exec of cat sending the same captured bytes to a
  socket; alternating, medians of 20.
- 1,000 doors: bench/scale.py starts a thousand doors in one door folder, each a caller on a
  socket (mode 2, no console, /F5), one after another as a BBS starts them (one LINKTO.BBS and
  drop file, rewritten for the next once the previous door has drawn the wall); after 2 s the
  CPU time of all of them together (schedstat, every thread) and their voluntary context
  switches over the idle window; then every caller presses A at once and types a line and a
  signature as its door asks. Fifty callers sit on two doors each: the flood limit lets one of
  the two post. Afterwards QUILLTAG.LOG and the wall file are read: every caller that saw its
  line on the redrawn wall has it logged exactly once, every refused one not at all, nothing else
  is logged, and the wall's entries are the log's last ten in the log's order; every door ends
  with status 0 when its caller presses Q.
- memory: VmHWM read from /proc/<pid>/status when the door stops at its exit under ptrace
  (PTRACE_O_TRACEEXIT); the session starts, posts a line (/R), shows the colour help and leaves.
  Resident size counts every page of the shared libraries the door has touched (libstdc++ and
  libc are about 2.9 MB of it); PSS and private dirty memory show the door's own share.
"""


def yes(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    render = medians(os.path.join(args.dir, "render.json"))
    render_skipped = skipped(os.path.join(args.dir, "render.json"))
    redraw = medians(os.path.join(args.dir, "redraw.json"))
    spread_path = os.path.join(args.dir, "redraw_spread.json")
    spread = medians(spread_path) if os.path.exists(spread_path) else {}
    redraw_skipped = skipped(os.path.join(args.dir, "redraw.json"))
    harness = []
    with open(os.path.join(args.dir, "harness.jsonl")) as f:
        harness = [json.loads(line) for line in f if line.strip()]

    rows = []

    idle = [h for h in harness if h["bench"] == "idle"]
    floor = next((h for h in idle if h["kind"].startswith("a bare curses loop")), None)
    for r in (h for h in idle if h is not floor):
        pct = r["cpu_percent"]
        console = "console on a pty" in r["kind"]
        floor_text = ""
        if console and floor is not None:
            floor_text = (f"; in the same window a bare curses loop making the same update "
                          f"(bench/curses_floor.cpp): {floor['cpu_percent']:.4f} %")
        rows.append((f"idle at the prompt, {r['kind']}",
                     f"{pct:.4f} % of one core ({r['wakeups_per_second']:.1f} wake-ups/s)",
                     f"median of {r['runs']} x {r['seconds']:.0f} s{floor_text}",
                     "<= 0.01 %" if console else "< 0.1 %",
                     yes(pct <= 0.01 if console else pct < 0.1)))

    for r in (h for h in harness if h["bench"] == "echo"):
        console = "console on a pty" in r["kind"]
        p99_goal_ms = 0.25 if console else 1.0
        ok = r["median_ms"] < 0.2 and r["p99_ms"] < p99_goal_ms
        rows.append((f"echo, {r['at']}, {r['kind']}",
                     f"median {r['median_ms'] * 1000:.0f} us, p99 {r['p99_ms'] * 1000:.0f} us",
                     f"{r['keys']} keys, 2 ms apart; the door waited for a CPU during "
                     f"{r['keys_door_queued']} of them; p99 less that wait "
                     f"{r['p99_without_queue_ms'] * 1000:.0f} us",
                     f"median < 200 us, p99 < {p99_goal_ms * 1000:.0f} us", yes(ok)))

    cat_process = {h["theme"]: h for h in harness if h["bench"] == "redraw_cat"}
    for bench, kind in (("BM_RedrawHeadless", "headless"), ("BM_RedrawConsole", "console")):
        for theme in range(4):
            door = redraw.get(f"{bench}/{theme}")
            cat = redraw.get(f"BM_CatToSocket/{theme}")
            if door is None or cat is None:
                reason = (redraw_skipped.get(f"{bench}/{theme}")
                          or redraw_skipped.get(f"BM_CatToSocket/{theme}") or "no result")
                rows.append(not_measured(f"redraw, {kind}, theme {theme}", reason,
                                         "within 5x of cat's copy loop"))
                continue
            name = door.get("label", str(theme))
            limit = 4 if kind == "console" else 5
            ratio = door["cpu_time"] / cat["cpu_time"]
            proc = cat_process.get(name)
            proc_text = ""
            proc_ok = False
            if proc is not None:
                door_ms = door["real_time"] / 1000.0
                proc_text = f"; `cat` process (exec included) {proc['median_ms'] * 1000:.0f} us"
                proc_ok = door_ms <= 2 * proc["median_ms"]
            spread_text = ""
            door_spread = spread.get(f"{bench}/{theme}")
            cat_spread = spread.get(f"BM_CatToSocket/{theme}")
            if door_spread is not None and cat_spread is not None:
                spread_text = (f"; threads on any CPU: {door_spread['cpu_time']:.0f} us against "
                               f"{cat_spread['cpu_time']:.1f} us, "
                               f"{door_spread['cpu_time'] / cat_spread['cpu_time']:.1f}x")
            rows.append((f"redraw, {kind}, {name} ({int(door['wire_bytes'])} bytes)",
                         f"{door['cpu_time']:.1f} us CPU ({door['real_time']:.0f} us wall)",
                         f"on one CPU, cat's copy loop {cat['cpu_time']:.1f} us CPU: {ratio:.1f}x"
                         f"{spread_text}{proc_text}",
                         f"within {limit}x of cat's copy loop, 2x of the process",
                         f"{yes(ratio <= limit)} against the copy loop, {yes(proc_ok)} against "
                         "the process"))

    ours = render.get("BM_PrintColorToLocalScreen")
    vterm = render.get("BM_LibvtermScreen")
    if ours and vterm:
        ratio = ours["bytes_per_second"] / vterm["bytes_per_second"]
        rows.append(("rendering, PrintColor + AnsiToScreen",
                     f"{ours['bytes_per_second'] / 1e6:.1f} MB/s",
                     f"libvterm {vterm['bytes_per_second'] / 1e6:.1f} MB/s: {ratio:.2f}x; "
                     f"{ours.get('label', 'corpus not named')}",
                     ">= 2x libvterm", yes(ratio >= 2)))
    else:
        reason = (render_skipped.get("BM_PrintColorToLocalScreen")
                  or render_skipped.get("BM_LibvtermScreen") or "no result")
        rows.append(not_measured("rendering, PrintColor + AnsiToScreen", reason,
                                 ">= 2x libvterm"))

    echo_path = os.path.join(args.dir, "echo.json")
    echo = medians(echo_path) if os.path.exists(echo_path) else {}
    for count, label in ((1000, "1,000"), (100000, "100,000")):
        first = echo.get(f"BM_FirstTakeIn/{count}/real_time")
        start = echo.get(f"BM_StartUpWithOneNewMessage/{count}/real_time")
        look = echo.get(f"BM_LookBeforeRedrawNothingNew/{count}/real_time")
        if not (first and start and look):
            continue
        peak = max(first.get("peak_kb", 0), start.get("peak_kb", 0)) / 1024
        rows.append((f"echomail, {label} messages in the area: start-up, one new message",
                     f"{start['real_time']:.2f} ms, peak {start.get('peak_kb', 0) / 1024:.1f} MB",
                     f"first take-in ever (newest 300 read) {first['real_time']:.1f} ms, peak "
                     f"{first.get('peak_kb', 0) / 1024:.1f} MB", "< 50 ms, < 8 MB",
                     yes(start["real_time"] < 50 and peak < 8)))
        rows.append((f"echomail, {label} messages in the area: the look before a redraw",
                     f"{look['real_time']:.1f} us", "nothing new: no lock, no listing, no write",
                     "< 1 ms", yes(look["real_time"] < 1000)))

    for r in (h for h in harness if h["bench"] == "startup"):
        rows.append((f"start-up to the wall sent, socket ({r['bytes']} bytes)",
                     f"{r['door_median_ms']:.2f} ms",
                     f"`cat` {r['cat_median_ms']:.2f} ms: {r['ratio']:.2f}x "
                     f"(medians of {r['runs']})", "within 3x of cat", yes(r["ratio"] <= 3)))

    for r in (h for h in harness if h["bench"] == "web"):
        rows.append(("web --follow, a posting to the rewritten web files",
                     f"median {r['file_median_ms']:.0f} ms, max {r['file_max_ms']:.0f} ms",
                     f"{r['postings']} postings by a caller on the door (socket); from the "
                     f"caller's Enter: median {r['enter_median_ms']:.0f} ms, max "
                     f"{r['enter_max_ms']:.0f} ms", "< 1 s", yes(r["enter_max_ms"] < 1000)))
        rows.append(("web --follow, the wall quiet",
                     f"{r['idle_cpu_pct']:.4f} % of one core ({r['idle_wakeups']} wake-ups)",
                     f"over {r['idle_seconds']:.0f} s", "nothing measurable",
                     yes(r["idle_wakeups"] == 0 and r["idle_cpu_pct"] < 0.001)))

    for r in (h for h in harness if h["bench"] == "memory"):
        label = "" if r["binary"] == "quilltag" else " (C++ runtime linked in)"
        rows.append((f"peak resident size, whole session, {r['kind']}{label}",
                     f"{r['peak_kb'] / 1024:.2f} MB",
                     f"at exit: PSS {r['exit_pss_kb'] / 1024:.2f} MB, private dirty "
                     f"{r['exit_private_dirty_kb'] / 1024:.2f} MB", "< 4 MB",
                     yes(r["peak_kb"] < 4096)))

    scale_path = os.path.join(args.dir, "scale.jsonl")
    scale = []
    if os.path.exists(scale_path):
        with open(scale_path) as f:
            scale = [json.loads(line) for line in f if line.strip()]
    for r in scale:
        if "idle_cpu_percent" not in r:
            rows.append(not_measured(f"{r.get('doors', 1000):,} doors on one wall",
                                     r.get("error", "no result"), "< 1 % of one core"))
            continue
        doors = f"{r['doors']:,}"
        rows.append((f"idle at the prompt, {doors} doors at once, sockets, no console",
                     f"{r['idle_cpu_percent']:.4f} % of one core, all together "
                     f"({r['idle_wakeups_per_second']:.1f} wake-ups/s)",
                     f"over {r['idle_seconds']:.0f} s, bench/scale.py; the {doors} started one "
                     f"after another in {r['startup_seconds']:.0f} s", "< 1 % of one core",
                     yes(r["idle_cpu_percent"] < 1.0)))
        problems = "; ".join(r["problems"][:3]) if r["problems"] else "none lost, none doubled"
        rows.append((f"{doors} doors posting at once on one wall",
                     f"{r['posted']} posted, {r['refused']} refused, in {r['post_seconds']:.1f} s",
                     f"{r['flood_pairs']} callers on two doors each with /F5 (one of the two may "
                     f"post); QUILLTAG.LOG and the wall checked: {problems}",
                     "every accepted posting logged once, the wall the log's last ten in order",
                     yes(r["problem_count"] == 0)))

    lines = [
        "# Benchmark results",
        "",
        f"Machine: {machine(harness)}. Reproduce with `bash scripts/bench.sh`.",
        "",
        "| figure | measured | peer / detail | goal | met |",
        "|---|---|---|---|---|",
    ]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines.append(NOTES)
    with open(args.output, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
