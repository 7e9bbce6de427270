"""A caller who sends garbage: random bytes, telnet command floods, a huge paste, escape sequences.
The session goes on or ends cleanly, and only printable bytes reach the wall file and the log."""

import os
import random

import doorlab
from faultlab import SAMPLE_WALL, FaultTest, Feeder, exit_within, log_line, parse_log, \
    parse_wall, summary, wall_bytes

IAC, SB, SE, NOP, AYT, WILL, WONT, DO, DONT = 255, 250, 240, 241, 246, 251, 252, 253, 254

ESCAPES = [
    b"\x1b[A", b"\x1b[B", b"\x1b[1;5C", b"\x1b[3~", b"\x1b[15~", b"\x1b[200~", b"\x1b[201~",
    b"\x1bOP", b"\x1bOA", b"\x1b]0;title\x07", b"\x1b]8;;http://x\x1b\\", b"\x1bP1$r\x1b\\",
    b"\x1bc", b"\x1b7", b"\x1b8", b"\x1b(B", b"\x1b#8", b"\x1b\x1b[A", b"\x1b[?1049h",
    b"\x1b[38;2;255;0;0m", b"\x1b[" + b"9" * 300 + b"m", b"\x1b[<0;10;5M", b"\x1b[0n",
    b"\x1b",  # a lone Esc takes the key after it: here the Enter that ends the line
    b"\x07", b"\x09", b"\x0c", b"\x0e", b"\x0f", b"\x1a", b"\x00", b"\x0a",
]


