"""End-to-end tests: the built door run as a BBS runs it, with the test as the caller and the sysop.

Usage: run_e2e.py --binary build/quilltag --source .
"""

import argparse
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorlab  # noqa: E402
from doorlab import SAMPLE_WALL, LabTest  # noqa: E402


def layout(folder, theme="SEAFLOOR"):
    numbers = [int(x) for x in folder.read(theme + ".POS").decode().replace(",", "\n").split()]
    keys = ["SigColumn", "SigTopRow", "TextColumn", "TextTopRow", "KeyColumn", "KeyRow",
            "MessageColumn", "MessageRow", "SigColor", "TextColor"]
    return dict(zip(keys, numbers))


class DoorTest(LabTest):
    def wait_wall(self, door):
        lay = layout(self.folder)
        door.caller.wait_text(SAMPLE_WALL[9][1] if self.folder.exists("Wall.0") else "")
        return lay

    def post(self, door, text, signature, enter=b"\r\n"):
        door.send("a")
        door.wait_editing()
        door.send(text.encode("cp437") + enter)
        if signature is not None:
            door.wait_signing()
            door.send(signature.encode("cp437") + enter)


class SysopConsole(DoorTest):
    def test_status_line_on_the_last_row_of_an_80x24_console(self):
        # A backdrop that starts by clearing the screen, as much BBS art does.
        self.folder.write("SEAFLOOR.ANS", b"\x1b[2J" + self.folder.read("SEAFLOOR.ANS"))
        door = self.start(mode=2, name="Marla Pennington", console_size=(24, 80))
        self.wait_wall(door)
        console = door.console
        console.wait_text(SAMPLE_WALL[9][1])
        console.wait_for(lambda c: "Marla Pennington" in c.text(24), "the status line on row 24")
        status = console.text(24)
        self.assertIn("QuillTag 1.0b", status)
        self.assertIn("By Orin T.", status)
        # The next ticks redraw the time only; the rest of the line stays.
        time_field = slice(54, 63)
        console.wait_for(lambda c: c.text(24)[time_field] != status[time_field],
                         "the time to change")
        now = console.text(24)
        self.assertEqual(now[:54] + now[63:], status[:54] + status[63:])
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_narrow_console_shows_a_notice(self):
        door = self.start(mode=2, console_size=(25, 60))
        self.wait_wall(door)
        door.console.wait_text("this console has 60 columns; the screen needs 80")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


