"""A wall shared over echomail whose message area holds hostile files, or fails: the door draws
the wall with the good messages taken in, never waits on a planted file, says in the diagnostic
log what it skipped (summed up, a line per board and kind), never drops a caller for the mail side,
and never loses or doubles a line."""

import os
import random
import struct
import subprocess
import time

import doorlab
from faultlab import SAMPLE_WALL, FaultTest, parse_wall, summary


def stored_message(sender, text, board, serial, when):
    """A message of another board as a tosser stores it in a *.msg area, dated in local time with
    its offset from UTC (without one it would count from its arrival, not its date)."""
    local = time.localtime(when)
    date = time.strftime("%d %b %y  %H:%M:%S", local).encode()
    offset = local.tm_gmtoff // 60
    tzutc = f"{'-' if offset < 0 else ''}{abs(offset) // 60:02d}{abs(offset) % 60:02d}"
    header = (sender.encode().ljust(36, b"\0") + b"All".ljust(36, b"\0")
              + b"QuillTag wall".ljust(72, b"\0") + date.ljust(20, b"\0")
              + struct.pack("<13H", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0008, 0))
    body = (f"\x01MSGID: {board} {serial:08x}\r\x01TZUTC: {tzutc}\r{text}\r\r--- QuillTag\r"
            f" * Origin: Far board ({board})\r").encode()
    return header + body + b"\0"


class HostileEchoArea(FaultTest):
    def test_planted_files_are_skipped_and_the_good_message_taken(self):
        area = os.path.join(self.folder.path, "area")
        os.mkdir(area)
        self.folder.write("QTECHO.CFG", f"AREA {area}\nADDRESS 2:1/1\nWALL 0\n")
        path = lambda n: os.path.join(area, f"{n}.msg")  # noqa: E731
        os.mkfifo(path(2))  # nobody ever writes it: opening it to read would wait for good
        os.symlink("/dev/zero", path(3))
        with open(path(4), "wb") as f:  # 64 MB of nothing, without using the disk
            f.truncate(64 << 20)
        os.mkdir(path(5))
        with open(path(6), "wb") as f:
            f.write(os.urandom(300))
        old = time.time() - 3600
        os.utime(path(6), (old, old))  # cut short long ago, not a message being written
        good = ("Far Away", "A line from another board")
        with open(path(7), "wb") as f:
            f.write(stored_message(*good, "2:5/7", 1, time.time() - 600))

        started = time.monotonic()
        door = self.start(mode=2, console=False)
        door.caller.wait_text(good[1], timeout=15)
        drawn = time.monotonic() - started
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

        wall = parse_wall(self, self.folder.read("Wall.0"))
        self.assertEqual(wall, SAMPLE_WALL[1:] + [good])
        # None of the planted files names a board: one line says the first and counts the rest.
        diagnostics = self.folder.read("QTDIAG.LOG").decode("cp437").splitlines()
        self.assertEqual(len(diagnostics), 1, diagnostics)
        self.assertIn("2.msg skipped", diagnostics[0])
        self.assertIn("(and 4 more like it naming no board in this take-in)", diagnostics[0])
        self.assertNotIn("7.msg", diagnostics[0])
        summary(f"hostile echo area: wall drawn {drawn:.2f} s after start, 5 planted files "
                "skipped and said in one line, the good message taken")


def admin_binary():
    return os.path.join(os.path.dirname(doorlab.BINARY), "quilltag-admin")


