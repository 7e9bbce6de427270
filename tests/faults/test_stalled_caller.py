"""Callers who stop reading while the door has output for them: the time limit, SIGTERM, SIGHUP
and the stall limit still end the door, each for its own reason and with exit status 0, in
bounded memory."""

import fcntl
import os
import signal
import struct
import subprocess
import termios
import threading
import time

import doorlab
from faultlab import FaultTest, Feeder, sanitized, summary

# Door seconds: the out-of-time end comes 91 s after the countdown starts for 2 minutes.
MINUTES_FOR_TIME_LIMIT = 2
DUE_SECONDS = 60 * MINUTES_FOR_TIME_LIMIT - 29
STALL_SECONDS = 120
# How long after the moment it is due the test waits for the door's end (real seconds). Which
# limit or signal ended the door is told by its line in QTDIAG.LOG, not by the moment: the
# others are minutes of door time away, and a loaded machine may start the door late.
END_WITHIN = doorlab.DEFAULT_WAIT


def memory_limit_kb():
    """The door's peak resident memory with a caller who reads nothing. AddressSanitizer's shadow
    memory adds some 20 MB to any door."""
    return (64 if sanitized() else 8) * 1024


# The caller asks for the colour help and goes back to the wall, again and again.
KEYS = b"c " * 3000


def peak_memory_kb(pid):
    """The process's peak resident size so far (VmHWM, which starts afresh at exec, unlike the
    rusage of a child forked from this interpreter), or None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def wait_with_memory(door, timeout, peak):
    """Waits for the door and reaps it; (exit status, peak resident memory in KB as last seen
    before it ended, at least peak), or None when it has not ended within the time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        peak = max(peak, peak_memory_kb(door.process.pid) or 0)
        pid, status = os.waitpid(door.process.pid, os.WNOHANG)
        if pid:
            door.process.returncode = os.waitstatus_to_exitcode(status)
            return door.process.returncode, peak
        time.sleep(0.005)
    return None


class PipeDoor:
    """A stdio door whose standard input and output are pipes, as some BBSes run doors, with
    standard error in a file of the sysop's. The caller types KEYS and never reads anything."""

    def __init__(self, folder, minutes, time_scale):
        folder.describe(3, 1, minutes=minutes)
        self.mode = "pipe"
        self.stderr_path = os.path.join(folder.path, "stderr.txt")
        env = dict(os.environ, QUILLTAG_TIME_SCALE=str(time_scale))
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([doorlab.BINARY], cwd=folder.path, env=env,
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=stderr, start_new_session=True)
        os.set_blocking(self.process.stdin.fileno(), False)
        self.typist = threading.Thread(target=self._type, daemon=True)
        self.typist.start()

    def _type(self):
        sent = 0
        while sent < len(KEYS) and self.process.poll() is None:
            try:
                sent += os.write(self.process.stdin.fileno(), KEYS[sent:sent + 4096])
            except BlockingIOError:
                time.sleep(0.01)
            except OSError:
                return

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.typist.join(5)
        self.process.stdin.close()
        self.process.stdout.close()


def unread_bytes(door):
    """What the door has sent that its caller has not read."""
    fd = door.process.stdout.fileno() if door.mode == "pipe" else door.caller_fd()
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def wait_held(door, timeout=doorlab.DEFAULT_WAIT):
    """Waits until the door has filled its caller's link: what it sent and the caller left
    unread stops growing."""
    deadline = time.monotonic() + timeout
    last = -1
    while time.monotonic() < deadline:
        now = unread_bytes(door)
        if now > 0 and now == last:
            return
        last = now
        time.sleep(0.1)
    raise AssertionError(f"the door never filled its caller's link ({last} bytes unread)")