class WallAndPosting(DoorTest):
    def test_wall_is_drawn_over_the_backdrop_then_a_posting_scrolls_it(self):
        door = self.start(mode=2, name="John Smith")
        lay = self.wait_wall(door)
        caller = door.caller
        # Every entry in its place and colours; the backdrop around it.
        for k, (sig, text) in enumerate(SAMPLE_WALL):
            sig_row = caller.text(lay["SigTopRow"] + k)
            text_row = caller.text(lay["TextTopRow"] + k)
            col = lay["SigColumn"] - 1
            self.assertEqual(sig_row[col:col + len(sig)], sig)
            col = lay["TextColumn"] - 1
            self.assertEqual(text_row[col:col + len(text)], text)
        first = caller.cell(lay["TextTopRow"], lay["TextColumn"])
        self.assertEqual(first.fg, ["black", "blue", "green", "cyan", "red", "magenta", "brown",
                                    "white"][lay["TextColor"] % 8])
        self.assertEqual(first.bold, lay["TextColor"] >= 8)
        self.assertEqual(first.bg, "default" if first.bg == "default" else "black")
        self.assertTrue(any(c not in " " for c in caller.text(1)), "the backdrop fills the screen")
        # The sysop sees the same wall, and the status line with the caller's name.
        door.console.wait_text(SAMPLE_WALL[9][1])
        door.console.wait_text("John Smith")
        self.assertIn("QuillTag 1.0b", door.console.text(25))
        self.assertIn("Mins:", door.console.text(25))

        # A posting with a signature: Enter as CR LF, the signature ended by CR NUL.
        self.post(door, "Hello from `%the `4e2e test", "Tester", enter=b"\r\n")
        caller.wait_text("Hello from the e2e test")
        bottom = lay["TextTopRow"] + 9
        self.assertIn("Hello from the e2e test", caller.text(bottom))
        self.assertIn("Tester", caller.text(lay["SigTopRow"] + 9))
        self.assertIn(SAMPLE_WALL[1][1], caller.text(lay["TextTopRow"]))
        entries = self.folder.wall_entries()
        self.assertEqual(entries[9], ("Tester", "Hello from `%the `4e2e test"))
        self.assertEqual(entries[0], SAMPLE_WALL[1])
        log = self.folder.read("QUILLTAG.LOG").decode("cp437").split("\r\n")
        self.assertRegex(log[0], r"^\d\d-\d\d-\d{4} - \d\d:\d\d:\d\d - Conversation 0 - John Smith$")
        self.assertEqual(log[1], "Tester  - Hello from the e2e test ")
        self.assertEqual(log[2], " ")
        # Any other key ends the session.
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_anonymous_posting_with_cr_nul_and_options(self):
        # /S: no log; /A answered Y goes straight to the posting.
        door = self.start(mode=2, args=["/A", "/S"])
        door.caller.wait_text("Do you want to add your own line?")
        door.send("\r\x00")
        door.wait_editing()
        door.send(b"Anonymous words\r\x00")
        door.wait_signing()
        door.send(b"\r\x00")
        door.caller.wait_text("Anonymous words")
        self.assertEqual(self.folder.wall_entries()[9], ("Anonymous", "Anonymous words"))
        self.assertFalse(self.folder.exists("QUILLTAG.LOG"))
        door.send("x")
        self.assertEqual(door.wait_exit(), 0)

    def test_real_name_signature_over_stdio(self):
        door = self.start(mode=3, args=["/R"], name="Rhiannon Quillfeather")
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("a")
        door.wait_editing()
        door.send(b"Posted over standard input\r")
        door.caller.wait_text("Posted over standard input")
        self.assertEqual(self.folder.wall_entries()[9],
                         ("Rhiannon Quil", "Posted over standard input"))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_ask_add_answered_no_ends(self):
        door = self.start(mode=2, args=["/a"])
        door.caller.wait_text("Do you want to add your own line?")
        door.send("n")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.folder.wall_entries(), SAMPLE_WALL)


class Questions(DoorTest):
    def test_ansi_question_enter_shows_the_wall(self):
        door = self.start(mode=2, emulation=0)
        door.caller.wait_text("Do you have ANSI? (Y/n):")
        self.assertIn("Quill Tagboard requires ANSI graphics", door.caller.all_text())
        door.send("\r\n")
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_ansi_question_no_ends(self):
        door = self.start(mode=2, emulation=0)
        door.caller.wait_text("Do you have ANSI? (Y/n):")
        door.send("N")
        self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(door.caller.received_to_end().endswith(b"\x1b[2J"))

    def test_colour_help_and_game(self):
        door = self.start(mode=2)
        self.wait_wall(door)
        door.send("c")
        door.caller.wait_text("PresS AnY KeY To ContinuE")
        self.assertIn("If you typed `%T`4esting", door.caller.all_text())
        door.send(" ")
        door.caller.wait_for(lambda s: SAMPLE_WALL[9][1] in s.all_text()
                             and "PresS" not in s.all_text(), "the wall again")
        door.send("g")
        door.caller.wait_text("Currently, no game is designed. :(")
        door.send("k")
        door.caller.wait_for(lambda s: "no game" not in s.all_text(), "the message line cleared")
        self.assertIn(SAMPLE_WALL[9][1], door.caller.all_text())
        door.send("\r")
        self.assertEqual(door.wait_exit(), 0)


