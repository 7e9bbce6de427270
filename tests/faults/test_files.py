"""The wall file and the log when the disk is full, a file-size limit is reached, the wall file
cannot be written, or the door is killed in the middle of a posting (the wall's history with it)."""

import errno
import fcntl
import os
import random
import resource
import shutil
import signal
import subprocess
import time

from faultlab import SAMPLE_WALL, DoorFolder, FaultTest, exit_within, flowing_text, log_line, \
    parse_log, parse_wall, summary, wait_blocked_on_lock, wait_flowing, wall_bytes
import doorlab  # noqa: E402  (on the path once faultlab is imported)

PAGE = 4096
AFTER = SAMPLE_WALL[1:] + [("Filer", "A line that meets a fault")]


def earlier_log(length):
    """A log of whole postings, exactly length bytes long (the last caller's name fills it)."""
    def posting(name):
        return (f"01-02-2026 - 03:04:05 - Conversation 0 - {name}\r\n".encode()
                + log_line("Before", "An earlier posting of forty characters..") + b"\r\n \r\n")
    data = b""
    while length - len(data) > len(posting("x" * 200)):
        data += posting("Earlier Caller")
    data += posting("x" * (length - len(data) - len(posting(""))))
    assert len(data) == length
    return data


def fill_disk(path, leave_pages):
    """Fills the file system at path until exactly leave_pages pages are free."""
    spacer = os.path.join(path, "spacer")
    with open(spacer, "wb") as f:
        f.write(bytes(PAGE * leave_pages))
    with open(os.path.join(path, "filler"), "wb", buffering=0) as f:
        block = bytes(PAGE)
        while True:
            try:
                f.write(block)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                break
    os.remove(spacer)
    stats = os.statvfs(path)
    return stats.f_bavail * stats.f_frsize


