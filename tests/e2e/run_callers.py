#!/usr/bin/env python3
"""What callers from other walls bring along: pipe codes, the colour preview (/C) and the
plain-text wall (/T), each with the built door and the sysop's tool, as callers connect (a telnet
socket, a pty, a pipe).

    run_callers.py --binary build/quilltag --admin build/quilltag-admin --source .
"""

import argparse
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorlab  # noqa: E402
from doorlab import SAMPLE_WALL, LabTest  # noqa: E402

ADMIN = None
DEFAULT_WAIT = 20.0
HEADER_BYTES = 190  # a stored message's header, before its body


def wait_until(predicate, what, timeout=DEFAULT_WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"waited for {what}")


def read_text(path):
    """The file's text, or None while it is not there."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def only_printable_text(data):
    """The bytes that are neither printable text nor part of a CR LF line end."""
    bad = []
    for i, b in enumerate(data):
        if b == 13 and data[i + 1:i + 2] == b"\n":
            continue
        if b == 10 and i > 0 and data[i - 1] == 13:
            continue
        if b < 32 or b == 127:
            bad.append((i, b))
    return bad


class PipeCodes(LabTest):
    """A caller types |12red|07 grey: the wall, the web page's JSON, the message exported to
    the network and the hook's JSON hold what the same colours typed as backquote codes give."""

    def post_and_collect(self, text, signature):
        folder = doorlab.DoorFolder(doorlab.SOURCE)
        self.addCleanup(folder.remove)
        folder.write("Wall.0", doorlab.wall_bytes(SAMPLE_WALL))
        area = os.path.join(folder.path, "area")
        os.mkdir(area)
        folder.write("QTECHO.CFG", f"AREA {area}\nADDRESS 2:1/1\nWALL 0\n")
        hook_out = os.path.join(folder.path, "hook.json")
        folder.write("hook.sh", "#!/bin/sh\ncat > \"$1.part\" && mv \"$1.part\" \"$1\"\n")
        os.chmod(os.path.join(folder.path, "hook.sh"), 0o755)
        folder.write("QTHOOK.CFG", f"COMMAND {folder.path}/hook.sh {hook_out}\r\nTIMEOUT 10\r\n")
        door = self.start(mode=2, folder=folder)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("a")
        door.wait_editing()
        door.send(text.encode("cp437") + b"\r")
        door.wait_signing()
        door.send(signature.encode("cp437") + b"\r")
        door.caller.wait_text("grey")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

        wall = folder.wall_entries()[9]
        web = os.path.join(folder.path, "web")
        os.mkdir(web)
        done = subprocess.run([ADMIN, "--dir", folder.path, "web", web], capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(web, "wall.json"), encoding="utf-8") as f:
            entry = json.load(f)["entries"][-1]
        entry.pop("posted", None)
        exported = []
        for name in sorted(os.listdir(area)):
            with open(os.path.join(area, name), "rb") as f:
                body = f.read()[HEADER_BYTES:]
            exported += [line for line in body.split(b"\r") if b"grey" in line]
        hook = json.loads(wait_until(lambda: read_text(hook_out), "the hook's JSON"))
        hook.pop("posted", None)
        return wall, entry, exported, hook

    def test_typed_pipe_codes_stand_as_the_same_colours_everywhere(self):
        piped = self.post_and_collect("|12red|07 grey", "|14Rita")
        quoted = self.post_and_collect("`@red`7 grey", "`$Rita")
        self.assertEqual(piped[0], ("`$Rita", "`@red`7 grey"))
        names = ["wall", "web page's JSON", "exported message", "hook's JSON"]
        for name, a, b in zip(names, piped, quoted):
            with self.subTest(name):
                self.assertTrue(a)
                self.assertEqual(a, b)
        # The web page's runs carry the colours themselves.
        colours = [(run["color"], run["text"]) for run in piped[1]["textRuns"]]
        self.assertEqual(colours, [(12, "red"), (7, " grey")])
        self.assertEqual(len(piped[2]), 1)
        self.assertIn(b"|12red|07 grey", piped[2][0])


def pc_colour(char):
    """The PC colour number pyte's cell shows (foreground), and its background."""
    names = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
    ansi = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
    to_pc = {name: names.index(name) for name in names}
    fore = to_pc.get(char.fg if char.fg in ansi else "white", 7) + (8 if char.bold else 0)
    back = to_pc.get(char.bg if char.bg in ansi else "black", 0)
    return fore, back


