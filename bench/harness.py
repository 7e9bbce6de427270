"""Runs the built door the way a BBS does and measures it from outside.

  idle      CPU time over wall time while the door waits at the command prompt
  echo      a caller's key on the socket to its echo back (AskYesNo and EditLine)
  startup   exec to the wall fully sent, against exec of cat sending the same bytes
  memory    peak resident size (VmHWM read at the door's exit, under ptrace) of a whole session
  web       quilltag-admin web --follow: a posting on the door to the rewritten web files, and
            its cost while the wall is quiet

Each prints one JSON object per line on standard output; bench.sh turns them into the table.
"""

import argparse
import ctypes
import json
import os
import pty
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# The end-to-end tests' lab: its door folder serves the benchmarks too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import doorlab  # noqa: E402

PROMPT_END = b"_\x08"  # the command prompt's cursor: the last bytes of a full redraw
BLOCK_END = b"\xde\x08"  # the line editor's block cursor: the last bytes of each of its echoes
ANSI_QUESTION = b"(Y/n): "


# ---------------------------------------------------------------------------------------------
# The door folder and the door's process


# A full wall: colour codes in every signature and text, each filling its field.
FULL_WALL = [(f"`9Caller{k:02d}`!xx"[:13],
              f"`$Line {k} of a full wall, `!coloured `@and `7plain, to the end"[:55])
             for k in range(10)]


class DoorFolder(doorlab.DoorFolder):
    """The lab's door folder with a full wall, for a caller with an hour left."""

    def __init__(self, source):
        super().__init__(source, prefix="quilltag-bench-")
        self.write("Wall.0", doorlab.wall_bytes(FULL_WALL))

    def describe(self, mode, port, emulation=1):
        super().describe(mode, port, minutes=60, emulation=emulation)


def door_env():
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
    env.pop("QUILLTAG_TIME_SCALE", None)  # real time: the idle limit is two minutes away
    return env


def console_pty():
    """A pty of 80 x 25 for a sysop's console: (master, slave)."""
    import fcntl
    import struct
    import termios

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave


class Discard:
    """Reads a descriptor and throws the bytes away (a sysop console nobody looks at). A process
    of its own, so that it never holds this interpreter's lock while a key is being timed."""

    def __init__(self, fd):
        self.process = subprocess.Popen(["cat"], stdin=fd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)