class FileFaults(FaultTest):
    def posting_meets_a_fault(self, door, expect_wall, expect_log, what):
        """Posts AFTER's line and checks the door's way out: the notice on the sysop's screen,
        exit 0, the wall file whole and as expected, the log whole and as expected."""
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("a")
        door.wait_editing()
        door.send(AFTER[9][1].encode() + b"\r")
        door.wait_signing()
        door.send(AFTER[9][0].encode() + b"\r")
        wait_flowing(door.console, "Error Encountered:")
        wait_flowing(door.console, "Possible: Unknown.")
        screen = flowing_text(door.console)
        self.assertLess(screen.index("Error Encountered:"), screen.index("Possible: Unknown."))
        exit_within(self, door, doorlab.DEFAULT_WAIT, what)
        folder = door.folder
        self.assertEqual(parse_wall(self, folder.read("Wall.0")), expect_wall, what)
        self.assertFalse(folder.exists("Wall.0.tmp"), "no temporary wall file is left")
        log = folder.read("QUILLTAG.LOG") if folder.exists("QUILLTAG.LOG") else b""
        self.assertEqual(log, expect_log, f"{what}: the log holds whole postings only")
        parse_log(self, log)

    def tmpfs_folder(self, size):
        folder = DoorFolder(doorlab.SOURCE)
        files = {name: folder.read(name) for name in os.listdir(folder.path)}
        shutil.rmtree(folder.path)
        os.mkdir(folder.path)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs",
                                  folder.path], capture_output=True)
        if mounted.returncode != 0:
            folder.remove()
            self.skipTest(f"no tmpfs can be mounted here: {mounted.stderr.decode().strip()}")
        self.addCleanup(folder.remove)
        self.addCleanup(subprocess.run, ["umount", "-l", folder.path])
        for name, data in files.items():
            folder.write(name, data)
        folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
        return folder

    def test_disk_full_while_saving_the_wall(self):
        folder = self.tmpfs_folder("256k")
        door = self.start(mode=2, folder=folder)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        free = fill_disk(folder.path, 0)
        self.assertEqual(free, 0)
        self.posting_meets_a_fault(door, SAMPLE_WALL, b"", "a full disk while saving the wall")
        summary("disk full (256 KB tmpfs, 0 bytes free) while saving the wall: notice shown, "
                "exit 0, wall unchanged (800 bytes), nothing logged")

    def test_disk_full_while_writing_the_log(self):
        folder = self.tmpfs_folder("256k")
        earlier = earlier_log(PAGE - 40)  # the next posting's first 40 bytes fit, the rest not
        folder.write("QUILLTAG.LOG", earlier)
        door = self.start(mode=2, folder=folder)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        # A second name for the wall file keeps its old content's page in use when the new
        # content is renamed over it, so the three pages left free go to the wall's history
        # (written ahead of the wall), the log note (the posting's log lines, noted before the
        # wall is replaced) and the new wall file.
        os.link(os.path.join(folder.path, "Wall.0"), os.path.join(folder.path, "Wall.keep"))
        free = fill_disk(folder.path, 3)
        self.assertEqual(free, 3 * PAGE)
        self.posting_meets_a_fault(door, AFTER, earlier, "a full disk while writing the log")
        summary(f"disk full (256 KB tmpfs, 3 pages free) while writing the log: notice shown, "
                f"exit 0, wall posted, log kept at {len(earlier)} bytes of whole postings")

    def limited(self, limit):
        def preexec():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return preexec

    def test_file_size_limit_while_saving_the_wall(self):
        door = self.start(mode=2, preexec_fn=self.limited(400))
        self.posting_meets_a_fault(door, SAMPLE_WALL, b"", "a size limit while saving the wall")
        summary("file-size limit (RLIMIT_FSIZE 400 bytes) while saving the wall: notice shown, "
                "exit 0, wall unchanged (800 bytes), nothing logged")

    def test_file_size_limit_while_writing_the_log(self):
        earlier = earlier_log(1000)
        self.folder.write("QUILLTAG.LOG", earlier)
        door = self.start(mode=2, preexec_fn=self.limited(len(earlier) + 40))
        self.posting_meets_a_fault(door, AFTER, earlier, "a size limit while writing the log")
        summary(f"file-size limit (RLIMIT_FSIZE log + 40 bytes) while writing the log: notice "
                f"shown, exit 0, wall posted, log kept at {len(earlier)} bytes of whole postings")

    def test_read_only_wall_file(self):
        wall = os.path.join(self.folder.path, "Wall.0")
        before = self.folder.read("Wall.0")
        # Root passes permission checks: the immutable attribute stops root too. Where the file
        # system has no such attribute, the door runs as nobody (when the test runs as root) on a
        # wall file of mode 444.
        if subprocess.run(["chattr", "+i", wall], capture_output=True).returncode == 0:
            self.addCleanup(subprocess.run, ["chattr", "-i", wall])
            how, preexec = "immutable (chattr +i)", None
        elif os.geteuid() != 0:
            os.chmod(wall, 0o444)
            how, preexec = "mode 444", None
        else:
            os.chmod(wall, 0o444)
            os.chmod(self.folder.path, 0o755)
            how = "mode 444, door run as uid 65534"

            def preexec():
                os.setgid(65534)
                os.setuid(65534)
        door = self.start(mode=2, preexec_fn=preexec)
        self.posting_meets_a_fault(door, SAMPLE_WALL, b"", "a read-only wall file")
        self.assertEqual(self.folder.read("Wall.0"), before)
        summary(f"read-only wall file ({how}): notice shown, exit 0, wall unchanged byte for byte")


