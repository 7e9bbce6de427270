"""A thousand doors on one wall: idle at the command prompt, then all posting at once.

Each door is a caller on a socket (mode 2, no console) in one shared door folder, started the way
a BBS starts it (one LINKTO.BBS and drop file, rewritten for the next caller once the previous
door has read it and drawn the wall). Measured: the CPU time of all the doors together while they
wait at the prompt (schedstat, every thread), and how long the postings take. Checked afterwards:
every caller that saw its posting on the wall has it in QUILLTAG.LOG exactly once, every refused
caller (a flood limit shared by two doors of one caller: /F) has none, and the wall file holds the
log's last ten postings in the log's order.

Prints one JSON object on standard output (bench.sh puts it in the table); exits 1 when a check
fails.
"""

import argparse
import json
import os
import re
import resource
import selectors
import socket
import subprocess
import sys
import time

from harness import cpu_ns, wakeups  # the same measures as the other figures

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import doorlab  # noqa: E402

PROMPT_END = b"_\x08"
YOU_SAY = b"You say:"
SIGNATURE = b"Signature"
NOT_YET = b"Not yet!"
LOG_HEADER = re.compile(rb"^.+ - .+$")


def door_env():
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("QUILLTAG_TIME_SCALE", None)
    return env


class Caller:
    """One door and the caller's end of its socket, with what the caller has to do next."""

    def __init__(self, index, name):
        self.index = index
        self.name = name
        self.text = f"Scale test line from caller {index:04d}"
        self.signature = f"S{index:04d}"
        self.received = bytearray()
        self.mark = 0
        self.state = "idle"
        self.outcome = None
        self.sock = None
        self.process = None


def start_doors(binary, folder, count, flood_pairs, args):
    callers = []
    for k in range(count):
        # The first 2 * flood_pairs doors come in pairs of one caller: the flood limit lets one
        # of each pair post.
        name = f"Pair Caller {k // 2:03d}" if k < 2 * flood_pairs else f"Caller {k:04d}"
        caller = Caller(k, name)
        ours, theirs = socket.socketpair()
        folder.describe(2, theirs.fileno(), name=name, minutes=60)
        caller.process = subprocess.Popen([binary, *args], cwd=folder.path, env=door_env(),
                                          pass_fds=(theirs.fileno(),), start_new_session=True,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        theirs.close()
        caller.sock = ours
        # The drop file is rewritten for the next door only once this one is at its prompt.
        ours.settimeout(60)
        while not caller.received.endswith(PROMPT_END):
            data = ours.recv(65536)
            if not data:
                raise RuntimeError(f"door {k} hung up at start-up")
            caller.received += data
        ours.setblocking(False)
        callers.append(caller)
    return callers


def post_all(callers, timeout):
    """Every caller presses A at once, then types a line and a signature as the door asks."""
    sel = selectors.DefaultSelector()
    for c in callers:
        c.mark = len(c.received)
        c.state = "asked"
        sel.register(c.sock, selectors.EVENT_READ, c)
    for c in callers:
        c.sock.sendall(b"a")
    pending = len(callers)
    deadline = time.monotonic() + timeout
    while pending and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=1.0):
            c = key.data
            try:
                data = c.sock.recv(65536)
            except BlockingIOError:
                continue
            if not data:
                c.state, c.outcome = "done", "hung up"
                sel.unregister(c.sock)
                pending -= 1
                continue
            c.received += data
            seen = c.received[c.mark:]
            if c.state == "asked" and YOU_SAY in seen:
                c.state = "typing"
                c.mark = len(c.received)
                c.sock.setblocking(True)
                c.sock.sendall(c.text.encode() + b"\r")
                c.sock.setblocking(False)
            elif c.state == "asked" and NOT_YET in seen and seen.endswith(PROMPT_END):
                c.state, c.outcome = "done", "refused"
            elif c.state == "typing" and SIGNATURE in seen:
                c.state = "signing"
                c.mark = len(c.received)
                c.sock.setblocking(True)
                c.sock.sendall(c.signature.encode() + b"\r")
                c.sock.setblocking(False)
            elif c.state == "signing" and seen.endswith(PROMPT_END):
                if c.text.encode() in seen:
                    c.state, c.outcome = "done", "posted"
                elif NOT_YET in seen:
                    c.state, c.outcome = "done", "refused"
            if c.state == "done":
                sel.unregister(c.sock)
                pending -= 1
    for c in callers:
        if c.state != "done":
            c.outcome = f"unfinished ({c.state})"
    sel.close()


def parse_log(data):
    """(header, body) of every posting in the log; raises on a posting that is not whole."""
    if not data:
        return []
    if not data.endswith(b"\r\n"):
        raise ValueError("the log does not end with a whole line")
    lines = data[:-2].split(b"\r\n")
    if len(lines) % 3:
        raise ValueError(f"the log holds {len(lines)} lines, not whole postings")
    postings = []
    for k in range(0, len(lines), 3):
        header, body, blank = lines[k:k + 3]
        if not LOG_HEADER.match(header) or blank != b" ":
            raise ValueError(f"a posting in the log is not whole: {lines[k:k + 3]!r}")
        postings.append((header, body))
    return postings


