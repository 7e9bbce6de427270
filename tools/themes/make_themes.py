#!/usr/bin/env python3
"""Builds the themes that ship with the door: <NAME>.ANS backdrops and <NAME>.POS layouts.

Every backdrop is drawn here on an 80 x 24 cell model and written as CP437 bytes, one file line
per screen row. Each line starts with a cursor position for its row and carries only full colour
sequences (intensity;foreground;background), so no escape sequence crosses a line end. Row 24 stops
at column 79: writing its last column would scroll the local screen.

    make_themes.py [--out DIR] [--preview DIR] [--png DIR]

--out writes the theme files (default: themes/ at the top of the tree). --preview also writes, for
each theme, <NAME>.preview.ans: the bytes a caller sees with a full wall, the command prompt and
the "You say:" field on the message line. --png renders those previews to <NAME>.png with
ansilove (the Debian package of that name) for a quick look while drawing; the pictures in
docs/themes/ are made by the door's own drawing with `quilltag-admin preview NAME --sample`.
"""

import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 80, 24
ESC = "\x1b"

# PC colour numbers to ANSI colour parameters (0-7).
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]

BLANK, FULL, UPPER, LOWER = 32, 219, 223, 220
LIGHT, MEDIUM, DARK = 176, 177, 178


def dim(colour):
    """The dark counterpart of a colour, for a background that cannot be bright."""
    return colour - 8 if colour >= 8 else colour


class Screen:
    """80 x 24 cells of (CP437 byte, foreground 0-15, background 0-7); rows and columns from 1."""

    def __init__(self, back=0):
        self.cells = [[[BLANK, 7, back] for _ in range(WIDTH)] for _ in range(HEIGHT)]

    def inside(self, row, col):
        return 1 <= row <= HEIGHT and 1 <= col <= WIDTH

    def put(self, row, col, ch, fg, bg=None):
        if not self.inside(row, col):
            return
        cell = self.cells[row - 1][col - 1]
        cell[0] = ch if isinstance(ch, int) else ord(ch)
        cell[1] = fg
        if bg is not None:
            cell[2] = bg

    def text(self, row, col, s, fg, bg=None):
        """Writes a text; bytes above 127 may be given as chr(n)."""
        for i, ch in enumerate(s):
            self.put(row, col + i, ord(ch), fg, bg)

    def fill(self, top, left, bottom, right, ch=BLANK, fg=7, bg=0):
        for row in range(top, bottom + 1):
            for col in range(left, right + 1):
                self.put(row, col, ch, fg, bg)

    def box(self, top, left, bottom, right, fg, bg=None, double=True):
        h, v, tl, tr, bl, br = (
            (205, 186, 201, 187, 200, 188) if double else (196, 179, 218, 191, 192, 217)
        )
        for col in range(left + 1, right):
            self.put(top, col, h, fg, bg)
            self.put(bottom, col, h, fg, bg)
        for row in range(top + 1, bottom):
            self.put(row, left, v, fg, bg)
            self.put(row, right, v, fg, bg)
        self.put(top, left, tl, fg, bg)
        self.put(top, right, tr, fg, bg)
        self.put(bottom, left, bl, fg, bg)
        self.put(bottom, right, br, fg, bg)

    # Pixels: each cell holds two square pixels, its upper and lower half (pixel rows 0-47).

    def halves(self, row, col):
        """The colours of a cell's two halves; a shaded cell counts as its stronger colour."""
        ch, fg, bg = self.cells[row - 1][col - 1]
        if ch in (FULL, DARK, MEDIUM):
            return fg, fg
        if ch == UPPER:
            return fg, bg
        if ch == LOWER:
            return bg, fg
        return bg, bg

    def set_halves(self, row, col, top, bottom, keep="top"):
        """Sets a cell from its two halves. A cell has one bright colour at most (the background
        is 0-7), so when both are bright one half is darkened: the one not kept, unless that one
        is dark gray, which would turn black."""
        cell = self.cells[row - 1][col - 1]
        if top >= 8 and bottom >= 8 and top != bottom:
            darken = "bottom" if keep == "top" else "top"
            if (bottom if darken == "bottom" else top) == 8:
                darken = keep
            if darken == "bottom":
                bottom = dim(bottom)
            else:
                top = dim(top)
        if top == bottom:
            cell[:] = [BLANK, 7, top] if top < 8 else [FULL, top, 0]
        elif bottom < 8:
            cell[:] = [UPPER, top, bottom]
        else:
            cell[:] = [LOWER, bottom, top]

    def pixel(self, py, col, colour):
        row = py // 2 + 1
        if colour is None or not self.inside(row, col):
            return
        top, bottom = self.halves(row, col)
        if py % 2 == 0:
            self.set_halves(row, col, colour, bottom, "top")
        else:
            self.set_halves(row, col, top, colour, "bottom")

    def sprite(self, py, col, rows, palette):
        """Paints rows of pixel strings; characters not in the palette are transparent."""
        for dy, line in enumerate(rows):
            for dx, key in enumerate(line):
                if key in palette:
                    self.pixel(py + dy, col + dx, palette[key])


