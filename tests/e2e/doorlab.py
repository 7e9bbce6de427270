"""A small lab for running the built door the way a BBS does, and being its caller.

The caller's bytes go through a standard terminal emulator (pyte) so that the tests check what a
caller's screen shows; the sysop's console is a pty of 80 x 25 read the same way.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import pyte

COLUMNS, ROWS = 80, 25
# The door runs on the real clock unless a test says otherwise: the two-minute idle limit stays
# two minutes away however slowly a loaded machine lets the test send its next key.
TIME_SCALE = 1
# For the tests of the time limits themselves (the idle limit, the caller's time, a stalled
# caller): door time runs this many times faster, so that two minutes take two seconds. Such a
# test sends no key that the door must still be there to take.
FAST_CLOCK = 60

DEFAULT_WAIT = 20.0

# The built door and the source tree (for the themes); set by the test runner.
BINARY = SOURCE = None

SAMPLE_WALL = [(f"Signer{k}", f"Line number {k} of the wall") for k in range(1, 11)]


def wall_bytes(entries):
    """A wall file of the entries: signatures and texts as text (CP437) or bytes."""
    data = b""
    for sig, text in entries:
        if isinstance(sig, str):
            sig = sig.encode("cp437")
        if isinstance(text, str):
            text = text.encode("cp437")
        data += sig.ljust(13) + text.ljust(55) + bytes(12)
    return data


class Screen:
    """A terminal emulator fed from a file descriptor by a reader thread."""

    def __init__(self, fd, encoding, rows=ROWS, columns=COLUMNS):
        # The reader reads a descriptor of its own, open exactly as long as it reads: a socket or
        # pty closed elsewhere (a Door dropped and collected) cannot hand its number to the next
        # door's link while this reader still waits on it and would take that door's bytes.
        self.fd = os.dup(fd)
        self.encoding = encoding
        self.rows = rows
        self.columns = columns
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        self.closed = False
        self.emulating = True
        self.stopping = False
        self.lock = threading.Lock()
        self.decoder = None
        if encoding == "utf-8":
            import codecs

            self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            # A read blocked in the kernel would keep the descriptor's file open after close(),
            # so a pty master closed to hang up would not hang up: wait in short steps instead.
            if self.stopping:
                data = b""
            else:
                try:
                    ready, _, _ = select.select([self.fd], [], [], 0.05)
                    if not ready:
                        continue
                    data = os.read(self.fd, 65536)
                except BlockingIOError:
                    continue  # a feeder has made the descriptor non-blocking for a while
                except (OSError, ValueError):
                    data = b""
            if not data:
                with self.lock:
                    self.closed = True
                os.close(self.fd)
                return
            with self.lock:
                self.raw += data
                if self.emulating:
                    text = self.decoder.decode(data) if self.decoder else data.decode("cp437")
                    self.stream.feed(text)

    def record_only(self):
        """From now on only record the bytes: the emulator is far slower than the door, and a
        flood of output would otherwise hold the door up on a full link."""
        with self.lock:
            self.emulating = False

    def text(self, row):
        """A row (from 1) as text."""
        with self.lock:
            line = self.screen.buffer[row - 1]
            return "".join(line[x].data for x in range(self.columns))

    def all_text(self):
        return "\n".join(self.text(r) for r in range(1, self.rows + 1))

    def cell(self, row, col):
        with self.lock:
            return self.screen.buffer[row - 1][col - 1]

    def cursor(self):
        with self.lock:
            return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def received(self):
        with self.lock:
            return bytes(self.raw)

    def received_to_end(self, timeout=DEFAULT_WAIT):
        """Every byte up to the end of the stream, once the other side has closed it (the door
        has ended): waits for the reader thread to take the last of them and stop."""
        self.thread.join(timeout)
        if self.thread.is_alive():
            raise AssertionError("the connection was never closed")
        return self.received()

    def wait_for(self, predicate, what, timeout=DEFAULT_WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self):
                return
            time.sleep(0.02)
        raise AssertionError(f"waited for {what}; screen:\n{self.all_text()}")

    def wait_text(self, needle, timeout=DEFAULT_WAIT):
        self.wait_for(lambda s: needle in s.all_text(), repr(needle), timeout)

    def wait_bytes(self, needle, timeout=DEFAULT_WAIT):
        self.wait_for(lambda s: needle in s.received(), repr(needle), timeout)

    def stop_reading(self):
        """Ends the reader thread, and with it the reader's own descriptor (so that closing the
        link's descriptor then hangs up a pty)."""
        self.stopping = True
        self.thread.join()

    def wait_closed(self, timeout=DEFAULT_WAIT):
        self.wait_for(lambda s: s.closed, "the connection to close", timeout)

    def wait_after(self, since, marker, following, timeout=DEFAULT_WAIT):
        """Waits until the bytes received after the first since bytes hold marker and, after
        it, following (text in this screen's encoding)."""
        marker, following = marker.encode(self.encoding), following.encode(self.encoding)

        def arrived(s):
            data = s.received()[since:]
            at = data.rfind(marker)
            return at >= 0 and following in data[at + len(marker):]
        self.wait_for(arrived, f"{marker!r} and then {following!r}", timeout)