class ColorPreview(LabTest):
    """/C: the caller types, erases and hits the limit; the field shows the line in colour and
    the characters left, and what is stored is what was typed."""

    def test_preview_on_a_pty_caller(self):
        door = self.start(mode=3, args=["/C"], console=False)
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("a")
        door.wait_editing()
        row, column = door.caller.cursor()
        door.send("|12re")
        door.caller.wait_for(lambda s: s.text(row)[column - 1:column + 4] == "|12re", "typed")
        door.send("dd\x7f")
        door.caller.wait_for(lambda s: s.cursor() == (row, column + 6), "the erase")
        cells = [door.caller.cell(row, column + i) for i in range(6)]
        self.assertEqual("".join(c.data for c in cells), "|12red")
        self.assertEqual([pc_colour(c) for c in cells[:3]], [(8, 1)] * 3)
        self.assertEqual([pc_colour(c) for c in cells[3:]], [(12, 0)] * 3)
        # Up to the limit: 54 typed characters, codes counted as typed; the counter ends at 0.
        door.send("`7 grey " + "x" * 40)
        door.caller.wait_for(lambda s: s.text(row)[column + 53 - 1:column + 54] == "x0",
                             "the counter at 0")
        counter = door.caller.cell(row, column + 54)
        self.assertEqual(pc_colour(counter), (15, 4))
        door.send("yz")  # past the limit: taken by nobody
        door.send("\x7f")
        door.caller.wait_for(lambda s: s.text(row)[column + 54 - 1] == "1", "the counter at 1")
        door.send("w\r")
        door.wait_signing()
        door.send("|13Sue\r")
        door.caller.wait_text("grey")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        typed = "|12red`7 grey " + "x" * 39 + "w"
        stored = "`@red`7 grey " + "x" * 39 + "w"
        self.assertEqual(len(typed), 54)
        self.assertEqual(self.folder.wall_entries()[9], ("`#Sue", stored))


class PlainWall(LabTest):
    """/T: a caller without ANSI reads the wall, posts and leaves receiving nothing but printable
    text and CR LF; without /T the session still ends after No."""

    def linkto_without_ansi_value(self):
        # The description points at no ANSI value: the caller is asked.
        lines = self.folder.read("LINKTO.BBS").decode().split("\r\n")
        lines[4] = "00 00 00 1234"
        self.folder.write("LINKTO.BBS", "\r\n".join(lines))

    def read_post_leave(self, door, answer_question):
        if answer_question:
            door.caller.wait_text("Do you have ANSI? (Y/n):")
            asked = len(door.caller.received())
            door.send("n")
        else:
            asked = 0
        door.caller.wait_text("Your key:")
        door.send("a")
        door.caller.wait_text("then Enter:")
        door.send("Hi |12all`4\x1b[Ax\x7f!\r")
        door.caller.wait_text("Anonymous:")
        door.send("Rita\r")
        door.caller.wait_text("Your line is on the wall.")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        data = door.caller.received_to_end()[asked:]
        self.assertEqual(only_printable_text(data), [])
        text = data.decode("cp437")
        self.assertIn("1. Signer2: Line number 2 of the wall\r\n", text)
        self.assertIn("10. Rita: Hi all!\r\n", text)
        self.assertIn("A: add a line. R: read again. Any other key: leave.", text)
        self.assertEqual(self.folder.wall_entries()[9], ("Rita", "Hi `@all`4!"))
        return text

    def test_drop_file_says_no_ansi_on_a_socket(self):
        # Emulation 0 in the drop file says no ANSI: no question, plain text from the first byte.
        door = self.start(mode=2, args=["/T"], emulation=0)
        text = self.read_post_leave(door, answer_question=False)
        self.assertNotIn("ANSI", text)

    def test_answered_no_on_a_pty(self):
        self.folder.describe(3, 1, emulation=0)
        self.linkto_without_ansi_value()
        door = self.start(mode=3, args=["/T"], describe=False, console=False)
        self.read_post_leave(door, answer_question=True)

    def test_answered_no_on_a_pipe(self):
        self.folder.describe(3, 1, emulation=0)
        self.linkto_without_ansi_value()
        door = PipeCaller(self.folder, ["/T"])
        self.doors.append(door)
        self.read_post_leave(door, answer_question=True)

    def test_t_at_the_prompt_for_a_caller_with_ansi(self):
        door = self.start(mode=2, args=["/T"])
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("t")
        door.caller.wait_bytes(b"Your key: ")
        since = len(door.caller.received())
        # Another node posts meanwhile: R reads the wall again.
        self.folder.write("Wall.0", doorlab.wall_bytes(SAMPLE_WALL[1:] + [("Other", "node")]))
        door.send("r")
        door.caller.wait_bytes(b"10. Other: node\r\n")
        self.assertIn(b"9. Signer10: Line number 10 of the wall\r\n",
                      door.caller.received()[since:])
        door.send("x")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(only_printable_text(door.caller.received_to_end()[since:]), [])

    def test_without_the_option_no_still_ends(self):
        door = self.start(mode=2, emulation=0)
        door.caller.wait_text("Do you have ANSI? (Y/n):")
        door.send("n")
        self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(door.caller.received_to_end().endswith(b"\x1b[2J"))


class PipeCaller:
    """The door on standard input and output that are pipes, as some BBS packages start a stdio
    door; the test is the caller at the pipes' other ends."""

    def __init__(self, folder, args):
        door_in, self.to_door = os.pipe()
        self.from_door, door_out = os.pipe()
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", QUILLTAG_TIME_SCALE="1")
        self.process = subprocess.Popen([doorlab.BINARY, *args], cwd=folder.path, env=env,
                                        stdin=door_in, stdout=door_out,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(door_in)
        os.close(door_out)
        self.caller = doorlab.Screen(self.from_door, "cp437")
        os.close(self.from_door)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.to_door, data)

    def wait_exit(self, timeout=DEFAULT_WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the door did not end")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        try:
            os.close(self.to_door)
        except OSError:
            pass


def main():
    global ADMIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    doorlab.BINARY = os.path.abspath(args.binary)
    doorlab.SOURCE = os.path.abspath(args.source)
    ADMIN = os.path.abspath(args.admin)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
