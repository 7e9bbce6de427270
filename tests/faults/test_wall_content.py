"""A wall file that holds control bytes and escape sequences: the caller never receives them."""

from faultlab import SAMPLE_WALL, DoorFolder, FaultTest, summary, wall_bytes
import doorlab  # noqa: E402  (on the path once faultlab is imported)

CONTROLS = set(range(1, 32)) | {127}

DIRTY_WALL = [
    (b"Ev\x1b[2Jil", b"Title \x1b]0;owned\x07 end"),
    (b"Be\x07\x07ll", b"Clear \x1b[2J\x1b[H home and \x1bc reset"),
    (b"\x1b[31mRed", b"Move \x1b[10;10H there, \x1b[5;31mblink\x1b[0m"),
    (b"Keys", b"Cursor \x1bOA and \x1b[A and \x1b[1;5D keys"),
    (b"Tab\tB\x08S", b"Form\x0cfeed, CR\rLF\n, tab\tand back\x08space"),
    (b"De\x7fl", b"DCS \x1bP1$r\x1b\\ and APC \x1b_x\x1b\\ end"),
    (b"All", bytes(range(1, 32)) + b"\x7f" + b" all controls"),
    (b"Save", b"Save \x1b7 restore \x1b8 and \x1b[s\x1b[u"),
    (b"Query", b"Ask \x1b[6n \x1b[c \x1b]52;c;Zm9v\x07 answer"),
    SAMPLE_WALL[9],
]


def cleaned(entries):
    """The wall as it should be drawn: each control byte a blank. (No field ends in a control
    byte: the door trims a field's trailing blanks before it blanks its control bytes.)"""
    def blank(field):
        if isinstance(field, str):
            return field
        return bytes(b" "[0] if b in CONTROLS else b for b in field)
    return [(blank(sig), blank(text)) for sig, text in entries]


class StoredControlBytes(FaultTest):
    def test_the_caller_never_receives_stored_control_bytes(self):
        self.folder.write("Wall.0", wall_bytes(DIRTY_WALL))
        reference = DoorFolder(doorlab.SOURCE)
        self.addCleanup(reference.remove)
        reference.write("Wall.0", wall_bytes(cleaned(DIRTY_WALL)))
        dirty = self.start(mode=2)
        clean = self.start(mode=2, folder=reference)
        for door in (dirty, clean):
            door.caller.wait_bytes(b"_\x08")  # the command prompt: the wall is drawn
            door.console.wait_text(SAMPLE_WALL[9][1])
        # Byte for byte what the same wall with blanks in place of the control bytes gives.
        got, expected = dirty.caller.received(), clean.caller.received()
        self.assertEqual(got, expected)
        for payload in (b"\x1b]0;owned", b"\x07", b"\x1b[6n", b"\x1bP", b"\x1b]52", b"\x0c",
                        b"\x1bc", b"\x1b7", b"\x1b[10;10H", b"\x1b[5;31m"):
            self.assertNotIn(payload, got)
        # The door's own output needs only Esc, CR, LF and BS.
        self.assertLessEqual(set(got) & CONTROLS, {8, 10, 13, 27})
        # The sysop's screen shows the same (the status line aside).
        for row in range(1, 25):
            self.assertEqual(dirty.console.text(row), clean.console.text(row), f"row {row}")
        stored = sum(sum(1 for b in sig + text if b in CONTROLS) for sig, text in DIRTY_WALL[:9])
        escapes = sum((sig + text).count(b"\x1b") for sig, text in DIRTY_WALL[:9])
        for door in (dirty, clean):
            door.send("q")
            self.assertEqual(door.wait_exit(), 0)
        summary(f"wall file with control bytes: {stored} stored control bytes in 9 entries "
                f"(every byte 1-31 and 127, {escapes} escape sequences), none sent; {len(got)} bytes "
                f"sent, identical to the same wall with blanks")
