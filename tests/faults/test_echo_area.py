"""A wall shared over echomail whose message area holds hostile files: the door draws the wall
with the good message taken in, never waits on a planted file, and names each bad one in the
diagnostic log."""

import os
import struct
import time

from faultlab import SAMPLE_WALL, FaultTest, parse_wall, summary


def stored_message(sender, text, board, serial, when):
    """A message of another board as a tosser stores it in a *.msg area."""
    date = time.strftime("%d %b %y  %H:%M:%S", time.localtime(when)).encode()
    header = (sender.encode().ljust(36, b"\0") + b"All".ljust(36, b"\0")
              + b"QuillTag wall".ljust(72, b"\0") + date.ljust(20, b"\0")
              + struct.pack("<13H", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0008, 0))
    body = (f"\x01MSGID: {board} {serial:08x}\r{text}\r\r--- QuillTag\r"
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
        diagnostics = self.folder.read("QTDIAG.LOG").decode("cp437")
        for n in (2, 3, 4, 5, 6):
            self.assertIn(f"{n}.msg", diagnostics)
        self.assertNotIn("7.msg", diagnostics)
        summary(f"hostile echo area: wall drawn {drawn:.2f} s after start, 5 planted files "
                "skipped and named, the good message taken")