# The line editor drops the keys typed ahead of it, then draws its cursor, this half block and a
# backspace: keys sent once the cursor has arrived are the line's.
EDITOR_CURSOR = "\u2590\b"


def open_pty(rows=ROWS, cols=COLUMNS):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    return master, slave


class DoorFolder:
    """A fresh folder with the shipped themes, a door-file description and a drop file."""

    def __init__(self, source, prefix="quilltag-e2e-"):
        self.path = tempfile.mkdtemp(prefix=prefix)
        themes = os.path.join(source, "themes")
        for name in os.listdir(themes):
            if name.upper().endswith((".ANS", ".POS")):
                shutil.copy(os.path.join(themes, name), self.path)

    @classmethod
    def existing(cls, path):
        """A door folder made elsewhere (by quilltag-admin init), used as it is."""
        folder = cls.__new__(cls)
        folder.path = path
        return folder

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def describe(self, mode, port, name="John Smith", minutes=30, emulation=1, node=None,
                 link=None):
        """A DOOR32.SYS-style drop file and the LINKTO description pointing into it; line 11
        is the link (the mode unless told otherwise)."""
        drop_name = "DOOR32.SYS" if node is None else f"DOOR32.{node}"
        drop = [str(mode), str(port), "38400", "QuillTag Test BBS", "7", name, "Johnny", "10",
                str(minutes), str(emulation), str(node or 1)]
        self.write(drop_name, "\r\n".join(drop) + "\r\n")
        linkto = [drop_name, "06 01 30", "02 01 05", "09 01 05", "10 01 01 1234", "03 01 06",
                  "N81", "0", "0", "0", str(link or mode)]
        self.write("LINKTO.BBS" if node is None else f"LINKTO.{node}", "\r\n".join(linkto) + "\r\n")

    def wall_entries(self):
        data = self.read("Wall.0")
        entries = []
        for k in range(10):
            record = data[80 * k:80 * k + 80]
            entries.append((record[:13].rstrip(b" ").decode("cp437"),
                            record[13:68].rstrip(b" ").decode("cp437")))
        return entries

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Door:
    """The door running for one caller."""

    def __init__(self, binary, folder, mode, args=(), console=True, name="John Smith", minutes=30,
                 emulation=1, describe=True, node=None, preexec_fn=None, caller_encoding="cp437",
                 console_size=(ROWS, COLUMNS), link=None, env=None, time_scale=None,
                 stderr=None):
        self.folder = folder
        self.mode = mode
        self.sent_at = 0
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color",
                   QUILLTAG_TIME_SCALE=str(time_scale or TIME_SCALE), **(env or {}))
        self.caller = None
        self.console = None
        pass_fds = ()
        chosen_stderr = stderr
        stdin = stdout = stderr = None
        self.caller_socket = None
        if mode == 2:
            ours, theirs = socket.socketpair()
            self.caller_socket = ours
            port = theirs.fileno()
            pass_fds = (port,)
            if describe:
                folder.describe(2, port, name, minutes, emulation, node, link)
        elif mode == 3:
            if describe:
                folder.describe(3, 1, name, minutes, emulation, node)
        else:
            if describe:
                folder.describe(1, 0, name, minutes, emulation, node)

        self.console_master = None
        if mode == 3:
            # The BBS hands a stdio door a pty in its cooked mode as standard input, output and
            # error (ENiGMA 1/2, Magicka and WWIV do): the door must make it raw, and nothing
            # meant for the sysop may reach it.
            master, slave = open_pty()
            stdin = stdout = stderr = slave
            self.caller_master = master
        elif console:
            master, slave = open_pty(*console_size)
            stdin = stdout = stderr = slave
            self.console_master = master
        else:
            stdin = subprocess.DEVNULL
            stdout = stderr = subprocess.DEVNULL
        if chosen_stderr is not None:
            stderr = chosen_stderr
        if node is not None:
            args = [*args, f"/N{node}"]
        self.process = subprocess.Popen([binary, *args], cwd=folder.path, env=env, stdin=stdin,
                                        stdout=stdout, stderr=stderr, pass_fds=pass_fds,
                                        start_new_session=True, preexec_fn=preexec_fn)
        if mode == 2:
            theirs.close()
            self.caller = Screen(ours.fileno(), caller_encoding)
        elif mode == 3:
            os.close(slave)
            self.caller = Screen(self.caller_master, caller_encoding)
        if self.console_master is not None:
            os.close(slave)
            self.console = Screen(self.console_master, "utf-8", *console_size)

    def wait_prompt(self, prompt, timeout=DEFAULT_WAIT):
        """Waits for a prompt of the line editor, sent in answer to the last keys, and for the
        editor's cursor after it."""
        self.caller.wait_after(self.sent_at, prompt, EDITOR_CURSOR, timeout)

    def wait_editing(self, timeout=DEFAULT_WAIT):
        """Waits until the line editor takes the text of a posting."""
        self.wait_prompt("You say:", timeout)

    def wait_signing(self, timeout=DEFAULT_WAIT):
        """Waits until the line editor takes the signature."""
        self.wait_prompt("Signature", timeout)

    def caller_fd(self):
        """The test's descriptor of the caller's side of the link (the reader has its own)."""
        return self.caller_socket.fileno() if self.mode == 2 else self.caller_master

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        # What the door sends from now on answers these keys.
        self.sent_at = len(self.caller.received())
        if self.mode == 2:
            self.caller_socket.sendall(data)
        else:
            os.write(self.caller_master, data)

    def sysop_key(self, data):
        os.write(self.console_master, data)

    def hang_up(self):
        if self.mode == 2:
            self.caller_socket.shutdown(socket.SHUT_RDWR)
            self.caller.stop_reading()
            self.caller_socket.close()
        else:
            self.caller.stop_reading()
            os.close(self.caller_master)

    def wait_exit(self, timeout=DEFAULT_WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the door did not end")

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.caller_socket is not None:
            self.caller.stop_reading()
            self.caller_socket.close()


class LabTest(unittest.TestCase):
    """A fresh door folder with the sample wall, and every door started ended afterwards."""

    def setUp(self):
        self.folder = DoorFolder(SOURCE)
        self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
        self.doors = []

    def tearDown(self):
        for door in self.doors:
            door.kill()
        self.folder.remove()

    def start(self, mode=2, folder=None, **kwargs):
        door = Door(BINARY, folder or self.folder, mode, **kwargs)
        self.doors.append(door)
        return door
