#!/usr/bin/env python3
"""The wall's web page in a real browser (Debian's chromium, headless).

quilltag-admin web writes the page; these tests load it over HTTP and check what the browser
shows against the door's own screen model of the same wall (quilltag-admin preview on the
terminal): every character at its row and column, and its colours as the browser computed
them. Hostile entries must show as text, the page must fit a phone's width without breaking a
line, and a posting made on the door under --follow must reach the open page without a reload.

    run_web.py --binary build/quilltag --admin build/quilltag-admin --source .
    run_web.py ... --screenshot docs/web/SEAFLOOR.png    # the picture in the guide
"""

import argparse
import functools
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import doorlab  # noqa: E402

ADMIN = None
DEFAULT_WAIT = 30.0

# The PC's sixteen colours as a browser reports them, written out here rather than taken from
# the program: the check must not share the table it checks.
PALETTE = ["rgb(0, 0, 0)", "rgb(0, 0, 170)", "rgb(0, 170, 0)", "rgb(0, 170, 170)",
           "rgb(170, 0, 0)", "rgb(170, 0, 170)", "rgb(170, 85, 0)", "rgb(170, 170, 170)",
           "rgb(85, 85, 85)", "rgb(85, 85, 255)", "rgb(85, 255, 85)", "rgb(85, 255, 255)",
           "rgb(255, 85, 85)", "rgb(255, 85, 255)", "rgb(255, 255, 85)", "rgb(255, 255, 255)"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

# (signature, text) as the wall file holds them, and what a caller sees of each.
HOSTILE = [
    ((b"`@Bob", b"<script>alert(1)</script>"),
     ("Bob", "<script>alert(1)</script>")),
    ((b"</div>", b"`4red `9blue `%white&amp; \"quoted\" 'single'`"),
     ("</div>", "red blue white&amp; \"quoted\" 'single'")),
    ((b"Ctl\x1b[31m", b"bell\x07esc\x1b[2Jdel\x7f end`"),
     ("Ctl [31m", "bell esc [2Jdel  end")),
    ((b"Joe", b"\xb0\xb1\xb2\xdb box \xc9\xcd\xbb"),
     ("Joe", "░▒▓█ box ╔═╗")),
    ((b"Tick`", b"`"),
     ("Tick", "`")),
    ((b"<img src=x>", b"<img src=x onerror=alert(2)>"),
     ("<img src=x>", "<img src=x onerror=alert(2)>")),
    ((b"Amp&", b"&lt;b&gt; is not bold & \\u003c"),
     ("Amp&", "&lt;b&gt; is not bold & \\u003c")),
    ((b"`%", b"`%"), ("", "")),
    ((b"S9", b"nine"), ("S9", "nine")),
    ((b"S10", b"ten"), ("S10", "ten")),
]

GRID_SCRIPT = r"""(() => {
  const screen = document.querySelector('#wall .screen');
  const rows = [...screen.querySelectorAll('.row')];
  return rows.map(row => {
    const cells = [];
    for (const span of row.children) {
      const style = getComputedStyle(span);
      for (const ch of span.textContent) cells.push([ch, style.color, style.backgroundColor]);
    }
    return cells;
  });
})()"""

# Where each character's box lies: left edges and the row's top, for the alignment check.
PLACES_SCRIPT = r"""(() => {
  const rows = [...document.querySelectorAll('#wall .screen .row')];
  return rows.map(row => {
    const lefts = [];
    let top = null;
    for (const span of row.children) {
      const text = span.firstChild;
      if (!text) continue;
      for (let i = 0; i < text.length; ++i) {
        const range = document.createRange();
        range.setStart(text, i);
        range.setEnd(text, i + 1);
        const box = range.getBoundingClientRect();
        lefts.push(box.left);
        if (top === null) top = box.top;
      }
    }
    return {lefts: lefts, top: top, height: row.getBoundingClientRect().height};
  });
})()"""


def wall_file(entries):
    return doorlab.wall_bytes([raw for raw, _ in entries])


def history_file(entries, posted=1797170400):
    """QTHIST.0 holding the entries as lines that stood on the wall, a minute apart (the field
    escapes as docs/sysop-tool.md gives them)."""
    def field(raw):
        out = b""
        for byte in raw:
            if byte == 0x5c:
                out += b"\\\\"
            elif byte < 32 or byte == 127:
                out += b"\\x%02x" % byte
            else:
                out += bytes([byte])
        return out
    data = b"next\t%d\n" % (len(entries) + 1)
    for k, ((sig, text), _) in enumerate(entries):
        data += (b"line\t%d\t%d\t0\t0\t" % (k + 1, posted + 60 * k) + field(sig) + b"\t" +
                 field(text) + b"\tCaller\t\t\t\t\n")
    return data


def layout(folder, theme):
    with open(os.path.join(folder.path, theme + ".POS")) as f:
        numbers = [int(line) for line in f.read().split()[:10]]
    keys = ["SigColumn", "SigTopRow", "TextColumn", "TextTopRow", "KeyColumn", "KeyRow",
            "MessageColumn", "MessageRow", "SigColor", "TextColor"]
    return dict(zip(keys, numbers))


def door_screen(folder, theme):
    """The door's screen model of the wall (rows 1-24): per row a list of (char, fore, back)."""
    out = subprocess.run([ADMIN, "--dir", folder.path, "preview", theme], capture_output=True,
                         check=True, timeout=DEFAULT_WAIT).stdout.decode("utf-8")
    rows = []
    for line in out.split("\n")[:24]:
        cells = []
        fore = back = 7
        for match in re.finditer(r"\x1b\[0;(1;)?3(\d);4(\d)m|\x1b\[0m|(.)", line):
            if match.group(4) is not None:
                cells.append((match.group(4), fore, back))
            elif match.group(2) is not None:
                fore = ANSI_TO_PC[int(match.group(2))] + (8 if match.group(1) else 0)
                back = ANSI_TO_PC[int(match.group(3))]
        rows.append(cells)
    return rows


class Site:
    """A web server on a free local port serving a folder, as the sysop's would."""

    def __init__(self, path):
        handler = functools.partial(QuietHandler, directory=path)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def wait_until(predicate, what, timeout=DEFAULT_WAIT):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class WebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = browser.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.folder = doorlab.DoorFolder(doorlab.SOURCE, prefix="quilltag-web-")
        self.out = tempfile.mkdtemp(prefix="quilltag-site-")
        self.site = Site(self.out)
        self.processes = []
        self.browser.events.clear()
        self.browser.page("Emulation.clearDeviceMetricsOverride")

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.site.close()
        self.folder.remove()
        shutil.rmtree(self.out, ignore_errors=True)

    def write_web(self, *extra):
        subprocess.run([ADMIN, "--dir", self.folder.path, "web", self.out, *extra], check=True,
                       capture_output=True, timeout=DEFAULT_WAIT)

    def grid(self):
        return self.browser.evaluate(GRID_SCRIPT)

    def row_text(self, grid, row):
        return "".join(cell[0] for cell in grid[row - 1])

    def assert_matches_door(self, theme):
        expected = door_screen(self.folder, theme)
        grid = self.grid()
        self.assertEqual(len(grid), 25)
        for row in range(1, 25):
            with self.subTest(row=row):
                shown = grid[row - 1]
                self.assertEqual(len(shown), 80)
                self.assertEqual("".join(c[0] for c in shown),
                                 "".join(c[0] for c in expected[row - 1]))
                self.assertEqual([(c[1], c[2]) for c in shown],
                                 [(PALETTE[f], PALETTE[b]) for _, f, b in expected[row - 1]])
        self.assertEqual(self.row_text(grid, 25).strip(), "")
        return grid

    def assert_on_the_grid(self):
        """Every character sits in its column: one width for all, one line per row."""
        places = self.browser.evaluate(PLACES_SCRIPT)
        first = places[0]
        width = (first["lefts"][79] - first["lefts"][0]) / 79
        self.assertGreater(width, 0)
        for row, place in enumerate(places, 1):
            with self.subTest(row=row):
                self.assertEqual(len(place["lefts"]), 80)
                for col, left in enumerate(place["lefts"]):
                    self.assertAlmostEqual(left, first["lefts"][0] + col * width, delta=0.6)
                # One line per row: a row that broke would be twice as high.
                self.assertAlmostEqual(place["height"], first["height"], delta=0.6)
                self.assertAlmostEqual(place["top"] - places[0]["top"],
                                       (row - 1) * first["height"], delta=1.0)

    def test_every_theme_shows_the_door_screen_of_a_hostile_wall(self):
        self.folder.write("Wall.0", wall_file(HOSTILE))
        for theme in ("SEAFLOOR", "BRICKWAL", "QUILLTAG", "REDBONE"):
            with self.subTest(theme=theme):
                self.write_web("--theme", theme)
                self.browser.open(self.site.url)
                grid = self.assert_matches_door(theme)
                self.assert_on_the_grid()
                # The entries at their places, as written out here.
                lay = layout(self.folder, theme)
                for k, (_, (sig, text)) in enumerate(HOSTILE):
                    sig_row = self.row_text(grid, lay["SigTopRow"] + k)
                    text_row = self.row_text(grid, lay["TextTopRow"] + k)
                    column = lay["SigColumn"] - 1
                    self.assertEqual(sig_row[column:column + len(sig)], sig)
                    column = lay["TextColumn"] - 1
                    self.assertEqual(text_row[column:column + len(text)], text)

    def test_hostile_entries_are_only_text(self):
        self.folder.write("Wall.0", wall_file(HOSTILE))
        self.write_web("--theme", "SEAFLOOR")
        self.browser.open(self.site.url)
        self.browser.pump(0.5)
        page = self.browser.evaluate("""(() => ({
            scripts: [...document.scripts].map(s => s.getAttribute('src')),
            tags: [...new Set([...document.querySelectorAll('#wall *')].map(e => e.tagName))],
            links: [...document.querySelectorAll('#wall a')].map(a => a.getAttribute('href')),
            images: document.images.length,
            handlers: [...document.querySelectorAll('*')].filter(
                e => [...e.attributes].some(a => a.name.startsWith('on'))).length,
            items: [...document.querySelectorAll('#wall li')].map(li => li.textContent),
            sigs: [...document.querySelectorAll('#wall li')].map(
                li => (li.querySelector('.sig') || {textContent: ''}).textContent),
            texts: [...document.querySelectorAll('#wall li .text')].map(e => e.textContent),
            hidden: document.querySelector('#wall .screen').getAttribute('aria-hidden'),
            policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')
                .getAttribute('content'),
        }))()""")
        self.assertEqual(page["scripts"], ["wall.js"])
        self.assertLessEqual(set(page["tags"]), {"DIV", "SPAN", "SECTION", "H1", "OL", "LI",
                                                 "TIME", "NAV", "A"})
        self.assertEqual(page["links"], ["history.html"])  # the page's own link, and no other
        self.assertEqual(page["images"], 0)
        self.assertEqual(page["handlers"], 0)
        self.assertEqual(page["hidden"], "true")
        self.assertIn("script-src 'self'", page["policy"])
        self.assertEqual(page["sigs"], [sig for _, (sig, _) in HOSTILE])
        self.assertEqual(page["texts"], [text for _, (_, text) in HOSTILE])
        methods = self.browser.event_methods()
        self.assertNotIn("Page.javascriptDialogOpening", methods)
        self.assertNotIn("Runtime.exceptionThrown", methods)
        # Nothing the policy had to refuse: the page asks only for its own files.
        refused = [e for e in self.browser.events if e.get("method") == "Log.entryAdded"
                   and "Content Security Policy" in e["params"]["entry"].get("text", "")]
        self.assertEqual(refused, [])
        # The data files parse, and hold the same entries.
        with open(os.path.join(self.out, "wall.json"), encoding="utf-8") as f:
            wall = json.load(f)
        self.assertEqual([e["textShown"] for e in wall["entries"]],
                         [text for _, (_, text) in HOSTILE])
        self.assertEqual(wall["entries"][2]["signature"], "Ctl\x1b[31m")
        self.assertEqual("".join(r["text"] for r in wall["entries"][1]["textRuns"]),
                         HOSTILE[1][1][1])
        ElementTree.parse(os.path.join(self.out, "feed.xml"))

    def test_a_hostile_history_is_only_text(self):
        self.folder.write("Wall.0", wall_file(HOSTILE))
        self.folder.write("QTHIST.0", history_file(HOSTILE))
        self.write_web("--theme", "SEAFLOOR")
        self.browser.open(self.site.url + "history.html")
        self.browser.pump(0.5)
        page = self.browser.evaluate("""(() => ({
            scripts: document.scripts.length,
            tags: [...new Set([...document.querySelectorAll('body *')].map(e => e.tagName))],
            links: [...document.querySelectorAll('a')].map(a => a.getAttribute('href')),
            images: document.images.length,
            handlers: [...document.querySelectorAll('*')].filter(
                e => [...e.attributes].some(a => a.name.startsWith('on'))).length,
            texts: [...document.querySelectorAll('li .text')].map(e => e.textContent),
            times: [...document.querySelectorAll('li time')].map(e => e.getAttribute('datetime')),
        }))()""")
        self.assertEqual(page["scripts"], 0)
        self.assertLessEqual(set(page["tags"]), {"MAIN", "H1", "NAV", "A", "OL", "LI", "TIME",
                                                 "SPAN"})
        self.assertEqual(set(page["links"]), {"index.html"})
        self.assertEqual(page["images"], 0)
        self.assertEqual(page["handlers"], 0)
        # Newest first, each as the caller sees it, with its time.
        self.assertEqual(page["texts"], [text for _, (_, text) in reversed(HOSTILE)])
        self.assertEqual(page["times"][0], "2026-12-13T14:09:00Z")
        self.assertNotIn("Page.javascriptDialogOpening", self.browser.event_methods())

    def test_a_phone_sees_the_whole_grid_without_a_broken_line(self):
        self.folder.write("Wall.0", wall_file(HOSTILE))
        self.write_web("--theme", "SEAFLOOR")
        for width in (360, 320):
            with self.subTest(width=width):
                self.browser.set_width(width)
                self.browser.open(self.site.url)
                box = self.browser.evaluate("""(() => {
                    const screen = document.querySelector('#wall .screen');
                    const box = screen.getBoundingClientRect();
                    return {right: box.right, overflow: screen.scrollWidth - screen.clientWidth,
                            page: document.documentElement.scrollWidth};
                })()""")
                self.assertLessEqual(box["right"], width)
                self.assertLessEqual(box["overflow"], 0)
                self.assertLessEqual(box["page"], width)
                self.assert_on_the_grid()

    def test_a_posting_under_follow_reaches_the_open_page_without_a_reload(self):
        self.folder.write("Wall.0", doorlab.wall_bytes(doorlab.SAMPLE_WALL))
        follower = subprocess.Popen(
            [ADMIN, "--dir", self.folder.path, "web", self.out, "--theme", "SEAFLOOR",
             "--follow"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.processes.append(follower)
        wait_until(lambda: os.path.exists(os.path.join(self.out, "wall.json")),
                   "the first web files")
        self.browser.open(self.site.url)
        self.browser.evaluate("window.quilltagMark = 'the same page'")
        self.assertNotIn("Fresh from the door", self.browser.evaluate("document.body.innerText"))

        door = doorlab.Door(doorlab.BINARY, self.folder, 2, console=False)
        try:
            door.caller.wait_text(doorlab.SAMPLE_WALL[9][1])
            door.send("a")
            door.wait_editing()
            door.send(b"`!Fresh `%from the door\r\n")
            door.wait_signing()
            door.send(b"Webby\r\n")
            wait_until(lambda: "Fresh from the door" in " ".join(
                text for _, text in self.folder.wall_entries()) or "Fresh" in
                self.folder.read("Wall.0").decode("cp437"), "the posting in the wall file")
            self.browser.wait_for(
                "[...document.querySelectorAll('#wall .row')].some("
                "r => r.textContent.includes('Fresh from the door'))",
                "the posting on the open page")
        finally:
            door.kill()
        # The door's own screen model of the new wall, colours and all.
        self.assert_matches_door("SEAFLOOR")
        items = self.browser.evaluate("[...document.querySelectorAll('#wall li')]"
                                      ".map(li => li.textContent)")
        self.assertTrue(items[9].startswith("Webby: Fresh from the door"), items[9])
        with open(os.path.join(self.out, "wall.json"), encoding="utf-8") as f:
            newest = json.load(f)["entries"][9]
        self.assertEqual(newest["text"], "`!Fresh `%from the door")
        self.assertIsNotNone(newest["posted"])

        # A caller blocked by the sysop leaves the pages' history at once, without a change of
        # the wall.
        def history_lines():
            with open(os.path.join(self.out, "wall.json"), encoding="utf-8") as f:
                return json.load(f)["history"]["lines"]
        before = history_lines()
        self.assertEqual(before, 1)
        result = subprocess.run(
            [ADMIN, "--dir", self.folder.path, "block", "--caller", "John Smith"],
            capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        wait_until(lambda: history_lines() == before - 1, "the blocked caller's line gone")

        # Later postings reach the same page too, one after another (as another node writes the
        # wall: a new file renamed over it), not only the first change after it was opened.
        entries = self.folder.wall_entries()
        for text in ("Second posting", "Third posting"):
            entries = entries[1:] + [("Later", text)]
            self.folder.write("Wall.0.new", doorlab.wall_bytes(entries))
            os.rename(os.path.join(self.folder.path, "Wall.0.new"),
                      os.path.join(self.folder.path, "Wall.0"))
            self.browser.wait_for(
                "[...document.querySelectorAll('#wall li')].map(li => li.textContent)[9]"
                f".startsWith('Later: {text}')", f"{text} on the open page")
        self.assertEqual(self.browser.evaluate("window.quilltagMark"), "the same page")
        self.assertEqual(self.browser.evaluate(
            "performance.getEntriesByType('navigation').length"), 1)

        follower.send_signal(signal.SIGTERM)
        out, err = follower.communicate(timeout=DEFAULT_WAIT)
        self.assertEqual(follower.returncode, 0, err)
        self.assertIn(b"stopped following Wall.0", out)
        leftovers = [name for name in os.listdir(self.out) if name.endswith(".tmp")]
        self.assertEqual(leftovers, [])


def screenshot(path, theme="SEAFLOOR"):
    """The theme's page with the sample entries, in a window of 1000 x 610 pixels."""
    folder = doorlab.DoorFolder(doorlab.SOURCE, prefix="quilltag-web-")
    out = tempfile.mkdtemp(prefix="quilltag-site-")
    site = Site(out)
    shot = browser.Browser(width=1000, height=610)
    try:
        subprocess.run([ADMIN, "--dir", folder.path, "web", out, "--theme", theme, "--sample"],
                       check=True, timeout=DEFAULT_WAIT)
        shot.page("Emulation.setDeviceMetricsOverride",
                  {"width": 1000, "height": 610, "deviceScaleFactor": 1, "mobile": False})
        shot.open(site.url)
        shot.screenshot(path)
    finally:
        shot.close()
        site.close()
        folder.remove()
        shutil.rmtree(out, ignore_errors=True)


def main():
    global ADMIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    doorlab.BINARY = os.path.abspath(args.binary)
    doorlab.SOURCE = os.path.abspath(args.source)
    ADMIN = os.path.abspath(args.admin)
    if args.screenshot:
        screenshot(args.screenshot)
        return 0
    if browser.chromium_binary() is None:
        print("chromium is not installed: run scripts/setup.sh")
        return 1
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