class WaysOut(DoorTest):
    # The time limits themselves, on the fast clock. The wall is waited for in the bytes
    # received: the screen may be cleared again by the end before a look at it.
    def test_time_runs_out_with_its_messages(self):
        door = self.start(mode=2, minutes=1, time_scale=doorlab.FAST_CLOCK)
        door.caller.wait_bytes(SAMPLE_WALL[9][1].encode())
        door.caller.wait_bytes(b"You're out of time....", timeout=30)
        self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(door.caller.received_to_end().endswith(b"\x1b[2J\x1b[1;1H"))

    def test_silent_caller_is_let_go(self):
        door = self.start(mode=2, time_scale=doorlab.FAST_CLOCK)
        door.caller.wait_bytes(SAMPLE_WALL[9][1].encode())
        # Two minutes of door time without a key end the session without a message.
        self.assertEqual(door.wait_exit(timeout=30), 0)
        self.assertNotIn(b"out of time", door.caller.received_to_end())

    def test_hang_up_while_typing_posts_nothing(self):
        door = self.start(mode=2)
        self.wait_wall(door)
        door.send("a")
        door.wait_editing()
        door.send("half a line")
        door.caller.wait_text("half a line")
        door.hang_up()
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.folder.wall_entries(), SAMPLE_WALL)
        self.assertFalse(self.folder.exists("QUILLTAG.LOG"))



class FailuresBeforeTheLink(DoorTest):
    """Until the door knows where its caller is, its terminal may be the caller's: a stdio door
    runs on the caller's pty (ENiGMA 1/2, Magicka and WWIV hand it over as standard input, output
    and error). A door that fails then writes the error notice's two lines there as plain text
    (no set-up, no cursor move, no clearing: harmless on a caller's screen, and what a sysop
    trying the door in a terminal needs to read); once the description names the stdio link the
    terminal is the caller's and gets nothing. QTDIAG.LOG tells the sysop what failed."""

    # The two lines as a pty in its cooked mode passes them on (it turns each LF into CR LF).
    UNKNOWN_NOTICE = b"Error Encountered:\r\nPossible: Unknown\r\n"

    def diagnostic(self, folder):
        return folder.read("QTDIAG.LOG").decode("cp437") if folder.exists("QTDIAG.LOG") else ""

    def test_a_stdio_door_that_fails_shows_the_caller_at_most_the_plain_notice(self):
        def misnamed(folder):
            # The very mistake the sample descriptions warn of: the BBS writes door32.sys.
            os.rename(os.path.join(folder.path, "DOOR32.SYS"),
                      os.path.join(folder.path, "door32.sys"))

        def remove(name):
            return lambda folder: os.remove(os.path.join(folder.path, name))

        def cut(folder):
            lines = folder.read("LINKTO.BBS").split(b"\r\n")
            folder.write("LINKTO.BBS", b"\r\n".join(lines[:10]) + b"\r\n")

        cases = [
            # The description names the stdio link: the terminal is the caller's.
            ("the drop file written in lower case", misnamed, "Where's DOOR32.SYS Door file?",
             b""),
            ("no drop file", remove("DOOR32.SYS"), "Where's DOOR32.SYS Door file?", b""),
            # Nothing says where the caller is yet.
            ("no LINKTO.BBS", remove("LINKTO.BBS"), "Unknown", self.UNKNOWN_NOTICE),
            ("a LINKTO.BBS of ten lines", cut, "Not all 10 lines in LINKTO",
             b"Error Encountered:\r\nPossible: Not all 10 lines in LINKTO\r\n"),
        ]
        for what, breakage, step, shown in cases:
            with self.subTest(what):
                folder = doorlab.DoorFolder(doorlab.SOURCE)
                self.addCleanup(folder.remove)
                folder.describe(3, 1)
                breakage(folder)
                door = self.start(mode=3, folder=folder, describe=False, args=["-X"])
                self.assertEqual(door.wait_exit(), 0)
                self.assertEqual(door.caller.received_to_end(), shown, "the caller's screen")
                log = self.diagnostic(folder)
                self.assertIn(f'error trap: failed step "{step}"', log)
                self.assertIn("ignoring unknown option '-X'", log)

    def test_no_description_writes_the_two_plain_lines_on_the_terminal(self):
        # Nothing says where the caller is: the door cannot tell the sysop's terminal from a
        # stdio caller's, so the notice is plain text and the console is never set up.
        door = self.start(mode=1, describe=False)
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(door.console.received_to_end(), self.UNKNOWN_NOTICE)
        self.assertIn('error trap: failed step "Unknown"', self.diagnostic(self.folder))

    def test_once_the_description_puts_the_caller_elsewhere_the_console_shows_the_notice(self):
        self.folder.describe(2, 99)
        os.remove(os.path.join(self.folder.path, "DOOR32.SYS"))
        door = self.start(mode=2, describe=False)
        door.console.wait_text("Error Encountered:")
        door.console.wait_text("Possible: Where's DOOR32.SYS Door file?")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(door.caller.received_to_end(), b"")

    def test_link_mode_1_without_its_serial_device_is_the_fossil_notice(self):
        self.folder.describe(1, 1, link=1)
        door = self.start(mode=1, describe=False, env={"QUILLTAG_DEVICE": "/nonexistent/ttyQT"})
        door.console.wait_text("SYSOP: Fossil was not initialized correctly.")
        self.assertEqual(door.wait_exit(), 0)
        shown = door.console.all_text()
        self.assertNotIn("Error Encountered:", shown)
        self.assertIn("no serial driver answered", self.diagnostic(self.folder))