class Door:
    """The door for one caller: on a socketpair (mode 2) or a local session (port 0); with the
    sysop's console on a pty of 80 x 25 or without one."""

    def __init__(self, binary, folder, socket_mode, console, args=(), emulation=1,
                 preexec_fn=None):
        self.caller = None
        pass_fds = ()
        theirs = None
        if socket_mode:
            self.caller, theirs = socket.socketpair()
            pass_fds = (theirs.fileno(),)
            folder.describe(2, theirs.fileno(), emulation)
        else:
            folder.describe(1, 0, emulation)
        self.master = None
        if console:
            self.master, slave = console_pty()
            stdio = dict(stdin=slave, stdout=slave, stderr=slave)
        else:
            stdio = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        self.process = subprocess.Popen([binary, *args], cwd=folder.path, env=door_env(),
                                        pass_fds=pass_fds, start_new_session=True,
                                        preexec_fn=preexec_fn, **stdio)
        self.pid = self.process.pid
        if theirs is not None:
            theirs.close()
        if console:
            os.close(slave)
            self.discard = Discard(self.master)
        self.received = bytearray()

    def send(self, data):
        self.caller.sendall(data)

    def read_until(self, predicate, timeout=20.0):
        """Reads the caller's socket until predicate(received bytes) holds."""
        deadline = time.monotonic() + timeout
        while not predicate(self.received):
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"timed out; last bytes {bytes(self.received[-80:])!r}")
            self.caller.settimeout(left)
            try:
                data = self.caller.recv(65536)
            except TimeoutError:
                continue
            if not data:
                raise RuntimeError("the door hung up")
            self.received += data

    def wait_prompt(self):
        self.read_until(lambda r: r.endswith(PROMPT_END))

    def end(self, wait=True):
        """Hangs up the caller (the door ends on the lost carrier) and reaps the door."""
        if self.caller is not None:
            try:
                self.caller.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.caller.close()
            self.caller = None
        if not wait:
            return
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        self.close_console()

    def close_console(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
            self.discard.process.wait(5)


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def emit(**fields):
    print(json.dumps(fields), flush=True)


def cpu_model():
    """The CPU's model name as /proc/cpuinfo gives it: the figures hold for that CPU."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


# ---------------------------------------------------------------------------------------------
# idle


def cpu_ns(pid):
    """CPU time of every thread of the process in nanoseconds (the scheduler's exact sum)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def stat_ticks(pid):
    """utime + stime from /proc/<pid>/stat, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                return int(line.split()[1])
    return 0


class CursesFloor:
    """The bare curses loop (bench/curses_floor.cpp) on a pty of 80 x 25, read like a console."""

    def __init__(self, binary):
        self.master, slave = console_pty()
        self.process = subprocess.Popen([binary], env=door_env(), start_new_session=True,
                                        stdin=slave, stdout=slave, stderr=slave)
        self.pid = self.process.pid
        os.close(slave)
        self.discard = Discard(self.master)
        self.caller = None

    def end(self):
        os.killpg(self.pid, signal.SIGTERM)
        self.process.wait()
        os.close(self.master)
        self.discard.process.wait(5)


class NoFolder:
    def remove(self):
        pass


FLOOR_KIND = "a bare curses loop, the same update, on a pty"


def bench_idle(binary, source, seconds, instances, floor_binary=None):
    """Every kind of door at its prompt at once (idle doors barely disturb each other), each
    measured over the same window; with the bare curses loop beside them when it is built."""
    kinds = [("local session, console on a pty", False, True, ()),
             ("socket, no console", True, False, ()),
             ("socket, console on a pty", True, True, ()),
             ("socket, no console, live wall /L", True, False, ("/L",))]
    doors = []
    try:
        # Started in turn, one of each kind at a time: the first processes started tend to
        # measure apart from the rest, and no kind should have them all.
        for _ in range(instances):
            for name, socket_mode, console, args in kinds:
                folder = DoorFolder(source)
                door = Door(binary, folder, socket_mode, console, args)
                doors.append((name, folder, door))
            if floor_binary:
                doors.append((FLOOR_KIND, NoFolder(), CursesFloor(floor_binary)))
        if floor_binary:
            kinds.append((FLOOR_KIND, False, True, ()))
        for name, folder, door in doors:
            if door.caller is not None:
                door.wait_prompt()
        time.sleep(2.0)  # the console's first drawing and the wall are done
        before = [(cpu_ns(d.pid), stat_ticks(d.pid), wakeups(d.pid)) for _, _, d in doors]
        t0 = time.monotonic_ns()
        time.sleep(seconds)
        wall = time.monotonic_ns() - t0
        after = [(cpu_ns(d.pid), stat_ticks(d.pid), wakeups(d.pid)) for _, _, d in doors]
        hz = os.sysconf("SC_CLK_TCK")
        for name, *_ in kinds:
            rows = [(b, a) for (n, _, _), b, a in zip(doors, before, after) if n == name]
            shares = [100.0 * (a[0] - b[0]) / wall for b, a in rows]
            ticks = [100.0 * (a[1] - b[1]) / hz / (wall / 1e9) for b, a in rows]
            wakes = [(a[2] - b[2]) / (wall / 1e9) for b, a in rows]
            emit(bench="idle", kind=name, seconds=wall / 1e9, runs=len(rows),
                 cpu_percent=statistics.median(shares), cpu_percent_all=shares,
                 stat_cpu_percent=statistics.median(ticks),
                 wakeups_per_second=statistics.median(wakes))
    finally:
        for _, folder, door in doors:
            if isinstance(door, CursesFloor):
                door.end()
                continue
            if door.caller is None:
                os.killpg(door.pid, signal.SIGTERM)
            door.end()
            folder.remove()


# ---------------------------------------------------------------------------------------------
# echo latency


KEY_GAP_S = 0.002  # keys go out at most this often, so each finds the door waiting


def run_delay_ns(pid):
    """Time the door's thread spent ready to run but waiting for a CPU."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[1])


def timed_keys(door, keys, done, queued=None):
    """Sends each key alone and waits for done(received bytes since it was sent). With queued,
    also notes for each key how long the door waited for a CPU meanwhile (machine load)."""
    times = []
    last = 0
    for key in keys:
        mark = len(door.received)
        while time.perf_counter_ns() - last < KEY_GAP_S * 1e9:
            time.sleep(KEY_GAP_S / 4)
        delay0 = run_delay_ns(door.pid) if queued is not None else 0
        t0 = last = time.perf_counter_ns()
        door.send(key)
        door.read_until(lambda r: done(r[mark:], key))
        times.append((time.perf_counter_ns() - t0) / 1e6)
        if queued is not None:
            queued.append((run_delay_ns(door.pid) - delay0) / 1e6)
    return times


def bench_echo(binary, source, keys, console):
    folder = DoorFolder(source)
    door = Door(binary, folder, True, console, emulation=0)
    kind = "socket, console on a pty" if console else "socket, no console"
    try:
        door.read_until(lambda r: r.endswith(ANSI_QUESTION))
        queued = {"AskYesNo": [], "EditLine keys": [], "EditLine backspace": []}
        ask = timed_keys(door, [b"x"] * keys, lambda r, k: k in r, queued["AskYesNo"])
        door.send(b"Y")
        door.wait_prompt()
        door.send(b"A")
        door.read_until(lambda r: r.endswith(BLOCK_END))
        # Runs of 25 printable keys then 25 backspaces: the line never fills up.
        printable = []
        erase = []
        letters = b"abcdefghijklmnopqrstuvwxyz0123456789"
        typed = 0
        while typed < keys:
            run = [letters[(typed + i) % len(letters):][:1] for i in range(min(25, keys - typed))]
            printable += timed_keys(door, run, lambda r, k: r.endswith(BLOCK_END),
                                    queued["EditLine keys"])
            erase += timed_keys(door, [b"\x08"] * len(run), lambda r, k: r.endswith(BLOCK_END),
                                queued["EditLine backspace"])
            typed += len(run)
        for what, times in (("AskYesNo", ask), ("EditLine keys", printable),
                            ("EditLine backspace", erase)):
            waited = queued[what]
            own = [t - q for t, q in zip(times, waited)]
            emit(bench="echo", kind=kind, at=what, keys=len(times),
                 median_ms=statistics.median(times), p99_ms=percentile(times, 99),
                 max_ms=max(times), keys_door_queued=sum(1 for q in waited if q > 0.05),
                 p99_without_queue_ms=percentile(own, 99))
    finally:
        door.end()
        folder.remove()


# ---------------------------------------------------------------------------------------------
# start-up


def time_until(process_args, sock, expected, env=None, cwd=None, pass_fds=(), stdout=None):
    """Starts a process and reads sock until `expected` bytes arrived; returns (ms, process)."""
    got = 0
    t0 = time.perf_counter_ns()
    process = subprocess.Popen(process_args, cwd=cwd, env=env, pass_fds=pass_fds,
                               stdin=subprocess.DEVNULL, stdout=stdout or subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    sock.settimeout(20)
    while got < expected:
        data = sock.recv(65536)
        if not data:
            break
        got += len(data)
    elapsed = (time.perf_counter_ns() - t0) / 1e6
    if got < expected:
        raise RuntimeError(f"only {got} of {expected} bytes arrived")
    return elapsed, process


def bench_startup(binary, source, runs):
    folder = DoorFolder(source)
    try:
        # A first session writes the catalogue and shows the bytes a start-up sends.
        door = Door(binary, folder, True, False)
        door.wait_prompt()
        wall = bytes(door.received)
        door.end()
        capture = os.path.join(folder.path, "startup.bytes")
        with open(capture, "wb") as f:
            f.write(wall)
        cat = shutil.which("cat")
        door_ms, cat_ms = [], []
        for _ in range(runs):
            ours, theirs = socket.socketpair()
            folder.describe(2, theirs.fileno())
            ms, process = time_until([binary], ours, len(wall), env=door_env(), cwd=folder.path,
                                     pass_fds=(theirs.fileno(),))
            door_ms.append(ms)
            theirs.close()
            ours.close()  # the carrier drops: the door ends
            process.wait(10)

            ours, theirs = socket.socketpair()
            ms, process = time_until([cat, capture], ours, len(wall), stdout=theirs.fileno())
            cat_ms.append(ms)
            theirs.close()
            ours.close()
            process.wait(10)
        emit(bench="startup", bytes=len(wall), runs=runs, door_median_ms=statistics.median(door_ms),
             cat_median_ms=statistics.median(cat_ms),
             ratio=statistics.median(door_ms) / statistics.median(cat_ms))
    finally:
        folder.remove()


def bench_redraw_cat(capture_dir, runs):
    """cat of one redraw's bytes (captured by the redraw benchmark) to a socket, exec included."""
    cat = shutil.which("cat")
    for name in sorted(os.listdir(capture_dir)):
        if not name.endswith(".redraw"):
            continue
        path = os.path.join(capture_dir, name)
        size = os.path.getsize(path)
        times = []
        for _ in range(runs):
            ours, theirs = socket.socketpair()
            ms, process = time_until([cat, path], ours, size, stdout=theirs.fileno())
            times.append(ms)
            theirs.close()
            ours.close()
            process.wait(10)
        emit(bench="redraw_cat", theme=name[:-len(".redraw")], bytes=size, runs=runs,
             median_ms=statistics.median(times))


# ---------------------------------------------------------------------------------------------
# memory

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6


class ExitWatcher:
    """Starts the door under ptrace and reads its VmHWM when it stops on its way out.

    ptrace requests must come from the thread that started the traced child, so the door is
    started and waited for in a thread of its own."""

    def __init__(self, start):
        self.start = start
        self.door = None
        self.hwm_kb = None
        self.rollup = {}  # at exit: Pss, Private_Dirty, ... (kB)
        self.ready = threading.Event()
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.ready.wait(20)
        if self.door is None:
            raise RuntimeError(f"the door did not start: {self.error}")

    def _run(self):
        try:
            self.door = self.start(lambda: libc.ptrace(PTRACE_TRACEME, 0, None, None))
        except Exception as e:  # reported by the constructor
            self.error = e
            self.ready.set()
            return
        pid = self.door.pid
        self.ready.set()
        while True:
            _, status = os.waitpid(pid, 0)
            if os.WIFEXITED(status) or os.WIFSIGNALED(status):
                self.door.process.returncode = os.waitstatus_to_exitcode(status)
                return
            sig = os.WSTOPSIG(status)
            forward = 0
            if sig == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXIT:
                with open(f"/proc/{pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            self.hwm_kb = int(line.split()[1])
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        key, _, value = line.partition(":")
                        if key in ("Pss", "Private_Dirty", "Private_Clean", "Anonymous"):
                            self.rollup[key] = int(value.split()[0])
            elif sig == signal.SIGTRAP and self.hwm_kb is None:
                libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
            else:
                forward = sig
            libc.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(forward))

    def join(self):
        self.thread.join(20)


def bench_memory(binary, source, console):
    folder = DoorFolder(source)
    try:
        watcher = ExitWatcher(
            lambda traceme: Door(binary, folder, True, console, args=["/R"], preexec_fn=traceme))
        door = watcher.door
        door.wait_prompt()
        door.send(b"A")
        door.read_until(lambda r: r.endswith(BLOCK_END))
        mark = len(door.received)
        door.send(b"Hello from the benchmark, a line of `!colour\r")
        door.read_until(lambda r: r[mark:].endswith(PROMPT_END))
        mark = len(door.received)
        door.send(b"C")
        door.read_until(lambda r: b"ContinuE" in r[mark:])
        mark = len(door.received)
        door.send(b" ")
        door.read_until(lambda r: r[mark:].endswith(PROMPT_END))
        door.send(b"Q")
        watcher.join()
        if watcher.hwm_kb is None:
            raise RuntimeError("the door's exit was not seen")
        emit(bench="memory", kind="socket, console on a pty" if console else "socket, no console",
             binary=os.path.basename(binary), peak_kb=watcher.hwm_kb,
             exit_pss_kb=watcher.rollup.get("Pss"),
             exit_private_dirty_kb=watcher.rollup.get("Private_Dirty"))
        door.end(wait=False)
        door.close_console()
    finally:
        folder.remove()


# ---------------------------------------------------------------------------------------------
# web --follow


def bench_web(binary, admin, source, postings, idle_seconds):
    """The follower beside a door: idle first (nothing posts), then postings made by a caller on
    the door, each timed to the rewritten wall.json."""
    folder = DoorFolder(source)
    site = tempfile.mkdtemp(prefix="quilltag-bench-site-")
    wall_json = os.path.join(site, "wall.json")
    follower = subprocess.Popen([admin, "--dir", folder.path, "web", site, "--theme", "SEAFLOOR",
                                 "--follow"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=door_env())
    door = None
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists(wall_json):
            if time.monotonic() > deadline:
                raise RuntimeError("the follower wrote no web files")
            time.sleep(0.01)
        time.sleep(0.5)  # past the first writing
        cpu_before, wake_before, t_before = cpu_ns(follower.pid), wakeups(follower.pid), \
            time.monotonic_ns()
        time.sleep(idle_seconds)
        cpu_after, wake_after, t_after = cpu_ns(follower.pid), wakeups(follower.pid), \
            time.monotonic_ns()

        door = Door(binary, folder, True, False)
        door.wait_prompt()
        by_file_ms = []
        by_enter_ms = []
        for i in range(postings):
            before = os.stat(wall_json).st_mtime_ns
            door.received.clear()
            door.send(b"a")
            door.read_until(lambda r: b"You say:" in r and r.endswith(BLOCK_END))
            door.send(f"Posting {i} for the web bench".encode() + b"\r")
            door.read_until(lambda r: b"Signature" in r and r.endswith(BLOCK_END))
            door.received.clear()
            enter = time.monotonic()
            door.send(b"Bencher\r")
            while os.stat(wall_json).st_mtime_ns == before:
                if time.monotonic() - enter > 10:
                    raise RuntimeError("the web files were not rewritten")
                time.sleep(0.0002)
            by_enter_ms.append((time.monotonic() - enter) * 1000)
            written = os.stat(wall_json).st_mtime_ns
            by_file_ms.append((written - os.stat(os.path.join(folder.path, "Wall.0")).st_mtime_ns)
                              / 1e6)
            door.wait_prompt()
        emit(bench="web", postings=postings, file_median_ms=statistics.median(by_file_ms),
             file_max_ms=max(by_file_ms), enter_median_ms=statistics.median(by_enter_ms),
             enter_max_ms=max(by_enter_ms), idle_seconds=(t_after - t_before) / 1e9,
             idle_cpu_pct=(cpu_after - cpu_before) / (t_after - t_before) * 100,
             idle_wakeups=wake_after - wake_before)
    finally:
        if door is not None:
            door.end()
        follower.send_signal(signal.SIGTERM)
        follower.wait(10)
        folder.remove()
        shutil.rmtree(site, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--only", nargs="*", default=["idle", "echo", "startup", "memory", "web"])
    parser.add_argument("--admin", help="quilltag-admin, for the web figures")
    parser.add_argument("--web-postings", type=int, default=20)
    parser.add_argument("--web-idle-seconds", type=float, default=30.0)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--idle-runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=1000)
    parser.add_argument("--startup-runs", type=int, default=20)
    parser.add_argument("--redraw-captures", help="folder of <THEME>.redraw files")
    parser.add_argument("--curses-floor", help="the bare curses loop, the idle figure's peer")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    emit(bench="machine", cpu_model=cpu_model(), cpus=os.cpu_count())
    if "memory" in args.only:
        for console in (False, True):
            bench_memory(binary, args.source, console)
    if args.redraw_captures:
        bench_redraw_cat(args.redraw_captures, args.startup_runs)
    if "startup" in args.only:
        bench_startup(binary, args.source, args.startup_runs)
    if "echo" in args.only:
        for console in (False, True):
            bench_echo(binary, args.source, args.keys, console)
    if "web" in args.only and args.admin:
        bench_web(binary, os.path.abspath(args.admin), args.source, args.web_postings,
                  args.web_idle_seconds)
    if "idle" in args.only:
        bench_idle(binary, args.source, args.idle_seconds, args.idle_runs,
                   os.path.abspath(args.curses_floor) if args.curses_floor else None)


if __name__ == "__main__":
    sys.exit(main())
