"""Two boards on this machine share one wall over echomail, with the real binkd and crashmail.

Board A is 2:1/1 and board B is 2:1/2, each with its own door folder, binkd on a free local port
and crashmail configuration, linked as each other's uplink for the echo QUILLTAG. The door itself
only writes and reads the area's *.msg files; the mailer and the tosser carry them. The two doors
run in different time zones (A in New York, B in Berlin), so the walls agree only if every posting
is placed in UTC. B also takes in oneliners written the way other boards' software writes them,
put into a packet from A and tossed by B's crashmail.

Usage: run_echomail.py --binary build/quilltag --source .
"""

import argparse
import calendar
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorlab  # noqa: E402

# Posting times order the shared wall, so every door here runs on the real clock.
doorlab.TIME_SCALE = 1

TOOL_TIMEOUT = 30
PASSWORD = "QPW"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    """A door folder with its echo area, crashmail and binkd set up."""

    def __init__(self, name, address, peer_address, port, peer_port, tz, dupemode="IGNORE"):
        self.name = name
        self.address = address
        self.tz = tz
        self.folder = doorlab.DoorFolder(doorlab.SOURCE, prefix=f"quilltag-echo-{name}-")
        self.root = os.path.join(self.folder.path, "ftn")
        for sub in ("inbound", "inbound-insecure", "outbound", "tmp", "pktdir", "binkd-tmp",
                    "log", "msg/NETMAIL", "msg/BAD", "msg/QUILLTAG"):
            os.makedirs(os.path.join(self.root, sub))
        self.area = os.path.join(self.root, "msg", "QUILLTAG")
        self.folder.write("QTECHO.CFG", "\n".join([
            "# the wall shared over the QUILLTAG echo",
            f"AREA {self.area}",
            f"ADDRESS {address}",
            f"ORIGIN Board {name}",
            "WALL 0",
        ]) + "\n")
        r = self.root
        self.prefs = os.path.join(r, "crashmail.prefs")
        with open(self.prefs, "w") as f:
            f.write(f"""SYSOP "Sysop {name}"
LOGFILE "{r}/log/crashmail.log"
LOGLEVEL 6
DUPEFILE "{r}/dupes.dat" 200
DUPEMODE {dupemode}
LOOPMODE LOG
MAXPKTSIZE 50
MAXBUNDLESIZE 100
DEFAULTZONE 2
INBOUND "{r}/inbound"
OUTBOUND "{r}/outbound"
TEMPDIR "{r}/tmp"
CREATEPKTDIR "{r}/tmp"
PACKETDIR "{r}/pktdir"
STATSFILE "{r}/crashmail.stats"
CHECKSEENBY
IMPORTSEENBY
ADDTID
AKA {address}
DOMAIN "fidonet"
NODE {peer_address} "" "{PASSWORD}"
NETMAIL "NETMAIL" {address} MSG "{r}/msg/NETMAIL"
AREA "BAD" {address} MSG "{r}/msg/BAD"
AREA "QUILLTAG" {address} MSG "{self.area}"
EXPORT {peer_address}
DESCRIPTION "QuillTag shared wall"
""")
        self.binkd_config = os.path.join(r, "binkd.cfg")
        with open(self.binkd_config, "w") as f:
            f.write(f"""domain fidonet {r}/outbound 2
address {address}@fidonet
sysname "Board {name}"
location "Test"
sysop "Sysop {name}"
nodeinfo 115200,TCP,BINKP
iport {port}
oport {peer_port}
log {r}/log/binkd.log
loglevel 4
conlog 0
try 3
hold 10s
inbound {r}/inbound
inbound-nonsecure {r}/inbound-insecure
temp-inbound {r}/binkd-tmp
pid-file {r}/binkd.pid
node {peer_address}@fidonet 127.0.0.1:{peer_port} {PASSWORD}
""")
        self.server = None

    def run(self, *command):
        result = subprocess.run(command, cwd=self.root, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError(f"{command} failed ({result.returncode}): "
                                 f"{result.stdout.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def scan(self):
        self.run("crashmail", "SETTINGS", self.prefs, "SCAN")

    def toss(self):
        self.run("crashmail", "SETTINGS", self.prefs, "TOSS")

    def serve(self):
        self.server = subprocess.Popen(["/usr/sbin/binkd", "-s", self.binkd_config],
                                       cwd=self.root, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)

    def wait_listening(self, port):
        deadline = time.monotonic() + TOOL_TIMEOUT
        while time.monotonic() < deadline:
            if self.server.poll() is not None:
                raise AssertionError(f"binkd of board {self.name} ended at start-up")
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    return
            time.sleep(0.05)
        raise AssertionError(f"binkd of board {self.name} does not listen")

    def poll(self, peer_address):
        self.run("/usr/sbin/binkd", "-p", "-P", peer_address, self.binkd_config)

    def messages(self):
        return sorted(int(n[:-4]) for n in os.listdir(self.area) if n.endswith(".msg"))

    def read_message(self, number):
        with open(os.path.join(self.area, f"{number}.msg"), "rb") as f:
            data = f.read()
        field = lambda start, width: data[start:start + width].split(b"\0")[0]  # noqa: E731
        return {"from": field(0, 36), "to": field(36, 36), "subject": field(72, 72),
                "date": field(144, 20), "body": data[190:].split(b"\0")[0]}

    def stop(self):
        if self.server is not None and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def remove(self):
        self.stop()
        self.folder.remove()


class SharedWall(unittest.TestCase):
    def setUp(self):
        port_a, port_b = free_port(), free_port()
        self.a = Board("A", "2:1/1", "2:1/2", port_a, port_b, "America/New_York")
        self.b = Board("B", "2:1/2", "2:1/1", port_b, port_a, "Europe/Berlin")
        self.doors = []
        self.b.serve()
        self.b.wait_listening(port_b)

    def tearDown(self):
        for door in self.doors:
            door.kill()
        self.a.remove()
        self.b.remove()

    def door(self, board):
        # The door's clock follows TZ, which it takes from the environment it is started with.
        saved = os.environ.get("TZ")
        os.environ["TZ"] = board.tz
        try:
            door = doorlab.Door(doorlab.BINARY, board.folder, 2, console=False)
        finally:
            if saved is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = saved
        self.doors.append(door)
        return door

    def post(self, board, text, signature):
        """A caller on the board's door posts one line and leaves."""
        door = self.door(board)
        door.send("a")
        door.wait_editing()
        door.send(text.encode("cp437") + b"\r")
        door.wait_signing()
        door.send(signature.encode("cp437") + b"\r")
        door.caller.wait_text(re.sub("`.", "", text))
        door.send("q")
        door.wait_exit()

    def visit(self, board):
        """A caller looks at the board's wall and leaves: the door takes new messages in."""
        door = self.door(board)
        door.caller.wait_text("_")
        door.send("q")
        door.wait_exit()
        return board.folder.wall_entries()

    def carry(self):
        """Both tossers scan, A's mailer polls B, both tossers toss."""
        self.a.scan()
        self.b.scan()
        self.a.poll("2:1/2")
        self.a.toss()
        self.b.toss()

    def next_second(self):
        # Posting times have whole seconds: two postings in one second are ordered by board.
        start = int(time.time())
        while int(time.time()) == start:
            time.sleep(0.02)

    def test_postings_cross_both_ways_and_both_walls_end_the_same(self):
        self.post(self.a, "Hello from board A", "Alice")
        self.carry()
        self.assertEqual(self.visit(self.b)[-1], ("Alice", "Hello from board A"))
        self.next_second()
        self.post(self.b, "`4Red reply `7from B", "Bob")
        self.carry()
        self.assertEqual(self.visit(self.a)[-2:], [("Alice", "Hello from board A"),
                                                  ("Bob", "`4Red reply `7from B")])
        posted = [("Alice", "Hello from board A"), ("Bob", "`4Red reply `7from B")]
        # Ten more, alternating boards, some carried only at the end: the ten newest remain.
        for k in range(10):
            board, sig = (self.a, "Alice") if k % 2 == 0 else (self.b, "Bob")
            self.next_second()
            self.post(board, f"Line {k} posted on board {board.name}", sig)
            posted.append((sig, f"Line {k} posted on board {board.name}"))
            if k % 3 == 2:
                self.carry()
        self.carry()
        wall_a, wall_b = self.visit(self.a), self.visit(self.b)
        self.assertEqual(wall_a, posted[-10:])
        self.assertEqual(wall_b, posted[-10:])
        # The log of each board holds the other's postings, marked with where they came from.
        log_b = self.b.folder.read("QUILLTAG.LOG").decode("cp437")
        self.assertIn("Conversation 0 - network 2:1/1, Author: Alice, Source: Board A\r\n"
                      "Alice  - Hello from board A \r\n", log_b)
        # What travelled is a oneliner of the network, with the writer's zone.
        message = self.b.read_message(self.b.messages()[0])
        self.assertEqual(message["to"], b"IBBS1LINE")
        self.assertEqual(message["subject"], b"InterBBS Oneliner")
        self.assertIn(b"\x01TZUTC: -0500\r", message["body"])
        self.assertIn(b"\x01CHRS: CP437 2\r", message["body"])
        self.assertIn(b"Author: Alice\rSource: Board A\rOneliner: Hello from board A\r",
                      message["body"])
        from_b = [m for m in map(self.a.read_message, self.a.messages())
                  if b"Source: Board B\r" in m["body"]]
        self.assertEqual(len(from_b), 6)
        for m in from_b:
            self.assertIn(b"\x01TZUTC: 0100\r", m["body"])

    def test_oneliners_as_other_boards_write_them_stand_in_utc_order(self):
        self.post(self.b, "A line posted on B", "Bea")
        posted = calendar.timegm(time.gmtime())
        # An arrival in the same second as the posting would be ordered by MSGID instead.
        self.next_second()
        # Written the way three kinds of board software on the network write them (from the
        # convention, not from their code): each as its board's clock and zone date it.
        kinds = [
            # MSGID numbered by sub-board, TZUTC 0000, CR LF after each field, ASCII.
            ("Remote Rita", "IBBS1LINE", "InterBBS Oneliner", message_date(posted - 120),
             "\x01MSGID: 1.fsxnet_fsx_dat@21:1/100 2f83d693\r\x01TZUTC: 0000\r"
             "\x01PID: Board 3.22a\r\x01BBSID: RITAS\r\x01CHRS: ASCII 1\r"
             "\x01" "FORMAT: flowed\r"
             "Author: Remote Rita\r\nSource: Rita's Place\r\nOneliner: |14Hello |03from Rita\r\n"
             "\r\n--- Tosser 3.22\r * Origin: Rita's Place (21:1/100)\r"
             "SEEN-BY: 1/1\r\x01PATH: 1/1\r"),
            # Ten hours east of UTC, two Oneliner parts, CR lines, pipe codes.
            ("Zed", "IBBS1LINE", "InterBBS Oneliner", message_date(posted - 60 + 10 * 3600),
             "\x01MSGID: 21:1/101 5f3c1a2b\r\x01TZUTC: 1000\r\x01CHRS: CP437 2\r"
             "\x01PID: Mail 1.12\r"
             "Author: Zed\rSource: Zed's Den\r"
             "Oneliner: |11A first part that is long enough to\r"
             "Oneliner: go past the wall's width, |13so it wraps\r"
             "--- Mail 1.12\r * Origin: Zed's Den (21:1/101)\rSEEN-BY: 1/1\r\x01PATH: 1/1\r"),
            # No TZUTC, To and Subject in capitals, a background code: counts from its arrival.
            ("Will", "IBBS1LINE", "INTERBBS ONELINER", message_date(posted - 3 * 3600),
             "\x01MSGID: 21:2/115 0a1b2c3d\r\x01PID: Door 5.7\r"
             "Author: Will\rSource: Will's BBS\rOneliner: |17|15Plain |12and red\r"
             "--- \r * Origin: Will's BBS (21:2/115)\rSEEN-BY: 1/1\r\x01PATH: 1/1\r"),
            # The echo's other traffic: passed over without a word.
            ("ibbslastcall", "ibbslastcall", "ibbslastcall-data", message_date(posted - 30),
             "\x01MSGID: 21:1/102 00000001\r>>> BEGIN\rsomebody\r>>> END\r"
             "--- \r * Origin: Elsewhere (21:1/102)\rSEEN-BY: 1/1\r\x01PATH: 1/1\r"),
        ]
        inbound = os.path.join(self.b.root, "inbound")
        with open(os.path.join(inbound, "0000abcd.pkt"), "wb") as f:
            f.write(packet([packed_message(*kind) for kind in kinds]))
        self.b.toss()
        self.assertEqual(len(self.b.messages()), 5, os.listdir(self.b.area))
        wall = self.visit(self.b)
        self.assertEqual(wall[-5:], [
            ("Remote Rita", "`$Hello `3from Rita"),
            ("Zed", "`!A first part that is long enough to go past the"),
            ("Zed", "`!wall's width, `#so it wraps"),
            ("Bea", "A line posted on B"),
            ("Will", "`%Plain `@and red"),
        ])
        self.assertFalse(self.b.folder.exists("QTDIAG.LOG"))
        log_b = self.b.folder.read("QUILLTAG.LOG").decode("cp437")
        self.assertIn("network 21:1/100, Author: Remote Rita, Source: Rita's Place\r\n", log_b)
        self.assertNotIn("ibbslastcall", log_b)

    def test_a_packet_tossed_twice_and_a_loop_back_leave_each_posting_once(self):
        self.post(self.a, "Only once please", "Alice")
        self.a.scan()
        self.a.poll("2:1/2")
        inbound = os.path.join(self.b.root, "inbound")
        packets = [n for n in os.listdir(inbound) if n.endswith(".pkt")]
        self.assertEqual(len(packets), 1, os.listdir(inbound))
        kept = os.path.join(self.b.root, "packet.copy")
        shutil.copy(os.path.join(inbound, packets[0]), kept)
        self.b.toss()
        # The same packet again: this tosser keeps no dupes, so the area holds the message twice.
        shutil.copy(kept, os.path.join(inbound, packets[0]))
        self.b.toss()
        self.assertEqual(len(self.b.messages()), 2)
        # B sends A's message back to A, as a badly linked board would.
        looped = os.path.join(self.b.area, f"{self.b.messages()[-1] + 1}.msg")
        with open(os.path.join(self.b.area, f"{self.b.messages()[-1]}.msg"), "rb") as f:
            data = bytearray(f.read())
        struct.pack_into("<H", data, 186, 0x0100)  # local, not sent: B's scan exports it
        with open(looped, "wb") as f:
            f.write(data)
        self.carry()
        self.assertGreater(len(self.a.messages()), 1, "the message came back to A")
        wall_b = self.visit(self.b)
        wall_a = self.visit(self.a)
        self.assertEqual([e for e in wall_b if e[1] == "Only once please"],
                         [("Alice", "Only once please")])
        self.assertEqual([e for e in wall_a if e[1] == "Only once please"],
                         [("Alice", "Only once please")])
        self.assertEqual(wall_a, wall_b)


MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def message_date(seconds):
    """The stored-message date of a moment, as a board whose clock reads seconds writes it."""
    t = time.gmtime(seconds)
    return f"{t.tm_mday:02d} {MONTHS[t.tm_mon - 1]} {t.tm_year % 100:02d}  " \
           f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def packed_message(sender, to, subject, date, body):
    """One echomail message as a packet carries it (the body starts with its AREA line)."""
    def text(value, limit):
        return value.encode("cp437")[:limit] + b"\0"
    return (struct.pack("<7H", 2, 1, 2, 1, 1, 0, 0) + date.encode("ascii") + b"\0" +
            text(to, 35) + text(sender, 35) + text(subject, 71) +
            ("AREA:QUILLTAG\r" + body).encode("cp437") + b"\0")


def packet(messages):
    """A type 2+ packet from 2:1/1 to 2:1/2 with the link's password."""
    t = time.gmtime()
    header = struct.pack("<12H", 1, 2, t.tm_year, t.tm_mon - 1, t.tm_mday, t.tm_hour, t.tm_min,
                         t.tm_sec, 0, 2, 1, 1)
    header += bytes([0xfe, 0]) + PASSWORD.encode("ascii").ljust(8, b"\0")
    header += struct.pack("<2H", 2, 2)  # zones
    header += struct.pack("<H", 0) + struct.pack(">H", 1) + bytes([0, 0]) + struct.pack("<H", 1)
    header += struct.pack("<4H", 2, 2, 0, 0) + b"\0" * 4
    assert len(header) == 58
    return header + b"".join(messages) + b"\0\0"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    doorlab.BINARY = os.path.abspath(args.binary)
    doorlab.SOURCE = os.path.abspath(args.source)
    for tool in ("crashmail", "/usr/sbin/binkd"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: run scripts/setup.sh", file=sys.stderr)
            return 1
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
