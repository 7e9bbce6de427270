"""Files that never end or block, walls shared through links, bad values from the BBS and
failures before the door information is read: the door and quilltag-admin run as a BBS and a
sysop run them, on real files, links, FIFOs and devices."""

import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import termios
import tempfile
import threading
import time

from faultlab import SAMPLE_WALL, DoorFolder, FaultTest, sanitized, parse_log, parse_wall, \
    summary, wait_blocked_on_lock, wait_flowing, wall_bytes
import doorlab  # noqa: E402  (on the path once faultlab is imported)

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def plant_zero(path):
    os.symlink("/dev/zero", path)


def plant_fifo(path):
    os.mkfifo(path)


PLANTS = [("a link to /dev/zero", plant_zero, stat.S_ISCHR), ("a FIFO", plant_fifo, stat.S_ISFIFO)]

# Each file the door reads, and what a session does when it is planted: the error trap's context,
# or None when the door falls back to the built-in theme and the session goes on.
DOOR_FILES = [
    ("LINKTO.BBS", "Unknown"),
    ("DOOR32.SYS", "Where's DOOR32.SYS Door file?"),
    ("QTW.DAT", None),
    ("SEAFLOOR.POS", None),
    ("SEAFLOOR.ANS", "Unknown."),
    ("Wall.0", "Unknown."),
]


def admin_binary():
    return os.path.join(os.path.dirname(doorlab.BINARY), "quilltag-admin")


class HostileTest(FaultTest):
    def start_timed(self, folder=None, **kwargs):
        """Starts the door under GNU time, which writes the door's peak resident size when it
        ends. (Python's own size would count: a child's peak includes the parent it was forked
        from, and time is far smaller than the door.)"""
        work = tempfile.mkdtemp(prefix="quilltag-peak-")
        os.chmod(work, 0o755)  # a door run as another user reaches its wrapper
        self.addCleanup(shutil.rmtree, work, True)
        peak_file = os.path.join(work, "peak")
        wrapper = os.path.join(work, "door")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec /usr/bin/time -f %M -o {peak_file} {doorlab.BINARY} "$@"\n')
        os.chmod(wrapper, 0o755)
        started = time.monotonic()
        door = doorlab.Door(wrapper, folder or self.folder, **kwargs)
        self.doors.append(door)
        door.started = started
        door.peak_file = peak_file
        return door

    def assert_failed_unseen(self, door, folder, context):
        """A failure before the description says where the caller is: the door's terminal may
        be a stdio caller's, so it gets the notice as two plain lines and no console;
        QTDIAG.LOG names the failed step."""
        self.assertEqual(door.console.received_to_end(),
                         f"Error Encountered:\r\nPossible: {context}\r\n".encode("cp437"),
                         "the two plain lines on the door's terminal")
        log = folder.read("QTDIAG.LOG").decode("cp437") if folder.exists("QTDIAG.LOG") else ""
        self.assertIn(f'error trap: failed step "{context}"', log)

    def ended(self, door, seconds, what):
        """Waits for a door started by start_timed to end with exit status 0 within the time.
        Returns the seconds from its start and its peak resident memory in MB."""
        try:
            status = door.process.wait(seconds)
        except subprocess.TimeoutExpired:
            door.kill()
            self.fail(f"the door did not end within {seconds} s: {what}")
        took = time.monotonic() - door.started
        self.assertEqual(status, 0, f"exit status: {what}")
        with open(door.peak_file) as f:
            peak_kb = int(f.read().split()[-1])
        return took, peak_kb / 1024


