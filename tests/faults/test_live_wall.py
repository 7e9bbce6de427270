"""The live wall (/L): two door processes on one folder; a caller waiting at the command prompt
sees the other node's posting and the sysop's remove and clear, and nothing while typing."""

import os
import subprocess
import time

import doorlab
from faultlab import FaultTest, summary

# SEAFLOOR.POS: the command prompt's column and row.
PROMPT = (19, 76)
CLEAR_SCREEN = b"\x1b[2J"


class LiveWall(FaultTest):
    def start_live(self, node, name, folder=None):
        # On the real clock, as every door here: the caller waits at the prompt as long as the
        # test takes.
        door = self.start(mode=2, console=False, node=node, name=name, args=["/L"],
                          folder=folder)
        door.caller.wait_text("Line number 10 of the wall")
        door.caller.wait_bytes(b"_\x08")
        return door

    def admin(self, *args):
        binary = os.path.join(os.path.dirname(doorlab.BINARY), "quilltag-admin")
        result = subprocess.run([binary, "--dir", self.folder.path, *args], capture_output=True,
                                timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)

    def wait_at_prompt(self, door, needle, present=True, timeout=doorlab.DEFAULT_WAIT):
        """Waits for the text to appear on (or leave) the caller's screen with the cursor back on
        the command prompt; returns how long it took (a figure: the benchmarks measure it)."""
        started = time.monotonic()
        door.caller.wait_for(
            lambda s: (needle in s.all_text()) == present and s.cursor() == PROMPT,
            f"{needle!r} {'shown' if present else 'gone'} at the prompt", timeout)
        return time.monotonic() - started

    def test_posting_on_another_node_appears_at_the_prompt(self):
        watcher = self.start_live(1, "Watcher")
        poster = self.start_live(2, "Poster")
        clears = watcher.caller.received().count(CLEAR_SCREEN)
        self.post(poster, "Hello from node two", "Node2")
        self.wait_at_prompt(watcher, "Hello from node two")
        self.assertNotIn("Line number 1 of", watcher.caller.all_text())  # scrolled off
        self.assertIn("Line number 2 of", watcher.caller.all_text())
        self.assertEqual(watcher.caller.received().count(CLEAR_SCREEN), clears,
                         "the entries are redrawn, not the whole screen")
        # The watcher still works as a caller: it posts, and the poster sees that live.
        self.post(watcher, "Answer from node one", "Node1")
        self.wait_at_prompt(poster, "Answer from node one")
        for door in (watcher, poster):
            door.send("q")
            self.assertEqual(door.wait_exit(), 0)

    def test_sysop_remove_and_clear_appear_at_the_prompt(self):
        watcher = self.start_live(1, "Watcher")
        self.admin("remove", "10")
        took = self.wait_at_prompt(watcher, "Line number 10 of", present=False)
        summary(f"live wall: the sysop's remove shown at the prompt {took * 1000:.0f} ms after "
                "quilltag-admin ended")
        self.assertIn("Line number 9 of", watcher.caller.all_text())
        self.admin("clear")
        self.wait_at_prompt(watcher, "Line number", present=False)
        watcher.send("q")
        self.assertEqual(watcher.wait_exit(), 0)

    def test_change_while_typing_waits_for_the_prompt(self):
        typist = self.start_live(1, "Typist")
        poster = self.start_live(2, "Poster")
        typist.send("a")
        typist.wait_editing()
        typist.send("half a li")
        typist.caller.wait_text("half a li")
        self.post(poster, "Posted meanwhile", "Node2")
        time.sleep(1.5)  # longer than a live update takes at the prompt
        self.assertNotIn(b"Posted meanwhile", typist.caller.received())
        self.assertEqual(typist.caller.cursor()[0], 20, "the cursor stays on the message line")
        typist.send("ne\r")
        typist.wait_signing()
        typist.send("Me\r")
        self.wait_at_prompt(typist, "half a line")
        self.assertIn("Posted meanwhile", typist.caller.all_text())
        for door in (typist, poster):
            door.send("q")
            self.assertEqual(door.wait_exit(), 0)

    def test_wall_linked_from_another_folder(self):
        # The sysop shares one wall between door folders with a symbolic link.
        elsewhere = doorlab.DoorFolder(doorlab.SOURCE, prefix="quilltag-shared-")
        self.addCleanup(elsewhere.remove)
        elsewhere.write("Wall.0", doorlab.wall_bytes(doorlab.SAMPLE_WALL))
        os.remove(os.path.join(self.folder.path, "Wall.0"))
        os.symlink(os.path.join(elsewhere.path, "Wall.0"), os.path.join(self.folder.path, "Wall.0"))
        watcher = self.start_live(1, "Watcher")
        poster = self.start_live(2, "Poster", folder=elsewhere)
        self.post(poster, "Posted in the other folder", "Node2")
        self.wait_at_prompt(watcher, "Posted in the other folder")
        for door in (watcher, poster):
            door.send("q")
            self.assertEqual(door.wait_exit(), 0)