class Nodes(DoorTest):
    def test_several_nodes_post_to_one_wall_at_once(self):
        doors = [self.start(mode=2, console=False, node=node, name=f"Caller {node}")
                 for node in range(1, 5)]
        for door in doors:
            door.caller.wait_text(SAMPLE_WALL[9][1])
        for door in doors:
            door.send("a")
        for door in doors:
            door.wait_editing()
        # All four type their line, then all four sign at once.
        for node, door in enumerate(doors, 1):
            door.send(f"Node {node} was here\r\n")
        for door in doors:
            door.wait_signing()
        threads = [threading.Thread(target=door.send, args=(f"N{node}\r\n",))
                   for node, door in enumerate(doors, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for node, door in enumerate(doors, 1):
            door.caller.wait_text(f"Node {node} was here")
        entries = self.folder.wall_entries()
        self.assertEqual(sorted(entries[6:]),
                         sorted((f"N{n}", f"Node {n} was here") for n in range(1, 5)))
        self.assertEqual(entries[:6], SAMPLE_WALL[4:])
        log = self.folder.read("QUILLTAG.LOG").decode("cp437").split("\r\n")
        self.assertEqual(len(log), 13)
        for door in doors:
            door.send("q")
            self.assertEqual(door.wait_exit(), 0)


class SysopChat(DoorTest):
    def test_ctrl_t_breaks_in_and_out(self):
        door = self.start(mode=2)
        self.wait_wall(door)
        door.sysop_key(b"\x14")
        door.caller.wait_text("Captain Bolts has broken in to chat with you!")
        door.sysop_key(b"Hello caller")
        door.caller.wait_text("Hello caller")
        door.send("hi sysop")
        door.caller.wait_text("hi sysop")
        door.console.wait_text("hi sysop")
        self.assertIn(b"\x1b[1;32;40mh", door.caller.received())
        self.assertIn(b"\x1b[1;31;40mH", door.caller.received())
        door.sysop_key(b"\x14")
        # Ending the chat returns "?" to the command prompt, which ends the session.
        self.assertEqual(door.wait_exit(), 0)


class Utf8Caller(DoorTest):
    def test_utf8_caller_sees_box_characters_and_posts_in_cp437(self):
        door = self.start(mode=2, args=["/U"], caller_encoding="utf-8")
        lay = self.wait_wall(door)
        caller = door.caller
        # The frame of the SEAFLOOR backdrop, drawn with code page 437 box characters.
        caller.wait_text("\u2554\u2550")
        caller.wait_text(SAMPLE_WALL[9][1])
        received = caller.received()
        received.decode("utf-8")  # strict: nothing but whole UTF-8 characters
        self.assertIn("\u2588".encode("utf-8"), received)
        self.assertNotIn(b"\xdb", received)
        # The sysop's screen shows the same frame.
        door.console.wait_text("\u2554\u2550")

        # Typed in UTF-8, split in the middle of a character; the euro sign has no CP437 form.
        door.send("a")
        door.wait_editing()
        typed = "Caf\u00e9 \u2591\u2592 \u20ac5".encode("utf-8")
        door.send(typed[:4])
        door.send(typed[4:] + b"\r")
        door.wait_signing()
        door.send("Zo\u00eb\r".encode("utf-8"))
        caller.wait_text("Caf\u00e9 \u2591\u2592 5")
        self.assertIn("Caf\u00e9 \u2591\u2592 5", caller.text(lay["TextTopRow"] + 9))
        data = self.folder.read("Wall.0")
        self.assertEqual(data[720:733], b"Zo\x89".ljust(13))
        self.assertEqual(data[733:788], b"Caf\x82 \xb0\xb1 5".ljust(55))
        self.assertIn(b"Zo\x89  - Caf\x82 \xb0\xb1 5 \r\n", self.folder.read("QUILLTAG.LOG"))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


class Utf8KeysBehindATranslatingBbs(DoorTest):
    """ENiGMA 1/2's CP437 entry runs a stdio door on a pty and turns each read of the door's
    output from CP437 into UTF-8 for the caller on its own, but hands the door the caller's keys
    as typed, in UTF-8. The caller here is that BBS: its screen decodes every read from the pty
    alone, as CP437. With /K the door reads the keys as UTF-8 and sends CP437."""

    def test_typed_accents_reach_the_wall_as_single_characters(self):
        door = self.start(mode=3, args=["/K"])
        lay = self.wait_wall(door)
        caller = door.caller
        caller.wait_text("\u2554\u2550")  # the backdrop's CP437 frame, read by read
        door.send("a")
        door.wait_editing()
        door.send("Caf\u00e9 \u2591 na\u00efve\r".encode("utf-8"))
        caller.wait_text("Signature")
        door.send("Zo\u00eb\r".encode("utf-8"))
        caller.wait_text("Caf\u00e9 \u2591 na\u00efve")
        self.assertIn("Caf\u00e9 \u2591 na\u00efve", caller.text(lay["TextTopRow"] + 9))
        self.assertIn(b"Caf\x82 \xb0 na\x8bve", caller.received())  # CP437 on the pty
        data = self.folder.read("Wall.0")
        self.assertEqual(data[720:733], b"Zo\x89".ljust(13))
        self.assertEqual(data[733:788], b"Caf\x82 \xb0 na\x8bve".ljust(55))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_cp437_callers_bytes_are_keys_too(self):
        # One /K entry serves CP437 callers as well: a byte that starts no valid UTF-8 sequence
        # is the CP437 key it is (0x82 is e acute, 255 the no-break space).
        door = self.start(mode=3, args=["/K"])
        self.wait_wall(door)
        door.send("a")
        door.wait_editing()
        door.send(b"Ren\x82 \xff \x9b\r")
        door.caller.wait_text("Signature")
        door.send(b"Ren\x82\r")
        door.caller.wait_text("Ren\u00e9")
        data = self.folder.read("Wall.0")
        self.assertEqual(data[720:733], b"Ren\x82".ljust(13))
        self.assertEqual(data[733:788], b"Ren\x82 \xff \x9b".ljust(55))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


class BbsPackages(DoorTest):
    """Set-ups that the BBS packages need as they are."""

    def test_raw_socket_passes_byte_255_as_it_is(self):
        # Synchronet's native socket carries no telnet: a 255 goes out once and a typed 255 is a
        # character, not the start of a command.
        entries = list(SAMPLE_WALL)
        entries[9] = ("Signer10", b"Caf\xff au lait")
        self.folder.write("Wall.0", doorlab.wall_bytes(entries))
        door = self.start(mode=2, link=4)
        door.caller.wait_text("Caf\u00a0 au lait")
        received = door.caller.received()
        self.assertIn(b"Caf\xff au lait", received)
        self.assertNotIn(b"\xff\xff", received)
        door.send("a")
        door.wait_editing()
        door.send(b"x\xffy\r\n")
        door.wait_signing()
        door.send(b"Raw\r\n")
        door.caller.wait_text("x\u00a0y")
        self.assertEqual(self.folder.read("Wall.0")[733:736], b"x\xffy")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_stdio_link_serves_the_caller_whatever_the_port_says(self):
        # Newer ENiGMA writes comm type 0 and handle 0 for a stdio door, WWIV comm type 0 for
        # every caller: on the stdio link the pty is still the caller's, with the wall on it
        # and no console.
        for comm_type, handle in (("0", "0"), ("0", "-1"), ("2", "-7")):
            with self.subTest(f"{comm_type}/{handle}"):
                folder = doorlab.DoorFolder(doorlab.SOURCE)
                self.addCleanup(folder.remove)
                folder.write("Wall.0", doorlab.wall_bytes(SAMPLE_WALL))
                folder.describe(3, 1)
                folder.write("DOOR32.SYS", folder.read("DOOR32.SYS").replace(
                    b"3\r\n1\r\n", f"{comm_type}\r\n{handle}\r\n".encode(), 1))
                door = self.start(mode=3, folder=folder, describe=False)
                door.caller.wait_text(SAMPLE_WALL[9][1])
                door.send("a")
                door.wait_editing()
                door.send(b"Port zero\r")
                door.wait_signing()
                door.send(b"Zed\r")
                door.caller.wait_text("Port zero")
                received = door.caller.received()
                # No console: no alternate screen, no status line with the door's name.
                self.assertNotIn(b"\x1b[?1049h", received)
                self.assertNotIn(b"Mins: ", received)
                self.assertEqual(folder.wall_entries()[9], ("Zed", "Port zero"))
                door.send("q")
                self.assertEqual(door.wait_exit(), 0)

    def test_bbsdev_drp_alone_starts_a_utf8_stdio_door(self):
        # No LINKTO.BBS: the BBS names BBSDEV.DRP in the environment; its UTF-8 character set
        # switches /U on.
        lines = ["1.0", "stdio", "", "\u00c5sa Lindqvist", "1207", "80", "25", "Y", "N", "", "",
                 "UTF-8", "sv-SE", "Example BBS 1.0", "Quill Point BBS", "The Sysop", "50", "3",
                 "N"]
        self.folder.write("BBSDEV.DRP", "\r\n".join(lines).encode("utf-8") + b"\r\n")
        path = os.path.join(self.folder.path, "BBSDEV.DRP")
        door = self.start(mode=3, args=["/R"], describe=False, caller_encoding="utf-8",
                          env={"BBSDEV_DRP": path})
        door.caller.wait_text("\u2554\u2550")
        door.caller.wait_text(SAMPLE_WALL[9][1])
        door.caller.received().decode("utf-8")  # strict: whole UTF-8 characters only
        door.send("a")
        door.wait_editing()
        door.send("Hej d\u00e5\r".encode("utf-8"))
        door.caller.wait_text("Hej d\u00e5")
        self.assertEqual(self.folder.wall_entries()[9], ("\u00c5sa Lindqvist", "Hej d\u00e5"))
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    doorlab.BINARY, doorlab.SOURCE = os.path.abspath(args.binary), os.path.abspath(args.source)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