def cut_short(message):
    """The message as a tosser that has not finished writing it leaves it: no end of text."""
    return message[:-20]


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class MailSideFaults(FaultTest):
    """The mail side failing in every way the issue names: the caller's session goes on, no line
    stands twice, every posting leaves once, and QTDIAG.LOG says what is wrong once."""

    # -- the door folder of a case ------------------------------------------------------------

    # The daily cap of lines from one board is lifted: these cases send one board's lines by the
    # dozen to test the mail side, not the sysop's moderation.
    def fresh(self, config="AREA {area}\nADDRESS 2:1/1\nWALL 0\nDAILYCAP 9999\n", make_area=True):
        self.folder = doorlab.DoorFolder(doorlab.SOURCE)
        self.addCleanup(self.folder.remove)
        self.folder.write("Wall.0", doorlab.wall_bytes(SAMPLE_WALL))
        self.area = os.path.join(self.folder.path, "area")
        if make_area:
            os.mkdir(self.area)
        self.folder.write("QTECHO.CFG", config.replace("{area}", self.area))

    def arrive(self, number, sender, text, serial, when=None, board="2:5/7", data=None):
        data = data or stored_message(sender, text, board, serial, when or time.time() - 600)
        with open(os.path.join(self.area, f"{number}.msg"), "wb") as f:
            f.write(data)
        return data

    def admin(self, *args):
        return subprocess.run([admin_binary(), "--dir", self.folder.path, *args],
                              capture_output=True, timeout=30)

    def messages_with(self, text):
        """How many messages in the area carry the text."""
        count = 0
        if not os.path.isdir(self.area):
            return 0
        for name in os.listdir(self.area):
            if name.endswith(".msg"):
                with open(os.path.join(self.area, name), "rb") as f:
                    count += f.read().count(text.encode())
        return count

    def echo_lines(self):
        if not self.folder.exists("QTDIAG.LOG"):
            return []
        text = self.folder.read("QTDIAG.LOG").decode("cp437")
        return [line for line in text.splitlines() if "echomail" in line]

    def wall_texts(self):
        return [text for _, text in parse_wall(self, self.folder.read("Wall.0"))]

    def session(self, text, preexec_fn=None, args=(), during=None):
        """A caller who sees the wall, posts text and leaves: the session must go on to its end."""
        door = self.start(mode=2, console=False, preexec_fn=preexec_fn, args=list(args))
        door.caller.wait_text(SAMPLE_WALL[-1][1] if during is None else during[0])
        if during is not None:
            during[1]()
        self.post(door, text, "Keeper")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.doors.remove(door)
        self.assertIn(text, self.wall_texts())

    def kept_then_exported(self, text, mend):
        """The posting stood, one diagnostic line said why it was kept, and once the area is
        mended the next take-in writes it, once."""
        self.assertEqual(self.messages_with(text), 0)
        lines = self.echo_lines()
        self.assertEqual(len(lines), 1, lines)
        mend()
        result = self.admin("echo-take")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.admin("echo-take")
        self.assertEqual(self.messages_with(text), 1)
        return lines[0].split("echomail: ", 1)[1][:70]

    # -- the cases ----------------------------------------------------------------------------

    def case_missing_area(self):
        self.fresh(make_area=False)
        self.session("Posted with no area")
        said = self.kept_then_exported("Posted with no area", lambda: os.mkdir(self.area))
        return f"session went on, posting kept and written once the area was made ({said})"

    def case_renamed_area(self):
        self.fresh()
        self.session("Posted after the rename",
                     during=(SAMPLE_WALL[-1][1], lambda: os.rename(self.area, self.area + ".old")))
        said = self.kept_then_exported("Posted after the rename",
                                       lambda: os.rename(self.area + ".old", self.area))
        return f"session went on, posting written after the rename back ({said})"

    def case_unwritable_area(self):
        self.fresh()
        # Root passes permission checks: the door runs as nobody on an area it may only read. The
        # folder is nobody's, as init --user makes it (root's tool then works there as nobody).
        if os.geteuid() == 0:
            for name in os.listdir(self.folder.path):
                os.chown(os.path.join(self.folder.path, name), 65534, 65534)
            os.chown(self.folder.path, 65534, 65534)
        else:
            os.chmod(self.folder.path, 0o777)
            for name in os.listdir(self.folder.path):
                os.chmod(os.path.join(self.folder.path, name), 0o777 if name == "area" else 0o666)
        os.chmod(self.area, 0o555)
        preexec = None
        if os.geteuid() == 0:
            def preexec():
                os.setgid(65534)
                os.setuid(65534)
        self.session("Posted into a read-only area", preexec_fn=preexec)
        said = self.kept_then_exported("Posted into a read-only area",
                                       lambda: os.chmod(self.area, 0o777))
        return f"session went on, posting written once the area was writable ({said})"

    def case_bom_config(self):
        self.fresh(config="\ufeffAREA {area}\r\nADDRESS 2:1/1\r\nWALL 0\r\n".encode("utf-8")
                   .decode("cp437"))
        self.arrive(2, "Far Away", "Through the byte-order mark", 1)
        door = self.start(mode=2, console=False)
        door.caller.wait_text("Through the byte-order mark")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.echo_lines(), [])
        return "configuration read, the network line shown, nothing in QTDIAG.LOG"

    def case_oversized_dat(self):
        self.fresh()
        self.folder.write("QTECHO.DAT", b"x" * (2 << 20))
        self.arrive(2, "Far Away", "Taken despite the record", 1)
        self.session("Posted past a broken record")
        self.assertIn("Taken despite the record", self.wall_texts())
        self.assertEqual(self.messages_with("Posted past a broken record"), 1)
        lines = self.echo_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("QTECHO.DAT", lines[0])
        return "started afresh with one diagnostic line, network line taken, posting written"

    def case_record_is_a_folder(self):
        self.fresh()
        os.mkdir(os.path.join(self.folder.path, "QTECHO.DAT"))
        self.arrive(2, "Far Away", "Waits for the record", 1)
        self.session("Posted past a folder")
        self.assertNotIn("Waits for the record", self.wall_texts())
        lines = self.echo_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("QTECHO.DAT is a folder; no line is taken from the network", lines[0])
        os.rmdir(os.path.join(self.folder.path, "QTECHO.DAT"))
        self.assertEqual(self.admin("echo-take").returncode, 0)
        self.assertIn("Waits for the record", self.wall_texts())
        return "session went on, the posting stood, one line; mended, the network line taken"

    def case_kill_during_import(self, kills=50):
        self.fresh()
        rng = random.Random(19)
        for k in range(kills):
            text = f"Imported line {k}"
            self.arrive(2 + k, "Far Away", text, 0x100 + k, when=time.time() - 3000 + k)
            process = subprocess.Popen([admin_binary(), "--dir", self.folder.path, "echo-take"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, 0.012))
            process.kill()
            process.wait()
            self.assertEqual(self.admin("echo-take").returncode, 0)
            texts = self.wall_texts()
            self.assertEqual(texts.count(text), 1, f"kill {k}: {texts}")
            self.assertEqual(len(set(texts)), len(texts), f"kill {k}: a line twice: {texts}")
        return f"{kills} random kills of echo-take: every line once on the wall"

    def case_kill_during_posting(self, kills=20):
        self.fresh()
        rng = random.Random(23)
        killed_before = 0
        for k in range(kills):
            text = f"Posted line {k}"
            door = self.start(mode=2, console=False)
            # The wall drawn and the command prompt's cursor: what the wall holds depends on
            # where the kills before came (a posting killed before its record is on neither).
            door.caller.wait_bytes(b"_\x08")
            door.send("a")
            door.wait_editing()
            door.send(text.encode() + b"\r")
            door.wait_signing()
            door.send(b"Killer\r")
            time.sleep(rng.uniform(0, 0.02))
            door.kill()
            self.assertEqual(self.admin("echo-take").returncode, 0)
            on_wall = self.wall_texts().count(text)
            self.assertLessEqual(on_wall, 1)
            self.assertEqual(self.messages_with(text), on_wall, f"kill {k}")
            killed_before += on_wall == 0
        return (f"{kills} random kills while posting: each posting on the wall and in the area "
                f"once, or ({killed_before} killed before the record) in neither")

    def case_lost_dat(self):
        self.fresh()
        # This board posted fast: its serials ran ahead of the clock by an hour.
        ahead = int(time.time()) + 3600
        self.arrive(2, "Keeper", "An own posting", ahead, board="2:1/1")
        self.session("Posted after the loss")
        with open(os.path.join(self.area, "3.msg"), "rb") as f:
            serial = int(f.read().split(b"MSGID: 2:1/1 ")[1][:8], 16)
        self.assertGreater(serial, ahead)
        return "QTECHO.DAT absent: the next serial is above the board's own in the area"

    def case_truncated_message(self):
        self.fresh()
        whole = stored_message("Slow Tosser", "Written slowly", "2:5/7", 1, time.time() - 600)
        self.arrive(2, None, None, None, data=cut_short(whole))
        self.arrive(3, "Far Away", "Not held back", 2)
        door = self.start(mode=2, console=False, args=["/L"])
        door.caller.wait_text("Not held back")
        # Waiting for the tosser costs nothing: no rewrite, no loop (measured for a second, well
        # inside the two idle minutes that end the session).
        time.sleep(0.2)
        wall_time = os.stat(os.path.join(self.folder.path, "Wall.0")).st_mtime_ns
        used = cpu_seconds(door.process.pid)
        time.sleep(1)
        used = cpu_seconds(door.process.pid) - used
        self.assertEqual(os.stat(os.path.join(self.folder.path, "Wall.0")).st_mtime_ns, wall_time)
        self.assertLess(used, 0.1)
        self.arrive(2, None, None, None, data=whole)  # the tosser has finished
        door.caller.wait_text("Written slowly")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.echo_lines(), [])
        return (f"later message shown at once, {used:.2f} s CPU in 1 s of waiting, no rewrite, "
                "the message taken when whole")

    def case_future_message(self):
        self.fresh()
        path = os.path.join(self.area, "2.msg")
        whole = stored_message("Clock Ahead", "Never finished", "2:5/7", 1, time.time() - 600)
        self.arrive(2, None, None, None, data=cut_short(whole))
        later = time.time() + 86400
        os.utime(path, (later, later))
        self.arrive(3, "Far Away", "Not held back by the future", 2)
        door = self.start(mode=2, console=False)
        door.caller.wait_text("Not held back by the future")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.echo_lines(), [])
        # The grace time is a minute of the system's clock, which the test cannot hurry.
        time.sleep(61)
        self.session("Posted after the grace")
        self.session("Posted once more")
        lines = self.echo_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("2.msg skipped", lines[0])
        return "later message shown at once, the cut-short one skipped after the grace, one line"

    def case_squatted_serials(self, squats=40):
        self.fresh()
        start = time.time() - 3000
        for k in range(squats):
            self.arrive(2 + k, "Squatter", f"Squatting {k}", 0x500 + k, when=start + k)
        self.admin("echo-take")
        for k in range(10):
            self.arrive(2 + squats + k, "Real Rita", f"Real line {k}", 0x500 + k,
                        when=start + 100 + k)
        door = self.start(mode=2, console=False)
        door.caller.wait_text("Real line 9")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.wall_texts(), [f"Real line {k}" for k in range(10)])
        # Taken in one take-in: one line for the board says the first and counts the others.
        lines = self.echo_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("came before with another line; taken as its own (and 9 more like it from "
                      "2:5/7 in this take-in)", lines[0])
        return f"{squats} squatted serials: the board's 10 real lines all shown, said in one line"

    def test_the_mail_side_never_loses_a_line_or_a_caller(self):
        table = [
            ("missing area", self.case_missing_area),
            ("unwritable area", self.case_unwritable_area),
            ("renamed area", self.case_renamed_area),
            ("QTECHO.CFG with a byte-order mark", self.case_bom_config),
            ("oversized QTECHO.DAT", self.case_oversized_dat),
            ("QTECHO.DAT that is a folder", self.case_record_is_a_folder),
            ("kill during import", self.case_kill_during_import),
            ("kill during posting", self.case_kill_during_posting),
            ("lost QTECHO.DAT", self.case_lost_dat),
            ("truncated message", self.case_truncated_message),
            ("future-dated message", self.case_future_message),
            ("squatted serials", self.case_squatted_serials),
        ]
        for name, case in table:
            with self.subTest(name):
                started = time.monotonic()
                said = case()
                summary(f"echo area, {name}: {said} ({time.monotonic() - started:.1f} s)")