class Garbage(FaultTest):
    def files_are_clean(self):
        """The wall file whole and printable, the log whole and printable; its postings."""
        entries = parse_wall(self, self.folder.read("Wall.0"))
        log = self.folder.read("QUILLTAG.LOG") if self.folder.exists("QUILLTAG.LOG") else b""
        return entries, parse_log(self, log)

    def random_megabyte(self, mode, seed):
        """Random bytes into the line editor, session after session, until a megabyte is sent.
        Returns the sessions, those the door ended itself, and the postings made."""
        data = random.Random(seed).randbytes(1 << 20)
        sent = sessions = ended = postings = 0
        while sent < len(data):
            self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
            door = self.start(mode=mode, console=False)
            door.caller.wait_text(SAMPLE_WALL[9][1])
            door.send("a")
            door.wait_editing()
            door.caller.record_only()
            feeder = Feeder(door, data[sent:])
            self.assertTrue(feeder.join(60), "the feeding ends")
            sent += feeder.sent
            sessions += 1
            if door.process.poll() is not None:
                ended += 1
            else:
                door.hang_up()
            exit_within(self, door, doorlab.DEFAULT_WAIT, "random bytes")
            postings += len(self.files_are_clean()[1])
            self.doors.remove(door)
            door.kill()
            if self.folder.exists("QUILLTAG.LOG"):
                os.remove(os.path.join(self.folder.path, "QUILLTAG.LOG"))
        return sessions, ended, postings

    def test_a_megabyte_of_random_bytes(self):
        figures = []
        for mode, seed in ((2, 1), (3, 2)):
            sessions, ended, postings = self.random_megabyte(mode, seed)
            figures.append(f"{'socket' if mode == 2 else 'stdio pty'}: {sessions} session(s), "
                           f"{ended} ended by the door itself, {postings} posting(s)")
        summary("1 MB (1,048,576 bytes) of random bytes into the line editor, in each mode: " +
                "; ".join(figures) + "; all exit 0, wall and log whole and printable")

    def test_telnet_command_floods(self):
        rng = random.Random(3)
        flood = bytearray()  # well-formed commands: a 255 inside a subnegotiation is doubled
        while len(flood) < 256 * 1024:
            kind = rng.randrange(4)
            if kind == 0:
                flood += bytes([IAC, rng.choice([NOP, AYT, 242, 243, 244, 245, 247, 248, 249])])
            elif kind == 1:
                flood += bytes([IAC, rng.choice([WILL, WONT, DO, DONT]), rng.randrange(256)])
            elif kind == 2:
                body = bytes(rng.randrange(255) for _ in range(rng.randrange(40)))
                flood += bytes([IAC, SB, rng.randrange(255)]) + body + bytes([IAC, SE])
            else:
                flood += bytes([IAC, SB, 31, IAC, IAC, 80, IAC, SE])  # a 255 inside the data
        door = self.start(mode=2)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        # The whole flood at the command prompt, then a posting that goes on as usual.
        door.send(bytes(flood))
        door.send("a")
        door.wait_editing()
        # Commands in the middle of the typed line, and an unterminated subnegotiation whose
        # 64 KB of data (text and Enters among it) end at the next command.
        swallowed = bytes([IAC, SB, 24]) + (b"lost text\r" * 6554)[:65536] + bytes([IAC, NOP])
        door.send(b"Fl" + bytes([IAC, NOP]) + b"ood" + bytes([IAC, DO, 1]) + b" survi"
                  + swallowed + b"ved" + bytes([IAC, IAC]) + b"\r")
        door.wait_signing()
        door.send(b"Tel" + bytes([IAC, WILL, 3]) + b"net\r")
        text = "Flood survived\xa0"  # IAC IAC is the byte 255
        door.caller.wait_text("Flood survived")
        entries, postings = self.files_are_clean()
        self.assertEqual(entries[9], ("Telnet", text))
        self.assertEqual([body for _, body in postings], [log_line("Telnet", text)])
        door.send("q")
        exit_within(self, door, doorlab.DEFAULT_WAIT, "the end of the flooded session")
        # A subnegotiation that is never closed swallows the rest: the idle limit ends it (on
        # the fast clock, in two seconds), and nothing in it is taken as a key.
        door = self.start(mode=2, console=False, time_scale=doorlab.FAST_CLOCK)
        door.caller.wait_bytes(b"_\x08")
        try:
            door.send(bytes([IAC, SB, 24]) + b"a" * 4096)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a slow machine: the idle limit came first, as it would have after the bytes
        exit_within(self, door, doorlab.DEFAULT_WAIT, "an unterminated subnegotiation")
        self.assertIn(b"idle", self.folder.read("QTDIAG.LOG"))
        self.assertNotIn(b"You say:", door.caller.received_to_end())
        summary(f"telnet floods: {len(flood)} bytes of commands at the prompt, 64 KB "
                f"unterminated subnegotiation mid-line: posting exact; a never-closed one ends "
                f"the session at the idle limit, exit 0")

    def test_a_64_kilobyte_paste_into_the_line_editor(self):
        rng = random.Random(4)
        alphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?'"
        paste = "".join(rng.choice(alphabet) for _ in range(64 * 1024)).encode()
        for mode in (2, 3):
            self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
            door = self.start(mode=mode, console=False)
            door.caller.wait_text(SAMPLE_WALL[9][1])
            door.send("a")
            door.wait_editing()
            feeder = Feeder(door, paste + b"\r")
            self.assertTrue(feeder.join(30))
            door.wait_signing()
            door.send("Paster\r")
            expected = paste[:54].rstrip(b" ").decode()
            door.caller.wait_text(expected)
            entries, _ = self.files_are_clean()
            self.assertEqual(entries[9], ("Paster", expected))
            # The session goes on: the colour help and back, then out.
            door.send("c")
            door.caller.wait_text("PresS AnY KeY")
            door.send(" q")
            exit_within(self, door, doorlab.DEFAULT_WAIT, "the end of the session")
        summary(f"64 KB paste ({len(paste)} bytes) into the line editor, socket and stdio pty: "
                f"the first 54 characters posted, the session goes on, exit 0")

    def test_escape_sequences_of_every_kind(self):
        door = self.start(mode=2)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        group = 8
        for first in range(0, len(ESCAPES), group):
            # Eight kinds a line, each after a word: the words arrive, nothing else.
            words = [f"w{k}" for k in range(first, first + group)]
            line = b"".join(w.encode() + seq for w, seq in zip(words, ESCAPES[first:first + group]))
            door.send("a")
            door.wait_editing()
            door.send(line + b"\r")
            door.wait_signing()
            door.send(b"S\x1b[Dig\x1bOB\x07" + ESCAPES[first] + b"\r")
            door.caller.wait_text(words[0])
            entries, postings = self.files_are_clean()
            sig, text = entries[9]
            self.assertEqual(sig, "Sig")
            self.assertEqual(text, "".join(words))
            self.assertEqual(len(postings), first // group + 1)
        # An escape sequence at the command prompt is a key like any other: it ends the session.
        door.send(b"\x1b[A")
        exit_within(self, door, doorlab.DEFAULT_WAIT, "an escape sequence at the prompt")
        summary(f"escape sequences: {len(ESCAPES)} kinds (CSI, SS3, OSC, DCS, lone Esc, C0, "
                f"300-digit parameters) in lines and signatures: exactly the typed words posted, "
                f"wall and log printable; at the prompt the session ends, exit 0")