class StalledCaller(FaultTest):
    def stall(self, mode, minutes, time_scale):
        """A door whose caller sends KEYS from the start and reads nothing. (Keys from the start:
        on the fast clock the idle limit is two seconds away, too close to wait for the wall
        first.) Returns the door and the moment the countdown started (real, approximately)."""
        started = time.monotonic()
        if mode == "pipe":
            door = PipeDoor(self.folder, minutes, time_scale)
            self.doors.append(door)
            return door, started
        door = self.start(mode=mode, console=False, minutes=minutes, time_scale=time_scale)
        door.caller.stop_reading()
        Feeder(door, KEYS)
        return door, started

    def diagnostic(self):
        return self.folder.read("QTDIAG.LOG").decode("cp437") \
            if self.folder.exists("QTDIAG.LOG") else ""

    def finish(self, door):
        if door.mode == 3:
            os.close(door.caller_master)
        if door.mode == "pipe":
            # Standard error is the sysop's here, not the caller's: the same line goes there.
            with open(door.stderr_path, "rb") as stderr:
                self.assertEqual(stderr.read().decode("cp437"), "quilltag: " + self.diagnostic())

    def test_stalled_callers_end_on_time(self):
        # (link, what ends the session, minutes, door seconds from the start to the end,
        #  the diagnostic's reason)
        cases = [
            ("socket", "time limit", MINUTES_FOR_TIME_LIMIT, DUE_SECONDS, "out of time"),
            ("stdio", "time limit", MINUTES_FOR_TIME_LIMIT, DUE_SECONDS, "out of time"),
            ("socket", "SIGTERM", 30, None, "termination signal"),
            ("stdio", "SIGTERM", 30, None, "termination signal"),
            ("socket", "stall limit", 30, STALL_SECONDS, "stalled caller"),
            ("stdio", "stall limit", 30, STALL_SECONDS, "stalled caller"),
            ("pipe", "time limit", MINUTES_FOR_TIME_LIMIT, DUE_SECONDS, "out of time"),
            ("pipe", "SIGTERM", 30, None, "termination signal"),
            ("pipe", "stall limit", 30, STALL_SECONDS, "stalled caller"),
            ("socket", "SIGHUP", 30, None, "carrier lost (SIGHUP)"),
            ("stdio", "SIGHUP", 30, None, "carrier lost (SIGHUP)"),
            ("pipe", "SIGHUP", 30, None, "carrier lost (SIGHUP)"),
        ]
        for link, ender, minutes, due_seconds, reason in cases:
            with self.subTest(link=link, ender=ender):
                if self.folder.exists("QTDIAG.LOG"):
                    os.remove(os.path.join(self.folder.path, "QTDIAG.LOG"))
                # The limits on the fast clock; a signal on the real clock, where no limit can
                # come first however long the machine takes.
                time_scale = 1 if due_seconds is None else doorlab.FAST_CLOCK
                door, started = self.stall({"socket": 2, "stdio": 3}.get(link, link), minutes,
                                           time_scale)
                # Seen while the door is held, in case it ends before the wait below looks.
                held_peak = peak_memory_kb(door.process.pid) or 0
                if ender in ("SIGTERM", "SIGHUP"):
                    wait_held(door)
                    self.assertIsNone(door.process.poll(), "the door waits for the caller")
                    held_peak = peak_memory_kb(door.process.pid) or 0
                    due = time.monotonic()
                    door.process.send_signal(getattr(signal, ender))
                elif ender == "stall limit":
                    # The caller's link takes its last byte about when the caller stops reading.
                    due = time.monotonic() + due_seconds / time_scale
                else:
                    due = started + due_seconds / time_scale
                ended = wait_with_memory(door, max(0.0, due - time.monotonic()) + END_WITHIN + 5,
                                         held_peak)
                self.assertIsNotNone(ended, f"{link} door ended by the {ender}")
                self.finish(door)
                status, peak_kb = ended
                late = time.monotonic() - due
                self.assertEqual(status, 0)
                self.assertGreater(peak_kb, 0, "the door's memory was seen")
                self.assertLess(peak_kb, memory_limit_kb())
                log = self.diagnostic()
                self.assertIn(reason, log)
                self.assertEqual(log.count("\n"), 1, log)
                summary(f"stalled {link} caller, ended by {ender}: exit {status}, "
                        f"{late:+.2f} s after due, peak memory {peak_kb / 1024:.1f} MB")