# A chunky 6-pixel-high font for titles.
FONT = {
    "Q": [" #### ", "##  ##", "##  ##", "## ###", "##  ##", " ### #"],
    "U": ["##  ##", "##  ##", "##  ##", "##  ##", "##  ##", " #### "],
    "I": ["####", " ## ", " ## ", " ## ", " ## ", "####"],
    "L": ["##    ", "##    ", "##    ", "##    ", "##    ", "######"],
    "T": ["######", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  "],
    "A": [" #### ", "##  ##", "##  ##", "######", "##  ##", "##  ##"],
    "G": [" #### ", "##  ##", "##    ", "## ###", "##  ##", " #### "],
    " ": ["   "] * 6,
}


def title_mask(word, gap=1):
    """The word as pixel rows of '#' and blanks."""
    rows = [""] * 6
    for i, letter in enumerate(word):
        glyph = FONT[letter]
        for r in range(6):
            rows[r] += glyph[r] + (" " * gap if i < len(word) - 1 else "")
    return rows


def title_width(word, gap=1):
    return len(title_mask(word, gap)[0])


def paint_title(screen, py, col, word, colours, shadow=None, outline=None, gap=1):
    """Paints a title word in big pixel letters. colours: one colour, or one per letter."""
    mask = title_mask(word, gap)
    width = len(mask[0])
    if isinstance(colours, int):
        colours = [colours] * len(word)
    letter_at = []
    for i, letter in enumerate(word):
        letter_at += [i] * (len(FONT[letter][0]) + (gap if i < len(word) - 1 else 0))

    def on(y, x):
        return 0 <= y < 6 and 0 <= x < width and mask[y][x] == "#"

    if outline is not None:
        for y in range(-1, 7):
            for x in range(-1, width + 1):
                if not on(y, x) and any(on(y + a, x + b) for a in (-1, 0, 1) for b in (-1, 0, 1)):
                    screen.pixel(py + y, col + x, outline)
    if shadow is not None:
        for y in range(6):
            for x in range(width):
                if on(y, x) and not on(y + 1, x + 1):
                    screen.pixel(py + y + 1, col + x + 1, shadow)
    for y in range(6):
        for x in range(width):
            if on(y, x):
                screen.pixel(py + y, col + x, colours[letter_at[x]])


class Layout:
    FIELDS = (
        "SigColumn",
        "SigTopRow",
        "TextColumn",
        "TextTopRow",
        "KeyColumn",
        "KeyRow",
        "MessageColumn",
        "MessageRow",
        "SigColor",
        "TextColor",
    )

    def __init__(self, **values):
        for name in self.FIELDS:
            setattr(self, name, values[name])

    def numbers(self):
        return [getattr(self, name) for name in self.FIELDS]


# Room that must stay plain black blanks: what the door writes there is drawn on black, and a
# short entry leaves the rest of its room as the backdrop showed it.
SIG_WIDTH, TEXT_WIDTH, MESSAGE_WIDTH = 13, 55, 64


def wall_room(lay):
    cells = set()
    for k in range(10):
        cells |= {(lay.SigTopRow + k, lay.SigColumn + i) for i in range(SIG_WIDTH)}
        cells |= {(lay.TextTopRow + k, lay.TextColumn + i) for i in range(TEXT_WIDTH)}
    cells |= {(lay.MessageRow, lay.MessageColumn + i) for i in range(MESSAGE_WIDTH)}
    cells.add((lay.KeyRow, lay.KeyColumn))
    return cells


def clear_room(screen, lay):
    for row, col in wall_room(lay):
        screen.put(row, col, BLANK, 7, 0)
    # The last cell of the screen cannot be drawn: writing it scrolls the local screen.
    screen.put(HEIGHT, WIDTH, BLANK, 7, 0)


def legend(screen, lay, left, key_fg, word_fg, mark_fg, sep="  "):
    """The command keys, ending just before the command prompt; left is the frame's column."""
    items = [("A", "Add a line"), ("C", "Colour codes"), ("G", "Game"), ("other", "Leave")]
    parts = []
    for i, (key, word) in enumerate(items):
        if i:
            parts.append((sep, mark_fg))
        parts += [("[", mark_fg), (key, key_fg), ("] ", mark_fg), (word, word_fg)]
    parts += [("  ", word_fg), (chr(175), key_fg), (" ", word_fg)]
    length = sum(len(t) for t, _ in parts)
    col = lay.KeyColumn - length
    if col <= left + 1:
        raise SystemExit("the command keys do not fit left of the prompt")
    for text, fg in parts:
        screen.text(lay.KeyRow, col, text, fg, 0)
        col += len(text)


def wall_frame(s, lay, top, bottom, left, right, fg, bg, inner_fg, double=True):
    """The frame around the wall: entries above a rule, the command keys and message line below.

    The signatures and the texts are parted by a thin line that joins the frame and the rule."""
    s.fill(top + 1, left + 1, bottom - 1, right - 1)
    s.box(top, left, bottom, right, fg, bg, double)
    rule = lay.KeyRow - 1
    split = lay.TextColumn - 2
    for col in range(left + 1, right):
        s.put(rule, col, 196, inner_fg, 0)
    s.put(rule, left, 199 if double else 195, fg, bg)
    s.put(rule, right, 182 if double else 180, fg, bg)
    s.put(top, split, 209 if double else 194, fg, bg)
    for row in range(top + 1, rule):
        s.put(row, split, 179, inner_fg, 0)
    s.put(rule, split, 193, inner_fg, 0)


def centred(s, row, text, fg, bg, left=1, right=WIDTH):
    s.text(row, left + (right - left + 1 - len(text)) // 2, text, fg, bg)


# ---------------------------------------------------------------------------------------------
# SEAFLOOR: under water, a framed wall between the surface and the sandy floor.


def seafloor():
    lay = Layout(
        SigColumn=5,
        SigTopRow=8,
        TextColumn=21,
        TextTopRow=8,
        KeyColumn=76,
        KeyRow=19,
        MessageColumn=9,
        MessageRow=20,
        SigColor=14,
        TextColor=11,
    )
    rnd = random.Random("SEAFLOOR")
    s = Screen(back=1)

    # Water: bright ripples at the surface, blue below.
    for col in range(1, WIDTH + 1):
        wave = (col // 3) % 4
        s.pixel(0, col, 11)
        s.pixel(1, col, 11 if wave == 0 else 3)
        s.pixel(2, col, 3 if wave in (0, 1) else 1)
    word = "QUILLTAG"
    title_col = (WIDTH - title_width(word)) // 2 + 1
    for row in range(3, 22):
        for col in range(1, WIDTH + 1):
            if row < 7 and title_col - 2 <= col <= title_col + title_width(word) + 1:
                continue
            roll = rnd.random()
            if roll < 0.04:
                s.put(row, col, 247, 3, 1)  # drifting ripples
            elif roll < 0.055:
                s.put(row, col, 250, 9, 1)

    paint_title(s, 4, title_col, word, 11, shadow=0)
    centred(s, 6, " " + chr(247) + " beneath the waves " + chr(247) + " ", 11, 1)
    # Fish and rising bubbles beside the title.
    s.text(3, 3, "><(((" + chr(167) + ">", 14, 1)
    s.text(5, 8, "><" + chr(167) + ">", 12, 1)
    s.text(4, 70, "<" + chr(167) + ")))><", 13, 1)
    s.text(6, 66, "<" + chr(167) + "><", 10, 1)
    for col, top, count in ((10, 2, 3), (77, 3, 4)):
        for i, ch in enumerate((250, 248, 111, 79)[:count]):
            s.put(top + i, col + (i % 2), ch, 11 if i else 9, 1)

    top, bottom, left, right = 7, 21, 3, 78
    wall_frame(s, lay, top, bottom, left, right, 11, 1, 3)
    centred(s, top, " the wall ", 15, 1, lay.TextColumn - 1, right)
    legend(s, lay, left, 14, 7, 3)

    # Kelp swaying up both sides.
    for base, height, phase in ((1, 30, 0), (80, 26, 3)):
        for i in range(height):
            sway = (0, 0, 0, 1, 1, 1)[(i + phase) % 6]
            col = base + sway if base < 40 else base - sway
            s.pixel(43 - i, col, 10 if i % 5 else 2)
            if i % 6 == 4:
                s.pixel(42 - i, col + (1 if base < 40 else -1), 2)

    # Sand with ripples, pebbles, rocks, a shell and a starfish.
    ground = [44, 44, 43, 43, 43, 44, 44, 45, 45, 44, 43, 43, 44, 45, 45, 45]
    for col in range(1, WIDTH + 1):
        top_py = ground[(col // 5) % len(ground)]
        for py in range(top_py, 48):
            colour = 14 if py == top_py else 6
            if py > top_py and rnd.random() < 0.08:
                colour = 14
            s.pixel(py, col, colour)
    for rock_col, rock in ((7, [" 88 ", "8888"]), (33, [" 8 ", "888"]), (52, ["  88  ", " 8878 ", "888888"]), (73, [" 8888 ", "888888", "888888", "888888"])):
        s.sprite(46 - len(rock), rock_col, rock, {"8": 8, "7": 7})
    for weed_col, height in ((17, 6), (25, 4), (45, 7), (61, 5)):
        for i in range(height):
            s.pixel(44 - i, weed_col + ((i // 2) % 2), 10 if i % 3 else 2)
    s.put(23, 39, "*", 12, 6)
    s.put(24, 58, 232, 13, 6)
    s.put(24, 14, 229, 15, 6)
    s.put(24, 66, 248, 15, 6)

    clear_room(s, lay)
    return "SEAFLOOR", s, lay


# ---------------------------------------------------------------------------------------------
# BRICKWAL: a red brick wall with a tag sprayed on it and a black board bolted to it.


def brickwal():
    lay = Layout(
        SigColumn=6,
        SigTopRow=7,
        TextColumn=22,
        TextTopRow=7,
        KeyColumn=75,
        KeyRow=18,
        MessageColumn=10,
        MessageRow=19,
        SigColor=10,
        TextColor=15,
    )
    rnd = random.Random("BRICKWAL")
    s = Screen()

    # Bricks: courses of three pixel rows (two of brick, one of mortar), bricks eight pixels long.
    for py in range(44):
        course, line = divmod(py, 3)
        for col in range(1, WIDTH + 1):
            offset = 4 if course % 2 else 0
            if line == 2 or (col + offset) % 8 == 0:
                colour = 7 if (col * 7 + py) % 11 else 8
            else:
                colour = 4
            s.pixel(py, col, colour)
    # Weathered bricks here and there.
    for _ in range(34):
        course = rnd.randrange(15)
        start = rnd.randrange(0, 10) * 8 + (4 if course % 2 else 0) + 1
        shade = rnd.choice([6, 12, 12, 8])
        for x in range(start, start + 7):
            for y in range(2):
                if rnd.random() < 0.7:
                    s.pixel(course * 3 + y, x, shade)

    word = "QUILLTAG"
    col = (WIDTH - title_width(word)) // 2 + 1
    paint_title(s, 3, col, word, [14, 11, 10, 13, 14, 11, 15, 10], outline=0)

    # The board: a black panel in a steel frame, bolted at its corners.
    top, bottom, left, right = 6, 20, 3, 78
    wall_frame(s, lay, top, bottom, left, right, 15, 0, 8, double=False)
    for corner in ((top, left), (top, right), (bottom, left), (bottom, right)):
        s.put(*corner, 254, 8, 0)
    centred(s, top, " write on the wall ", 12, 0, lay.TextColumn - 1, right)
    legend(s, lay, left, 12, 7, 8)

    # Kerb and pavement; the slab joints fall on every tenth column, the last one included.
    for col in range(1, WIDTH + 1):
        s.pixel(44, col, 0)
        s.pixel(45, col, 7)
        for py in (46, 47):
            s.pixel(py, col, 0 if col % 10 == 0 else 8)

    clear_room(s, lay)
    return "BRICKWAL", s, lay


# ---------------------------------------------------------------------------------------------
# QUILLTAG: a parchment scroll with a quill; the fallback theme, so it keeps the default layout.


def feather(s, tip, nib, width, vane=(15, 7), shaft=8, outline=6):
    """A quill from its tip down to its nib: vanes widest past the middle, a bare shaft below."""
    (ty, tx), (ny, nx) = tip, nib
    dy, dx = ty - ny, tx - nx
    length = (dx * dx + dy * dy) ** 0.5
    margin = int(width) + 2
    shape = {}
    for py in range(min(ty, ny) - margin, max(ty, ny) + margin + 1):
        for col in range(min(tx, nx) - margin, max(tx, nx) + margin + 1):
            ry, rx = py - ny, col - nx
            t = (rx * dx + ry * dy) / (length * length)
            d = (rx * dy - ry * dx) / length
            if not -0.02 <= t <= 1.02:
                continue
            if abs(d) < 0.6:
                shape[py, col] = 0 if t < 0.1 else shaft
            elif t > 0.28:
                half = width * (math.sin(math.pi * min(1, (t - 0.28) / 0.74)) ** 0.6)
                if d > 0:
                    half *= 0.7
                if abs(d) <= half:
                    barb = int(t * length * 1.2 + abs(d) * 0.8) % 3 == 0
                    shape[py, col] = vane[1] if barb else vane[0]
    for (py, col), colour in shape.items():
        for ay, ax in ((-1, 0), (1, 0), (0, -1), (0, 1)):
            if (py + ay, col + ax) not in shape:
                s.pixel(py + ay, col + ax, outline)
    for (py, col), colour in shape.items():
        s.pixel(py, col, colour)


def quilltag():
    lay = Layout(
        SigColumn=6,
        SigTopRow=9,
        TextColumn=22,
        TextTopRow=9,
        KeyColumn=71,
        KeyRow=20,
        MessageColumn=9,
        MessageRow=22,
        SigColor=11,
        TextColor=3,
    )
    rnd = random.Random("QUILLTAG")
    s = Screen()

    # Parchment, darker towards its edges, between two rolls; columns 1 and 80 stay dark.
    for row in range(1, 25):
        for col in range(2, 80):
            edge = min(col - 2, 79 - col, row - 1, 24 - row)
            roll = rnd.random()
            if edge == 0 or (edge == 1 and roll < 0.5):
                ch = MEDIUM
            elif roll < 0.06:
                ch = MEDIUM
            else:
                ch = DARK
            s.put(row, col, ch, 14, 6)
    for col in range(2, 80):
        for py, colour in ((0, 6), (1, 14), (2, 14), (3, 6), (44, 6), (45, 14), (46, 14), (47, 6)):
            s.pixel(py, col, colour)
    for col in (2, 79):
        for py in (0, 1, 2, 3, 44, 45, 46, 47):
            s.pixel(py, col, 6)

    paint_title(s, 4, 6, "QUILLTAG", 0)
    s.text(7, 7, " ten lines, written in ink ", 14, 6)
    feather(s, (2, 78), (10, 62), 4.0, outline=0)
    well = ["  111  ", " 00000 ", "0000000", "0001000", "0000000"]
    s.sprite(9, 59, well, {"0": 0, "1": 1, "9": 9})

    top, bottom, left, right = 8, 23, 3, 78
    wall_frame(s, lay, top, bottom, left, right, 0, 6, 6)
    legend(s, lay, left, 14, 6, 6, sep=" " + chr(250) + " ")

    clear_room(s, lay)
    return "QUILLTAG", s, lay


# ---------------------------------------------------------------------------------------------
# REDBONE: dark red, dripping, with crossed bones.


def crossbones(s, py, col, size, colour, knob):
    """Two bones crossed, with knobbed ends, in a square of size pixels."""
    ends = [((0, 0), (size - 1, size - 1)), ((0, size - 1), (size - 1, 0))]
    for (ay, ax), (by, bx) in ends:
        steps = size * 2
        for i in range(steps + 1):
            y = ay + (by - ay) * i / steps
            x = ax + (bx - ax) * i / steps
            s.pixel(py + round(y), col + round(x), colour)
            s.pixel(py + round(y), col + round(x) + 1, colour)
        for (ey, ex), (oy, ox) in (((ay, ax), (by, bx)), ((by, bx), (ay, ax))):
            sy = 1 if oy > ey else -1
            sx = 1 if ox > ex else -1
            kx = col + ex + (1 if sx < 0 else 0)
            for ky, kx2 in ((py + ey - sy, kx), (py + ey, kx - sx), (py + ey - sy, kx - sx)):
                s.pixel(ky, kx2, knob)


def redbone():
    lay = Layout(
        SigColumn=5,
        SigTopRow=9,
        TextColumn=21,
        TextTopRow=9,
        KeyColumn=76,
        KeyRow=20,
        MessageColumn=8,
        MessageRow=21,
        SigColor=12,
        TextColor=7,
    )
    rnd = random.Random("REDBONE")
    s = Screen()

    # Dark red shading, thickest at the top and the bottom.
    for row in range(1, 25):
        for col in range(1, 81):
            depth = min(row - 1, 24 - row)
            roll = rnd.random()
            if depth < 1:
                ch = DARK if roll < 0.7 else MEDIUM
            elif depth < 3:
                ch = MEDIUM if roll < 0.6 else LIGHT
            elif depth < 5:
                ch = LIGHT if roll < 0.6 else BLANK
            else:
                ch = LIGHT if roll < 0.15 else BLANK
            s.put(row, col, ch, 4, 0)
    # Drips running down from the top edge.
    for col in range(1, 81):
        length = rnd.choice([1, 1, 1, 2, 2, 3, 5]) if col % 4 else rnd.choice([6, 8, 10])
        for py in range(length):
            s.pixel(py, col, 4)
        s.pixel(length, col, 4 if length < 3 else 12)

    crossbones(s, 3, 2, 9, 15, 7)
    crossbones(s, 3, 69, 9, 15, 7)

    word = "QUILLTAG"
    col = (WIDTH - title_width(word)) // 2 + 1
    paint_title(s, 3, col, word, 12, shadow=4, outline=0)
    centred(s, 7, " " + chr(254) + " R E D B O N E " + chr(254) + " ", 12, 0)

    top, bottom, left, right = 8, 22, 2, 79
    wall_frame(s, lay, top, bottom, left, right, 4, 0, 4)
    for corner in ((top, left), (top, right), (bottom, left), (bottom, right)):
        s.put(*corner, 254, 7, 0)
    legend(s, lay, left, 12, 7, 4)

    # Bones lying at the foot of the wall.
    for py, col, length in ((46, 6, 9), (45, 30, 7), (46, 51, 11), (45, 70, 6)):
        for x in range(length):
            s.pixel(py, col + x, 7)
        for y in (-1, 1):
            s.pixel(py + y, col - 1, 15)
            s.pixel(py + y, col + length, 15)

    clear_room(s, lay)
    return "REDBONE", s, lay


THEMES = [seafloor, brickwal, quilltag, redbone]

# ---------------------------------------------------------------------------------------------
# Output.


def colour_sequence(fg, bg):
    intensity = 1 if 8 <= fg <= 15 else 0
    return "%s[%d;%d;%dm" % (ESC, intensity, 30 + ANSI_OF_PC[fg & 7], 40 + ANSI_OF_PC[bg & 7])


def backdrop_bytes(screen):
    """One line per row: cursor position, then the cells with a colour sequence where they change.

    The screen is cleared to black before the backdrop is drawn, so black blanks at the end of a
    row are left out; row 24 never writes column 80."""
    out = bytearray()
    for row in range(1, HEIGHT + 1):
        cells = screen.cells[row - 1]
        last = WIDTH if row < HEIGHT else WIDTH - 1
        while last > 0 and cells[last - 1][0] == BLANK and cells[last - 1][2] == 0:
            last -= 1
        line = bytearray(("%s[%d;1H" % (ESC, row)).encode("ascii"))
        fg = bg = None
        for ch, cfg, cbg in cells[:last]:
            need_fg = ch != BLANK
            need_bg = ch != FULL
            if (need_fg and cfg != fg) or (need_bg and cbg != bg) or fg is None:
                fg = cfg if need_fg or fg is None else fg
                bg = cbg if need_bg or bg is None else bg
                line += colour_sequence(fg, bg).encode("ascii")
            line.append(ch)
        out += line + b"\r\n"
    return bytes(out)


def layout_bytes(lay):
    return b"".join(b"%d\r\n" % n for n in lay.numbers())


def check(name, screen, lay, data):
    """Refuses a theme that would misbehave when the door shows it."""
    problems = []
    for field in Layout.FIELDS:
        if not isinstance(getattr(lay, field), int):
            problems.append("%s is not a whole number" % field)
    if not (1 <= lay.SigTopRow and lay.SigTopRow + 9 <= HEIGHT):
        problems.append("signature rows leave rows 1-24")
    if not (1 <= lay.TextTopRow and lay.TextTopRow + 9 <= HEIGHT):
        problems.append("text rows leave rows 1-24")
    if not (1 <= lay.SigColumn and lay.SigColumn + SIG_WIDTH - 1 <= WIDTH):
        problems.append("signatures do not fit")
    if not (1 <= lay.TextColumn and lay.TextColumn + TEXT_WIDTH - 1 <= WIDTH):
        problems.append("texts do not fit")
    last_message_col = WIDTH - 1 if lay.MessageRow == HEIGHT else WIDTH
    if not (1 <= lay.MessageColumn and lay.MessageColumn + MESSAGE_WIDTH - 1 <= last_message_col):
        problems.append("the message line does not fit")
    if not (1 <= lay.MessageRow <= HEIGHT and 1 <= lay.KeyRow <= HEIGHT):
        problems.append("prompt or message row outside rows 1-24")
    if not (1 <= lay.KeyColumn < WIDTH):
        problems.append("the command prompt needs a column after it")
    if not (0 <= lay.SigColor <= 15 and 0 <= lay.TextColor <= 15):
        problems.append("colours outside 0-15")
    for row, col in sorted(wall_room(lay)):
        ch, _, bg = screen.cells[row - 1][col - 1]
        if ch != BLANK or bg != 0:
            problems.append("cell row %d column %d of the wall room is not a black blank" % (row, col))
            break
    if screen.cells[HEIGHT - 1][WIDTH - 1][0] != BLANK or screen.cells[HEIGHT - 1][WIDTH - 1][2]:
        problems.append("row 24 column 80 is drawn, but cannot be written without a scroll")
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        if not line.startswith(b"\x1b[%d;1H" % number):
            problems.append("line %d does not start at its row" % number)
        # Every escape sequence is a cursor position or a full colour sequence and ends in its line.
        i = 0
        while i < len(line):
            b = line[i]
            if b == 27:
                end = i + 1
                while end < len(line) and not chr(line[end]).isalpha():
                    end += 1
                if end >= len(line):
                    problems.append("line %d: an escape sequence does not end" % number)
                    break
                seq = line[i : end + 1].decode("ascii", "replace")
                if not (seq == "\x1b[%d;1H" % number or _full_colour(seq)):
                    problems.append("line %d: unexpected sequence %r" % (number, seq))
                i = end + 1
                continue
            if b < 32 or b in (96, 127):
                problems.append("line %d: control or colour-code byte %d" % (number, b))
            i += 1
    if problems:
        raise SystemExit("%s: %s" % (name, "; ".join(problems)))


def _full_colour(seq):
    parts = seq[2:-1].split(";")
    return (
        seq.startswith("\x1b[")
        and seq.endswith("m")
        and len(parts) == 3
        and parts[0] in ("0", "1")
        and parts[1] in ["3%d" % i for i in range(8)]
        and parts[2] in ["4%d" % i for i in range(8)]
    )


SAMPLE_SIGS = [
    "Anonymous    ",
    "NightOwl     ",
    "Sysop        ",
    "ZeroCool     ",
    "Marigold     ",
    "The Wanderer ",
    "Captain Q    ",
    "Lurker       ",
    "Pixel Pusher ",
    "Mr. Longname1",
]
SAMPLE_TEXTS = [
    "First! The wall is open again, leave a line for us.",
    "Anyone up for a game of chess on the message base?",
    "Reminder: the file area gets its new uploads on Friday.",
    "Greetings from the night shift. Quiet modem tonight.",
    "Lost my password again... thank you for the reset.",
    "This line is exactly fifty-five characters long, see?!",
    "Ahoy from the west coast, 2400 baud and proud of it.",
    "Just looking around. Nice wall you have here.",
    "Who drew this backdrop? Looks great in colour.",
    "A text of full width: 1234567890123456789012345678901234",
]


def preview_bytes(backdrop, lay):
    """What a caller sees: the redraw, a full wall, the prompt and the "You say:" field."""
    out = bytearray(colour_sequence(14, 0).encode() + b"\x1b[2J")
    out += backdrop.replace(b"\r\n", b"")
    for k in range(10):
        sig = SAMPLE_SIGS[k][:SIG_WIDTH].ljust(SIG_WIDTH, "-")
        text = SAMPLE_TEXTS[k][:TEXT_WIDTH].ljust(TEXT_WIDTH, ".")
        out += b"\x1b[%d;%dH" % (lay.SigTopRow + k, lay.SigColumn)
        out += colour_sequence(lay.SigColor, 0).encode() + sig.encode("ascii")
        out += b"\x1b[%d;%dH" % (lay.TextTopRow + k, lay.TextColumn)
        out += colour_sequence(lay.TextColor, 0).encode() + text.encode("ascii")
    out += b"\x1b[%d;%dH" % (lay.KeyRow, lay.KeyColumn) + colour_sequence(7, 0).encode() + b"_"
    out += b"\x1b[%d;%dH" % (lay.MessageRow, lay.MessageColumn)
    out += colour_sequence(11, 0).encode() + b"You say:"
    out += b"\x1b[%d;%dH" % (lay.MessageRow, lay.MessageColumn + 9)
    typed = b"Hello wall!"
    out += colour_sequence(15, 1).encode() + typed + b" " * (55 - len(typed))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description="Builds the shipped themes.")
    parser.add_argument("--out", default=os.path.join(top, "themes"))
    parser.add_argument("--preview", help="also write <NAME>.preview.ans files here")
    parser.add_argument("--png", help="also render the previews to <NAME>.png here (ansilove)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for make in THEMES:
        name, screen, lay = make()
        data = backdrop_bytes(screen)
        check(name, screen, lay, data)
        with open(os.path.join(args.out, name + ".ANS"), "wb") as f:
            f.write(data)
        with open(os.path.join(args.out, name + ".POS"), "wb") as f:
            f.write(layout_bytes(lay))
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            with open(os.path.join(args.preview, name + ".preview.ans"), "wb") as f:
                f.write(preview_bytes(data, lay))
        if args.png:
            os.makedirs(args.png, exist_ok=True)
            with tempfile.TemporaryDirectory() as tmp:
                source = os.path.join(tmp, name + ".ans")
                with open(source, "wb") as f:
                    f.write(preview_bytes(data, lay))
                target = os.path.join(args.png, name + ".png")
                subprocess.run(["ansilove", "-q", "-o", target, source], check=True,
                               stdout=subprocess.DEVNULL)
        print("%-8s %5d bytes  layout %s" % (name, len(data), ",".join(map(str, lay.numbers()))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