class EndlessAndBlockingFiles(HostileTest):
    def test_each_file_planted_as_an_endless_device_or_a_fifo(self):
        figures = {}
        for label, plant, is_kind in PLANTS:
            for name, context in DOOR_FILES:
                what = f"{name} as {label}"
                with self.subTest(what):
                    folder = DoorFolder(doorlab.SOURCE)
                    self.addCleanup(folder.remove)
                    folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                    path = os.path.join(folder.path, name)
                    describe = name not in ("LINKTO.BBS", "DOOR32.SYS")
                    if not describe:
                        folder.describe(2, 99)
                    if os.path.exists(path):
                        os.remove(path)
                    plant(path)
                    door = self.start_timed(mode=2, folder=folder, describe=describe)
                    if context is None:
                        # The built-in theme, and the session goes on.
                        door.caller.wait_text(SAMPLE_WALL[9][1])
                        door.send("q")
                    elif name != "LINKTO.BBS":
                        wait_flowing(door.console, "Error Encountered:")
                        wait_flowing(door.console, "Possible: " + context)
                    took, peak = self.ended(door, doorlab.DEFAULT_WAIT, what)
                    if name == "LINKTO.BBS":
                        self.assert_failed_unseen(door, folder, context)
                    self.assertTrue(is_kind(os.stat(path).st_mode), f"{what} is left as it was")
                    figures.setdefault(label, []).append((took, peak))
        for label, runs in figures.items():
            summary(f"door files as {label} ({len(runs)} files): every session ends or falls back "
                    f"to the built-in theme; slowest end {max(t for t, _ in runs):.2f} s, peak "
                    f"memory at most {max(p for _, p in runs):.1f} MB")

    def test_a_planted_log_fails_the_posting_step(self):
        for label, plant, _ in PLANTS:
            with self.subTest(label):
                self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                log = os.path.join(self.folder.path, "QUILLTAG.LOG")
                if os.path.lexists(log):
                    os.remove(log)
                plant(log)
                door = self.start_timed(mode=2)
                self.post_without_waiting(door, "A line for a planted log", "Logger")
                wait_flowing(door.console, "Possible: Unknown.")
                took, peak = self.ended(door, doorlab.DEFAULT_WAIT, f"QUILLTAG.LOG as {label}")
                self.assertTrue(os.path.islink(log) or stat.S_ISFIFO(os.lstat(log).st_mode))
                self.doors.remove(door)
                door.kill()
        summary(f"QUILLTAG.LOG as a link to /dev/zero or a FIFO: the posting's log step fails "
                f"through the error trap, exit 0 ({took:.2f} s, {peak:.1f} MB)")

    def post_without_waiting(self, door, text, signature):
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("a")
        door.wait_editing()
        door.send(text.encode() + b"\r")
        door.wait_signing()
        door.send(signature.encode() + b"\r")

    def test_files_past_their_caps(self):
        cases = [
            # file, content, the trap's context or None for the built-in theme
            ("LINKTO.BBS", None, "Unknown"),
            ("DOOR32.SYS", None, "Where's DOOR32.SYS Door file?"),
            ("SEAFLOOR.POS", b"6\r\n" * 10 + b"\r\n" * 32768, None),
            ("SEAFLOOR.ANS", b"x" * 78 + b"\r\n" + b"y" * (1 << 20), "Unknown."),
        ]
        figures = []
        for name, content, context in cases:
            with self.subTest(name):
                folder = DoorFolder(doorlab.SOURCE)
                self.addCleanup(folder.remove)
                folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                describe = content is not None
                if not describe:
                    folder.describe(2, 99)
                    content = folder.read(name) + b"\r\n" * 40000
                folder.write(name, content)
                door = self.start_timed(mode=2, folder=folder, describe=describe)
                if context is None:
                    door.caller.wait_text(SAMPLE_WALL[9][1])
                    door.send("q")
                elif name != "LINKTO.BBS":
                    wait_flowing(door.console, "Possible: " + context)
                took, peak = self.ended(door, doorlab.DEFAULT_WAIT, f"{name} past its cap")
                if name == "LINKTO.BBS":
                    self.assert_failed_unseen(door, folder, context)
                figures.append((took, peak))
        summary(f"door-file description, drop file, layout and backdrop past their caps "
                f"(64 KB, 1 MB): a failed step or the built-in theme, exit 0; slowest end "
                f"{max(t for t, _ in figures):.2f} s, peak memory at most "
                f"{max(p for _, p in figures):.1f} MB")

    def test_the_largest_backdrops_within_the_cap(self):
        """Backdrops of 1 MB built to cost the most: one line, colour codes that each become a
        sequence, cursor moves, zero bytes, one endless escape sequence."""
        cap = 1 << 20

        def repeat(unit):
            return (unit * (cap // len(unit) + 1))[:cap]
        cases = [("one line", b"x" * (cap - 2) + b"\r\n"), ("colour codes", repeat(b"`%`1")),
                 ("cursor moves", repeat(b"\x1b[12;40H")), ("zero bytes", bytes(cap)),
                 ("an endless sequence", b"\x1b[" + b"9" * (cap - 4) + b"m")]
        figures = []
        for label, backdrop in cases:
            with self.subTest(label):
                self.folder.write("SEAFLOOR.ANS", backdrop)
                door = self.start_timed(mode=2)
                door.caller.record_only()
                door.caller.wait_bytes(SAMPLE_WALL[9][1].encode())
                door.send("q")
                took, peak = self.ended(door, 2 * doorlab.DEFAULT_WAIT, label)
                if not sanitized():
                    self.assertLess(peak, 16, "a few megabytes at most")
                figures.append(f"{label} {took:.2f} s {peak:.1f} MB")
                self.doors.remove(door)
                door.kill()
        summary(f"1 MB backdrops drawn whole (session to the wall and out): {'; '.join(figures)}")

    def test_signals_end_the_drawing_of_a_large_backdrop(self):
        backdrop = (b"`3" + b"x" * 76 + b"\r\n") * ((1 << 20) // 80)
        self.folder.write("SEAFLOOR.ANS", backdrop)
        figures = []
        for signo in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(signo).name):
                door = self.start(mode=2, console=False)
                # The door draws a megabyte in a few milliseconds. A caller who takes nothing
                # holds it in the middle of the backdrop, where the signal must find it.
                door.caller.stop_reading()

                def unread():
                    size = fcntl.ioctl(door.caller_fd(), termios.FIONREAD, b"\0" * 4)
                    return struct.unpack("i", size)[0]

                deadline = time.monotonic() + doorlab.DEFAULT_WAIT
                while unread() <= 64 * 1024 and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertGreater(unread(), 64 * 1024, "the backdrop is being drawn")
                sent = time.monotonic()
                os.kill(door.process.pid, signo)
                # Held by the caller, the door would otherwise end only at the stall limit, two
                # minutes away: the reason in QTDIAG.LOG tells which ended it.
                self.assertEqual(door.wait_exit(), 0)
                took = time.monotonic() - sent
                self.assertLess(unread(), len(backdrop),
                                "the signal came while the backdrop was being drawn")
                reason = {signal.SIGTERM: b"termination signal", signal.SIGHUP: b"(SIGHUP)"}
                self.assertIn(reason[signo], self.folder.read("QTDIAG.LOG").splitlines()[-1])
                figures.append(f"{signal.Signals(signo).name} {took:.3f} s")
                self.doors.remove(door)
                door.kill()
        summary(f"signal while a 1 MB backdrop is drawn: exit 0 after {', '.join(figures)}")


class LockHeldElsewhere(HostileTest):
    def test_signals_end_a_wait_for_the_walls_lock(self):
        """A wall whose lock another process keeps (a hung node, a stopped admin run): SIGTERM
        and SIGHUP end the wait, at start-up and when posting, and the wall stays as it was."""
        wall = os.path.join(self.folder.path, "Wall.0")
        figures = []
        for moment in ("start-up", "posting"):
            for signo in (signal.SIGTERM, signal.SIGHUP):
                name = signal.Signals(signo).name
                with self.subTest(f"{name} while waiting at {moment}"), \
                        open(wall, "rb") as holder:
                    # The holder's lock and the door end with the subcase, whatever it found: a
                    # lock left held would stop the next subcase's own lock for good.
                    self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                    if moment == "start-up":
                        fcntl.flock(holder, fcntl.LOCK_EX)
                    door = self.start(mode=2, console=False)
                    try:
                        if moment == "posting":
                            door.caller.wait_text(SAMPLE_WALL[9][1])
                            fcntl.flock(holder, fcntl.LOCK_EX)
                            door.send("a")
                            door.wait_editing()
                            door.send(b"A line that waits for the lock\r")
                            door.wait_signing()
                            door.send(b"Waiter\r")
                        wait_blocked_on_lock(self, door.process.pid)
                        sent = time.monotonic()
                        os.kill(door.process.pid, signo)
                        # The lock stays held: a door the signal did not reach never ends.
                        self.assertEqual(door.wait_exit(), 0)
                        took = time.monotonic() - sent
                    finally:
                        door.kill()
                        holder.close()
                    self.assertEqual(parse_wall(self, self.folder.read("Wall.0")), SAMPLE_WALL)
                    self.assertFalse(self.folder.exists("QUILLTAG.LOG"))
                    figures.append(took)
        summary(f"SIGTERM and SIGHUP while the wall's lock is held elsewhere (start-up, posting): "
                f"exit 0 within {max(figures):.3f} s, wall unchanged")


class AdminOnPlantedFiles(HostileTest):
    def admin(self, folder, *args, timeout=10, stdout=subprocess.PIPE):
        started = time.monotonic()
        result = subprocess.run([admin_binary(), "--dir", folder.path, *args], stdout=stdout,
                                stderr=subprocess.PIPE, timeout=timeout)
        return result, time.monotonic() - started

    def test_commands_on_endless_and_blocking_files(self):
        cases = [("Wall.0", ["list"]), ("Wall.0", ["clear"]), ("Wall.0", ["remove", "2"]),
                 ("QUILLTAG.LOG", ["log"]), ("SEAFLOOR.ANS", ["preview", "SEAFLOOR"])]
        slowest = 0
        for label, plant, _ in PLANTS:
            for name, args in cases:
                with self.subTest(f"{' '.join(args)} with {name} as {label}"):
                    path = os.path.join(self.folder.path, name)
                    if os.path.lexists(path):
                        os.remove(path)
                    plant(path)
                    result, took = self.admin(self.folder, *args)
                    slowest = max(slowest, took)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{name}: not a regular file".encode(), result.stderr)
                    os.remove(path)
        summary(f"quilltag-admin list, clear, remove, log and preview on files planted as links "
                f"to /dev/zero or FIFOs: exit 1 naming the file, slowest {slowest:.2f} s")

    def test_preview_output_that_is_no_plain_file(self):
        args = ["preview", "SEAFLOOR", "--sample"]
        # Standard output, as "-" and through a link of the kind /dev/stdout is.
        result, _ = self.admin(self.folder, *args, "-o", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(PNG_SIGNATURE))
        link = os.path.join(self.folder.path, "stdout")
        os.symlink("/proc/self/fd/1", link)
        result, _ = self.admin(self.folder, *args, "-o", link)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(PNG_SIGNATURE))
        self.assertTrue(os.path.islink(link), "the link stays a link")
        # A FIFO that is read.
        fifo = os.path.join(self.folder.path, "picture.fifo")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
        reader.start()
        result, _ = self.admin(self.folder, *args, "-o", fifo)
        reader.join(10)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(got and got[0].startswith(PNG_SIGNATURE))
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        # A FIFO nobody reads, a folder, a link to nothing: refused, left alone.
        folder = os.path.join(self.folder.path, "pictures")
        os.mkdir(folder)
        dangling = os.path.join(self.folder.path, "dangling.png")
        os.symlink("nowhere.png", dangling)
        for path, why in [(fifo, b"nobody reads"), (folder, b"a folder"),
                          (dangling, b"a link to nothing")]:
            with self.subTest(path):
                result, took = self.admin(self.folder, *args, "-o", path)
                self.assertEqual(result.returncode, 1)
                self.assertIn(why + b"; not replaced", result.stderr)
                self.assertLess(took, 5)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertTrue(os.path.isdir(folder))
        self.assertTrue(os.path.islink(dangling))
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "nowhere.png")))
        summary("quilltag-admin preview -o: standard output (- and a link to it) and a read FIFO "
                "are written through, never replaced; an unread FIFO, a folder and a dangling "
                "link are refused with exit 1")