def log_body(signature, text):
    return f"{signature}  - {text} ".encode("cp437")


def check(folder, callers):
    """The problems found in the log and the wall after the postings (empty when none)."""
    problems = []
    try:
        postings = parse_log(folder.read("QUILLTAG.LOG"))
    except (OSError, ValueError) as e:
        return [f"log: {e}"]
    bodies = [body for _, body in postings]
    count = {}
    for body in bodies:
        count[body] = count.get(body, 0) + 1
    for c in callers:
        logged = count.get(log_body(c.signature, c.text), 0)
        if c.outcome == "posted" and logged != 1:
            problems.append(f"caller {c.index} saw its posting accepted; logged {logged} times")
        if c.outcome == "refused" and logged != 0:
            problems.append(f"caller {c.index} was refused; logged {logged} times")
        if c.outcome not in ("posted", "refused"):
            problems.append(f"caller {c.index}: {c.outcome}")
    known = {log_body(c.signature, c.text) for c in callers}
    strangers = [b for b in bodies if b not in known]
    if strangers:
        problems.append(f"{len(strangers)} postings in the log that no caller made")
    pairs = {}
    for c in callers:
        if c.name.startswith("Pair"):
            pairs.setdefault(c.name, []).append(c.outcome)
    for name, outcomes in pairs.items():
        if outcomes.count("posted") != 1:
            problems.append(f"{name}: {outcomes} (one of the two may post)")
    entries = folder.wall_entries()
    last = []
    by_body = {log_body(c.signature, c.text): c for c in callers}
    for body in bodies[-10:]:
        c = by_body.get(body)
        last.append((c.signature, c.text) if c else ("?", "?"))
    if entries[-len(last):] != last:
        problems.append(f"the wall is not the log's last ten in order: {entries} / {last}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--doors", type=int, default=1000)
    parser.add_argument("--flood-pairs", type=int, default=50)
    parser.add_argument("--idle-seconds", type=float, default=20.0)
    parser.add_argument("--post-timeout", type=float, default=300.0)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    need = 2 * args.doors + 256
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(need, soft)), hard))

    folder = doorlab.DoorFolder(args.source, prefix="quilltag-scale-")
    folder.write("Wall.0", doorlab.wall_bytes(doorlab.SAMPLE_WALL))
    callers = []
    result = dict(bench="scale", doors=args.doors, flood_pairs=args.flood_pairs)
    try:
        t0 = time.monotonic()
        callers = start_doors(binary, folder, args.doors, args.flood_pairs, ["/F5"])
        result["startup_seconds"] = time.monotonic() - t0

        time.sleep(2.0)  # the last doors' first wait has begun
        pids = [c.process.pid for c in callers]
        cpu0 = sum(cpu_ns(p) for p in pids)
        wake0 = sum(wakeups(p) for p in pids)
        t0 = time.monotonic_ns()
        time.sleep(args.idle_seconds)
        wall_ns = time.monotonic_ns() - t0
        cpu1 = sum(cpu_ns(p) for p in pids)
        wake1 = sum(wakeups(p) for p in pids)
        result["idle_seconds"] = wall_ns / 1e9
        result["idle_cpu_percent"] = 100.0 * (cpu1 - cpu0) / wall_ns
        result["idle_wakeups_per_second"] = (wake1 - wake0) / (wall_ns / 1e9)

        t0 = time.monotonic()
        post_all(callers, args.post_timeout)
        result["post_seconds"] = time.monotonic() - t0
        result["posted"] = sum(1 for c in callers if c.outcome == "posted")
        result["refused"] = sum(1 for c in callers if c.outcome == "refused")

        for c in callers:
            try:
                c.sock.setblocking(True)
                c.sock.sendall(b"q")
            except OSError:
                pass
        statuses = []
        for c in callers:
            try:
                statuses.append(c.process.wait(60))
            except subprocess.TimeoutExpired:
                c.process.kill()
                statuses.append(c.process.wait())
        result["exit_nonzero"] = sum(1 for s in statuses if s != 0)

        problems = check(folder, callers)
        if result["exit_nonzero"]:
            problems.append(f"{result['exit_nonzero']} doors ended with a status other than 0")
        result["problems"] = problems[:20]
        result["problem_count"] = len(problems)
    finally:
        for c in callers:
            if c.process.poll() is None:
                c.process.kill()
                c.process.wait()
            c.sock.close()
        folder.remove()
    print(json.dumps(result), flush=True)
    return 1 if result.get("problem_count", 1) else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:  # the table says what stopped the run
        print(json.dumps(dict(bench="scale", error=f"{type(e).__name__}: {e}")), flush=True)
        sys.exit(1)