class KilledWhilePosting(FaultTest):
    TRIALS = 30

    def history(self):
        """The wall's history as the sysop's tool reads it: signature and text of each line."""
        admin = os.path.join(os.path.dirname(doorlab.BINARY), "quilltag-admin")
        result = subprocess.run([admin, "--dir", self.folder.path, "history"], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [tuple(line.split("\t")[2:4]) for line in result.stdout.decode().splitlines()]

    def test_sigkill_during_a_posting(self):
        if not os.path.exists(os.path.join(os.path.dirname(doorlab.BINARY), "quilltag-admin")):
            self.skipTest("no quilltag-admin beside the door to read the history with")
        rng = random.Random(5)
        wall = os.path.join(self.folder.path, "Wall.0")
        outcomes = {"before": 0, "after": 0, "temporary file left": 0}
        moments = {}
        for trial in range(self.TRIALS):
            self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
            for name in ("QUILLTAG.LOG", "Wall.0.tmp", "QTLOG.0", "QTLOG.0.tmp", "QTHIST.0",
                         "QTHIST.0.tmp"):
                if self.folder.exists(name):
                    os.remove(os.path.join(self.folder.path, name))
            text, signature = f"Killed posting {trial:02d}", f"K{trial:02d}"
            door = self.start(mode=2, console=False)
            door.caller.wait_text(SAMPLE_WALL[9][1])
            door.send("a")
            door.wait_editing()
            door.send(text.encode() + b"\r")
            door.wait_signing()
            moment = ["waiting for the lock", "writing the history", "writing the wall",
                      "right after Enter"][trial % 4]
            moments[moment] = moments.get(moment, 0) + 1
            holder = None
            if moment == "waiting for the lock":
                holder = open(wall, "rb")
                fcntl.flock(holder, fcntl.LOCK_EX)
            door.send(signature.encode() + b"\r")
            if moment == "waiting for the lock":
                wait_blocked_on_lock(self, door.process.pid)
            elif moment in ("writing the history", "writing the wall"):
                # The temporary file exists from its creation until the rename.
                deadline = time.monotonic() + 5
                tmp = (wall if moment == "writing the wall" else
                       os.path.join(self.folder.path, "QTHIST.0")) + ".tmp"
                while not os.path.exists(tmp) and time.monotonic() < deadline:
                    pass
            else:
                spin = time.perf_counter() + rng.uniform(0, 0.003)
                while time.perf_counter() < spin:
                    pass
            os.kill(door.process.pid, signal.SIGKILL)
            door.process.wait(5)
            if holder:
                holder.close()
            entries = parse_wall(self, self.folder.read("Wall.0"))
            after = SAMPLE_WALL[1:] + [(signature, text)]
            self.assertIn(entries, (SAMPLE_WALL, after), f"trial {trial} ({moment})")
            if moment == "waiting for the lock":
                self.assertEqual(entries, SAMPLE_WALL)
            outcomes["after" if entries == after else "before"] += 1
            if self.folder.exists("Wall.0.tmp"):
                outcomes["temporary file left"] += 1
            # The history holds the posting exactly when the wall does: lost or doubled never.
            self.assertEqual(self.history(), [] if entries == SAMPLE_WALL else [(signature, text)],
                             f"trial {trial} ({moment})")
            self.doors.remove(door)
            door.kill()
            # The next door finishes what the kill cut short: a posting that stands on the wall
            # is in the log, one that does not is not.
            door = self.start(mode=2, console=False)
            door.caller.wait_text(entries[9][1])
            door.send("q")
            exit_within(self, door, doorlab.DEFAULT_WAIT, f"the session after trial {trial}")
            self.doors.remove(door)
            log = self.folder.read("QUILLTAG.LOG") if self.folder.exists("QUILLTAG.LOG") else b""
            self.assertEqual([body for _, body in parse_log(self, log)],
                             [log_line(signature, text)] if entries == after else [],
                             f"trial {trial} ({moment})")
            self.assertEqual(self.history(), [] if entries == SAMPLE_WALL else [(signature, text)],
                             f"trial {trial} ({moment}), after the next session")
        # A temporary file left by a killed door does not stop the next posting.
        self.folder.write("Wall.0.tmp", b"left over")
        door = self.start(mode=2, console=False)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        self.post(door, "After the kills", "Survivor")
        self.assertEqual(parse_wall(self, self.folder.read("Wall.0"))[9],
                         ("Survivor", "After the kills"))
        self.assertEqual(self.history()[-1], ("Survivor", "After the kills"))
        door.send("q")
        exit_within(self, door, doorlab.DEFAULT_WAIT, "the last session")
        summary(f"SIGKILL during a posting: {self.TRIALS} trials "
                f"({', '.join(f'{n} {m}' for m, n in moments.items())}): wall whole every time "
                f"({outcomes['before']} old, {outcomes['after']} new, the history alike, "
                f"{outcomes['temporary file left']} kills left a temporary file; one is replaced by the "
                f"next posting)")