class SharedWallThroughALink(HostileTest):
    def test_two_door_folders_share_one_wall(self):
        first = self.folder
        second = DoorFolder(doorlab.SOURCE)
        self.addCleanup(second.remove)
        os.symlink(os.path.join(first.path, "Wall.0"), os.path.join(second.path, "Wall.0"))
        runs = []
        for folder, signature in [(second, "Second"), (first, "First"), (second, "Again")]:
            door = self.start_timed(mode=2, folder=folder, console=False)
            door.caller.wait_text(SAMPLE_WALL[9][1] if signature == "Second" else "Shared by")
            self.post(door, f"Shared by {signature}", signature)
            door.send("q")
            runs.append(self.ended(door, doorlab.DEFAULT_WAIT, f"posting from {signature}"))
        link = os.path.join(second.path, "Wall.0")
        self.assertTrue(os.path.islink(link), "the second folder's wall is still a link")
        entries = parse_wall(self, first.read("Wall.0"))
        self.assertEqual(entries[7:], [("Second", "Shared by Second"), ("First", "Shared by First"),
                                       ("Again", "Shared by Again")])
        self.assertFalse(os.path.exists(os.path.join(first.path, "Wall.0.tmp")))
        # The sysop's tool changes the wall through the link too.
        result = subprocess.run([admin_binary(), "--dir", second.path, "remove", "10"],
                                capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(parse_wall(self, first.read("Wall.0"))[9], ("First", "Shared by First"))
        summary(f"Wall.0 linked to another door folder's wall: 3 postings from both folders and "
                f"one admin remove all reach the shared file, the link stays; sessions of "
                f"{max(t for t, _ in runs):.2f} s at most, peak memory "
                f"{max(p for _, p in runs):.1f} MB")


class BadValuesFromTheBbs(HostileTest):
    NAMES = [
        ("escape sequences", "\x1b[2J\x1b[31mEvil"),
        ("bells", "Ring\x07\x07Ring"),
        ("a window title (OSC)", "\x1b]0;pwned\x07Osc"),
        ("delete and backspaces", "Del\x7f\x08\x08Name"),
    ]

    def test_hostile_names_reach_no_file_and_no_screen(self):
        figures = []
        for label, name in self.NAMES:
            with self.subTest(label):
                self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                log = os.path.join(self.folder.path, "QUILLTAG.LOG")
                if os.path.exists(log):
                    os.remove(log)
                door = self.start_timed(mode=2, args=["/R"], name=name)
                door.caller.wait_text(SAMPLE_WALL[9][1])
                text = f"Posted under {label}"[:54]
                door.send("a")
                door.wait_editing()
                door.send(text.encode() + b"\r")
                door.caller.wait_text(text)
                door.send("q")
                took, peak = self.ended(door, doorlab.DEFAULT_WAIT, label)
                clean = "".join(" " if ord(c) < 32 or ord(c) == 127 else c for c in name).strip()
                entries = parse_wall(self, self.folder.read("Wall.0"))  # printable bytes only
                self.assertEqual(entries[9], (clean[:13].rstrip(), text))
                postings = parse_log(self, self.folder.read("QUILLTAG.LOG"))  # printable only
                self.assertIn(clean.encode(), postings[0][0])
                for screen, what in [(door.caller, "caller"), (door.console, "console")]:
                    raw = screen.received()
                    self.assertNotIn(name.encode("cp437"), raw, what)
                    for sequence in (b"\x1b]", b"\x07", b"\x7f", b"\x1b[2J\x1b[31m"):
                        self.assertNotIn(sequence, raw, f"{sequence!r} reaches the {what}")
                figures.append((took, peak))
                self.doors.remove(door)
                door.kill()
        summary(f"hostile names from the drop file ({len(self.NAMES)} kinds, /R): the wall, "
                f"the log and both screens get blanks for the control bytes; sessions end in "
                f"{max(t for t, _ in figures):.2f} s at most, peak memory "
                f"{max(p for _, p in figures):.1f} MB")

    def test_negative_port_is_a_failed_step(self):
        figures = []
        # On the stdio link every port is a caller (the e2e tests serve one); elsewhere a port
        # below 0 names no link.
        for mode, port in ((2, -1),):
            with self.subTest(f"link mode {mode}"):
                folder = DoorFolder(doorlab.SOURCE)
                self.addCleanup(folder.remove)
                folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                folder.describe(mode, port)
                door = self.start_timed(mode=mode, folder=folder, describe=False)
                # A telnet door's terminal is the sysop's and shows the notice.
                wait_flowing(door.console, "Error Encountered:")
                wait_flowing(door.console, "Possible: ErrPars DOOR32.SYS.")
                took, peak = self.ended(door, doorlab.DEFAULT_WAIT, f"port {port}, link mode {mode}")
                self.assertEqual(door.caller.received_to_end(), b"", "the caller gets nothing")
                log = folder.read("QTDIAG.LOG").decode("cp437")
                self.assertIn('error trap: failed step "ErrPars DOOR32.SYS."', log)
                figures.append(f"mode {mode} port {port} {took:.2f} s")
        summary(f"a negative port in the drop file (-1 on the telnet link): a failed "
                f"step of reading the door information, no local session, exit 0 "
                f"({', '.join(figures)})")


class CatalogueThatCannotBeCreated(HostileTest):
    def test_read_only_folder_goes_through_the_error_trap(self):
        path = self.folder.path
        if subprocess.run(["chattr", "+i", path], capture_output=True).returncode == 0:
            self.addCleanup(subprocess.run, ["chattr", "-i", path])
            preexec = None
            how = "chattr +i"
        else:
            os.chmod(path, 0o555)
            self.addCleanup(os.chmod, path, 0o755)
            how = "mode 555"
            preexec = None
            if os.geteuid() == 0:
                how += ", door run as uid 65534"

                def preexec():
                    os.setgid(65534)
                    os.setuid(65534)
        saved = doorlab.TIME_SCALE
        doorlab.TIME_SCALE = 1  # the pause is measured in real seconds
        # The catalogue is made before the description says where the caller is, so the
        # terminal, which may be a stdio caller's, gets the notice as two plain lines and no
        # console; QTDIAG.LOG cannot be written in this folder, so the sysop reads the line on
        # standard error (a log the BBS keeps) and in the system log.
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        try:
            door = self.start_timed(mode=2, preexec_fn=preexec, describe=False, stderr=errors)
        finally:
            doorlab.TIME_SCALE = saved
        took, peak = self.ended(door, doorlab.DEFAULT_WAIT, "a catalogue that cannot be created")
        self.assertEqual(door.console.received_to_end(), b"Error Encountered:\r\nPossible: \r\n",
                         "the two plain lines on the door's terminal")
        errors.seek(0)
        said = errors.read().decode("cp437")
        self.assertRegex(said, r'^quilltag: .*: error trap: failed step "": .*QTW\.DAT')
        self.assertGreaterEqual(took, 2.0, "the two-second pause")
        self.assertFalse(os.path.exists(os.path.join(path, "QTW.DAT")))
        self.assertEqual([n for n in os.listdir(path) if n.endswith(".tmp")], [])
        summary(f"QTW.DAT cannot be created (read-only folder, {how}): the failed step on "
                f"standard error, two plain lines on the terminal, exit 0 after {took:.2f} s")

