"""What the fault tests share: the door lab of the end-to-end tests, and checks of the files the
door leaves behind (the wall file whole, the log made of whole postings, only printable bytes)."""

import os
import re
import select
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import doorlab  # noqa: E402
from doorlab import SAMPLE_WALL, Door, DoorFolder, LabTest, wall_bytes  # noqa: E402,F401


def sanitized():
    """True for a door built with AddressSanitizer, whose shadow memory counts in its size."""
    with open(doorlab.BINARY, "rb") as f:
        return b"__asan_init" in f.read()


LOG_HEADER = re.compile(rb"^\d\d-\d\d-\d{4} - \d\d:\d\d:\d\d - Conversation ?-?\d+ - [^\r\n]*$")


def summary(line):
    """One line of figures for the reliability table."""
    print(f"SUMMARY {line}", flush=True)


def printable(data):
    """Bytes a caller's CP437 screen shows as characters: no control byte, no DEL."""
    return all(b >= 32 and b != 127 for b in data)


def parse_wall(test, data):
    """The ten entries of a wall file, checked to be whole: 800 bytes of ten records, each a
    13-byte signature and 55-byte text of printable bytes and 12 zero bytes."""
    test.assertEqual(len(data), 800, "the wall file is 800 bytes")
    entries = []
    for k in range(10):
        record = data[80 * k:80 * k + 80]
        sig, text, tail = record[:13], record[13:68], record[68:]
        test.assertEqual(tail, bytes(12), f"record {k + 1} ends in 12 zero bytes")
        test.assertTrue(printable(sig) and printable(text), f"record {k + 1} is printable: {record!r}")
        entries.append((sig.rstrip(b" ").decode("cp437"), text.rstrip(b" ").decode("cp437")))
    return entries


def parse_log(test, data):
    """The postings of a log, checked to be whole: three lines each (header, signature and text,
    a blank), every line ended by CR LF and made of printable bytes. Returns (header, line) pairs."""
    if not data:
        return []
    test.assertTrue(data.endswith(b"\r\n"), f"the log ends with a whole line: {data[-80:]!r}")
    lines = data[:-2].split(b"\r\n")
    test.assertEqual(len(lines) % 3, 0, f"the log holds whole postings: {len(lines)} lines")
    postings = []
    for k in range(0, len(lines), 3):
        header, body, blank = lines[k:k + 3]
        test.assertRegex(header, LOG_HEADER)
        test.assertIn(b" - ", body)
        test.assertEqual(blank, b" ")
        for line in (header, body):
            test.assertTrue(printable(line), f"log line is printable: {line!r}")
        postings.append((header, body))
    return postings


def log_line(signature, text):
    """The second log line of a posting without colour codes."""
    return f"{signature}  - {text} ".encode("cp437")


def flowing_text(screen):
    """The screen's rows run together: the error notice is written at the local cursor, wherever
    that stands, and wraps at the right edge."""
    return "".join(screen.text(row) for row in range(1, doorlab.ROWS + 1))


def wait_flowing(screen, needle, timeout=doorlab.DEFAULT_WAIT):
    screen.wait_for(lambda s: needle in flowing_text(s), repr(needle), timeout)


def exit_within(test, door, seconds, what):
    """Waits for the door to end; fails unless it ends with status 0 within the time. Returns the
    time it took."""
    start = time.monotonic()
    try:
        status = door.process.wait(seconds)
    except Exception:
        door.kill()
        test.fail(f"the door did not end within {seconds} s after {what}")
    took = time.monotonic() - start
    test.assertEqual(status, 0, f"exit status after {what}")
    return took


def wait_blocked_on_lock(test, pid):
    """Waits until the process waits for a lock (a '->' line of /proc/locks). The door sends
    nothing while it waits for the wall's lock: the kernel's table of locks is the one place
    that shows it."""
    deadline = time.monotonic() + doorlab.DEFAULT_WAIT
    while time.monotonic() < deadline:
        with open("/proc/locks") as f:
            if any("->" in line and f" {pid} " in line for line in f):
                return
        time.sleep(0.005)
    test.fail("the door never waited for the wall's lock")


class Feeder:
    """Sends bytes to the door's input from a thread without ever blocking on a door that has
    stopped reading: stops when everything is sent, the link fails or the door ends."""

    def __init__(self, door, data, chunk=4096):
        self.door = door
        self.data = data
        self.chunk = chunk
        self.sent = 0
        fd = door.caller_socket.fileno() if door.mode == 2 else door.caller_master
        self.fd = fd
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        # Non-blocking writes: a blocking write to a pty master waits for room for the whole
        # chunk, for ever once the door has ended with its input queue nearly full.
        os.set_blocking(self.fd, False)
        try:
            while self.sent < len(self.data) and self.door.process.poll() is None:
                _, ready, _ = select.select([], [self.fd], [], 0.05)
                if not ready:
                    continue
                try:
                    n = os.write(self.fd, self.data[self.sent:self.sent + self.chunk])
                except BlockingIOError:
                    continue
                except OSError:
                    return
                self.sent += n
        finally:
            try:
                os.set_blocking(self.fd, True)
            except OSError:
                pass

    def join(self, timeout):
        self.thread.join(timeout)
        return not self.thread.is_alive()


class FaultTest(LabTest):
    def post(self, door, text, signature):
        door.send("a")
        door.wait_editing()
        door.send(text.encode("cp437") + b"\r")
        door.wait_signing()
        door.send(signature.encode("cp437") + b"\r")
        door.caller.wait_text(text)
