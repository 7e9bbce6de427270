"""End-to-end tests of the wall's history, the hook on every line, undo and the caller block: the
built door on a real socket with the sysop's console on a pty, the built quilltag-admin, and the
hook examples posting to a real HTTP server on 127.0.0.1.

Usage: run_history.py --binary build/quilltag --admin build/quilltag-admin --source .
"""

import argparse
import html
import http.server
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorlab  # noqa: E402
from doorlab import LabTest, wall_bytes  # noqa: E402

ADMIN = None
# Lines 1-30 of a wall's history; the wall holds 21-30. Each posted a minute after the last.
LINES = [(f"Sig{n}", f"History line {n}") for n in range(1, 31)]
# The command prompt: the cursor put on its place, a blank drawn there and stepped back over.
KEY_PROMPT = b"_\b"
START = 1797170400  # 2026-12-13 14:00 UTC


def history_bytes(lines, first_number=1):
    """QTHIST.<n> as the door writes it (its format is in docs/sysop-tool.md)."""
    text = f"next\t{first_number + len(lines)}\n"
    for k, (sig, text_) in enumerate(lines):
        text += (f"line\t{first_number + k}\t{START + 60 * k}\t0\t0\t{sig}\t{text_}\tSomeone"
                 "\t\t\t\t\n")
    return text.encode("cp437")


def admin(folder, *args):
    result = subprocess.run([ADMIN, "--dir", folder.path, *args], capture_output=True)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def layout(folder, theme="SEAFLOOR"):
    numbers = [int(x) for x in folder.read(theme + ".POS").decode().replace(",", "\n").split()]
    keys = ["SigColumn", "SigTopRow", "TextColumn", "TextTopRow", "KeyColumn", "KeyRow",
            "MessageColumn", "MessageRow", "SigColor", "TextColor"]
    return dict(zip(keys, numbers))


class HistoryTest(LabTest):
    def setUp(self):
        super().setUp()
        self.folder.write("Wall.0", wall_bytes(LINES[20:]))
        self.folder.write("QTHIST.0", history_bytes(LINES))
        self.lay = layout(self.folder)

    def place(self, screen, k):
        """The text at wall place k (0: the top) as a screen shows it."""
        col = self.lay["TextColumn"] - 1
        return screen.text(self.lay["TextTopRow"] + k)[col:col + 40].rstrip(" ║")

    def message(self, screen):
        col = self.lay["MessageColumn"]
        return screen.text(self.lay["MessageRow"])[col:col + 63].rstrip(" ║")

    def places(self, screen):
        return [self.place(screen, k).rstrip() for k in range(10)]

    def post(self, door, text, signature):
        door.send("a")
        door.wait_editing()
        door.send(text.encode("cp437") + b"\r")
        door.caller.wait_text("Signature")
        door.send(signature.encode("cp437") + b"\r")
        door.caller.wait_text(re.sub(r"`.", "", text))

    def wait_places(self, door, lines, what):
        expected = [text for _, text in lines]
        for screen in (door.caller, door.console):
            screen.wait_for(lambda s: self.places(s) == expected, what)


class HistoryKeys(HistoryTest):
    def test_h_pages_back_and_n_forward_to_the_wall_on_both_screens(self):
        door = self.start(mode=2, args=["/H"])
        self.wait_places(door, LINES[20:], "the wall")
        door.send("h")
        self.wait_places(door, LINES[10:20], "the first page back")
        for screen in (door.caller, door.console):
            self.assertEqual(self.message(screen),
                             "History 1-10 of 20: H older, N newer, other keys: wall")
        door.send("H")
        self.wait_places(door, LINES[:10], "the oldest page")
        self.assertEqual(self.message(door.caller),
                         "History 11-20 of 20 (oldest): N newer, other keys: wall")
        # H on the oldest page changes nothing; N comes forward, and from the first page to the
        # wall, where the session goes on.
        door.send("h")
        door.send("n")
        self.wait_places(door, LINES[10:20], "the first page again")
        door.send("n")
        self.wait_places(door, LINES[20:], "the wall again")
        door.caller.wait_for(lambda s: "History" not in self.message(s), "the message line")
        door.send("h")
        self.wait_places(door, LINES[10:20], "the first page")
        door.send("x")  # any other key: the wall as it stands
        self.wait_places(door, LINES[20:], "the wall after x")
        self.assertIsNone(door.process.poll(), "the session goes on")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_posting_joins_the_history_and_pushes_the_oldest_line_back(self):
        door = self.start(mode=2, args=["/H"])
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "A fresh line", "Fresh")
        door.send("h")
        self.wait_places(door, LINES[11:21], "the page with the line that scrolled off")
        door.send("q")
        self.wait_places(door, LINES[21:] + [("Fresh", "A fresh line")], "the wall")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        status, out, _ = admin(self.folder, "history")
        self.assertEqual(status, 0)
        self.assertRegex(out.splitlines()[-1],
                         r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\tlocal\tFresh\tA fresh line$")
        self.assertEqual(len(out.splitlines()), 31)

    def test_without_the_option_h_leaves_like_any_other_key_byte_for_byte(self):
        received = {}
        for key in ("h", "q"):
            door = self.start(mode=2, console=False)
            door.caller.wait_text(LINES[29][1])
            door.caller.wait_bytes(KEY_PROMPT)
            door.send(key)
            self.assertEqual(door.wait_exit(), 0)
            received[key] = door.caller.received_to_end()
        self.assertEqual(received["h"].count(b"_\bh"), 1)
        self.assertEqual(received["h"].replace(b"_\bh", b"_\bq"), received["q"])


class HookServer:
    """A web server on 127.0.0.1 taking POSTs; a request may be held until released."""

    def __init__(self, hold=False):
        self.bodies = []
        self.arrived = threading.Event()
        self.release = threading.Event()
        if not hold:
            self.release.set()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                outer.bodies.append((self.path, self.headers["Content-Type"], body))
                outer.arrived.set()
                outer.release.wait(60)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/hook"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class Hook(HistoryTest):
    def hook(self, command, timeout=600):
        # The door's clock runs TIME_SCALE times faster in these tests, the hook's time-out with it.
        self.folder.write("QTHOOK.CFG", f"COMMAND {command}\r\nTIMEOUT {timeout}\r\n")

    def diagnostics(self):
        return self.folder.read("QTDIAG.LOG").decode() if self.folder.exists("QTDIAG.LOG") else ""

    def test_the_examples_deliver_the_line_to_a_web_server_and_a_log(self):
        hooks = os.path.join(doorlab.SOURCE, "examples", "hooks")
        cases = [
            ("discord-webhook.sh", {"content": "**Tester**: Hello \\\"hook\\\" \\@everyone",
                                    "allowed_mentions": {"parse": []}}),
            ("matrix-webhook.sh", {"text": "Tester: Hello \"hook\" @everyone",
                                   "html": "Tester: Hello &quot;hook&quot; @everyone",
                                   "username": "QuillTag wall 0"}),
        ]
        for script, expected in cases:
            with self.subTest(script):
                server = HookServer()
                self.addCleanup(server.close)
                self.hook(f"{os.path.join(hooks, script)} {server.url}")
                door = self.start(mode=2)
                self.wait_places(door, LINES[20:], "the wall")
                self.post(door, "Hello `4\"hook\" @everyone", "`%Tester")
                self.assertTrue(server.arrived.wait(20), "the web server heard nothing")
                path, kind, body = server.bodies[0]
                self.assertEqual((path, kind), ("/hook", "application/json"))
                self.assertEqual(json.loads(body), expected)
                door.send("q")
                self.assertEqual(door.wait_exit(), 0)
                self.folder.write("Wall.0", wall_bytes(LINES[20:]))
        log = os.path.join(self.folder.path, "LINES.LOG")
        self.hook(f"{os.path.join(hooks, 'log-line.sh')} {log}")
        door = self.start(mode=2)
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "Into the log", "Logger")
        door.caller.wait_for(lambda s: os.path.exists(log) and os.path.getsize(log) > 0,
                             "the log line")
        with open(log) as f:
            self.assertRegex(f.read(), r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  wall 0  local  "
                                       r"Logger: Into the log\n$")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.diagnostics(), "")

    def test_the_json_is_the_lines(self):
        got = os.path.join(self.folder.path, "got.json")
        script = os.path.join(self.folder.path, "keep.sh")
        self.folder.write("keep.sh", f"#!/bin/sh\ncat > {got}.tmp\nmv {got}.tmp {got}\n")
        os.chmod(script, 0o755)
        self.hook(script)
        door = self.start(mode=2)
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "Caf\u00e9 `%au lait", "`4Zo\u00eb")
        door.caller.wait_for(lambda s: os.path.exists(got), "the hook's JSON")
        with open(got, encoding="utf-8") as f:
            line = json.load(f)
        posted = line.pop("posted")
        self.assertRegex(posted, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(line, {"wall": 0, "signature": "`4Zo\u00eb", "text": "Caf\u00e9 `%au lait",
                                "signatureShown": "Zo\u00eb", "textShown": "Caf\u00e9 au lait",
                                "board": None})
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_slow_hook_never_holds_up_the_caller(self):
        server = HookServer(hold=True)
        self.addCleanup(server.close)
        self.hook(f"{os.path.join(doorlab.SOURCE, 'examples', 'hooks', 'discord-webhook.sh')} "
                  f"{server.url}", timeout=3600)
        door = self.start(mode=2)
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "Slow hook", "Patient")
        self.assertTrue(server.arrived.wait(20), "the web server heard nothing")
        # The hook still waits for the server's answer; the door has drawn the new wall and
        # takes the next key already.
        self.wait_places(door, LINES[21:] + [("Patient", "Slow hook")], "the new wall")
        door.send("c")
        door.caller.wait_text("PresS AnY KeY To ContinuE")
        self.assertFalse(server.release.is_set())
        # The door has no child to wait for: the hook's watcher is on its own.
        pid = door.process.pid
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            self.assertEqual(f.read().split(), [])
        door.send(" ")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        server.release.set()
        self.assertEqual(self.diagnostics(), "")

    def test_a_failing_hook_is_one_diagnostic_line(self):
        slow = os.path.join(self.folder.path, "slow.sh")
        self.folder.write("slow.sh", "#!/bin/sh\nexec sleep 600\n")
        os.chmod(slow, 0o755)
        cases = [
            ("/bin/false", 600, "exited with status 1"),
            (os.path.join(self.folder.path, "missing-program"), 600,
             "could not be started: No such file or directory"),
            # One second of door time is a sixtieth of a real one here.
            (slow, 1, "did not finish within 1 s and was killed"),
        ]
        for command, timeout, said in cases:
            with self.subTest(command):
                if self.folder.exists("QTDIAG.LOG"):
                    os.remove(os.path.join(self.folder.path, "QTDIAG.LOG"))
                self.folder.write("Wall.0", wall_bytes(LINES[20:]))
                self.hook(command, timeout)
                door = self.start(mode=2)
                self.wait_places(door, LINES[20:], "the wall")
                self.post(door, f"Line for {os.path.basename(command)}", "Failing")
                door.caller.wait_for(lambda s: said in self.diagnostics(), repr(said))
                lines = self.diagnostics().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(f"hook {command} for \"Failing\" posted ", lines[0])
                # The hook is the sysop's, no caller's event: the line names no caller.
                self.assertIn(' node 0 Wall.0: hook ', lines[0])
                door.send("q")
                self.assertEqual(door.wait_exit(), 0)


# Lines as a hostile caller or board types them: chat services' mentions, links, markup and HTML.
HOSTILE_LINES = [
    "<!channel> wake up", "<!here|here> and <!everyone>", "<@U024BE7LH> <@&123456> <#C024BE7LR>",
    "<https://evil.example/x|your prize>", "[prize](https://evil.example/x)",
    "[prize]( https://evil.example/x \"title\")", "@everyone @here @room",
    "**bold** __under__ ~~gone~~ ||spoiler|| *it* _it_", "`code` ```block``` ~~~fence~~~",
    "# Heading", "-# small print", "> quoted", "1. listed", "* listed", "<:pepe:123456> :x:",
    "<t:0:R> <a:dance:1>", "\\*escaped\\* \\", "a & b &amp; &lt;!channel&gt; &#60;",
    "<b>bold</b> <script>alert(1)</script>", "<a href=\"https://evil.example\">x</a>",
    "<img src=x onerror=alert(1)>", "'single' \"double\" `back`", "![img](https://evil.example/i.png)",
    "https://plain.example/link", "\\<@123\\>", "x" * 160,
]

DISCORD_MARKUP = re.compile(r"([!-/:-@\[-`{-~])")


def discord_plain(text):
    """Text as Discord shows it and never as markup: every ASCII punctuation mark escaped."""
    return DISCORD_MARKUP.sub(r"\\\1", text)


class HookExamples(unittest.TestCase):
    """The example hooks run as the door runs them, their JSON on standard input, posting to a web
    server on 127.0.0.1: nothing a caller or another board typed reaches a chat as markup."""

    def setUp(self):
        self.server = HookServer()
        self.addCleanup(self.server.close)

    def run_example(self, script, line):
        self.server.bodies.clear()
        path = os.path.join(doorlab.SOURCE, "examples", "hooks", script)
        result = subprocess.run([path, self.server.url], input=json.dumps(line).encode() + b"\n",
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.server.bodies), 1)
        path_, kind, body = self.server.bodies[0]
        self.assertEqual(kind, "application/json")
        return json.loads(body)

    def lines(self):
        # Each hostile text as a caller's line, and as the signature, text and board of a line
        # from the network.
        for text in HOSTILE_LINES:
            yield {"wall": 0, "signature": "Rita", "text": text, "signatureShown": "Rita",
                   "textShown": text, "posted": "2026-12-13T14:06:23Z", "board": None}, "Rita: " + text
            sig = text[:30]
            yield ({"wall": 1, "signature": sig, "text": text, "signatureShown": sig,
                    "textShown": text, "posted": "2026-12-13T14:06:23Z",
                    "board": {"name": text[:40], "address": "21:1/100"}},
                   f"{sig} ({text[:40]}): {text}")

    def test_discord_escapes_markup_and_mentions_nobody(self):
        for line, _ in self.lines():
            with self.subTest(line["textShown"], board=line["board"] is not None):
                sent = self.run_example("discord-webhook.sh", line)
                board = f" \\({discord_plain(line['board']['name'])}\\)" if line["board"] else ""
                self.assertEqual(sent, {
                    "content": f"**{discord_plain(line['signatureShown'])}**{board}: "
                               f"{discord_plain(line['textShown'])}",
                    "allowed_mentions": {"parse": []}})

    def test_matrix_sends_plain_text_and_escaped_html(self):
        for line, shown in self.lines():
            with self.subTest(line["textShown"], board=line["board"] is not None):
                sent = self.run_example("matrix-webhook.sh", line)
                self.assertEqual(sent["text"], shown)
                self.assertEqual(sent["username"], f"QuillTag wall {line['wall']}")
                self.assertNotRegex(sent["html"], r"[<>\"']|&(?!(amp|lt|gt|quot|#39);)")
                self.assertEqual(html.unescape(sent["html"]), shown)

    def test_slack_sends_no_control_sequence_and_no_markup(self):
        for line, shown in self.lines():
            with self.subTest(line["textShown"], board=line["board"] is not None):
                sent = self.run_example("slack-webhook.sh", line)
                self.assertNotRegex(sent["text"], r"[<>]|&(?!(amp|lt|gt);)")
                unescaped = sent["text"].replace("&lt;", "<").replace("&gt;", ">")
                self.assertEqual(unescaped.replace("&amp;", "&"), shown)
                self.assertEqual((sent["mrkdwn"], sent["unfurl_links"], sent["unfurl_media"]),
                                 (False, False, False))


class Undo(HistoryTest):
    def test_remove_and_restore_on_a_live_wall(self):
        door = self.start(mode=2, args=["/H", "/L"])
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "A line to regret", "Oops")
        after = LINES[21:] + [("Oops", "A line to regret")]
        self.wait_places(door, after, "the wall with the posting")
        status, out, err = admin(self.folder, "remove", "10")
        self.assertEqual(status, 0, err)
        self.assertIn('"History line 21", the line that scrolled off last, is back at the top',
                      out)
        # The live wall shows it at once: the line that had scrolled off is back at the top.
        self.wait_places(door, LINES[20:], "the wall without it")
        status, out, _ = admin(self.folder, "removed")
        self.assertRegex(out, r"^1\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\tlocal\tOops\t"
                              r"A line to regret\n$")
        # Removed lines never show on a history page.
        door.send("h")
        self.wait_places(door, LINES[10:20], "the first page back")
        # The live wall does not draw over a history page: the restore shows once the caller is
        # back on the wall.
        status, out, err = admin(self.folder, "restore", "1")
        self.assertEqual(status, 0, err)
        self.assertIn("back on the wall", out)
        door.send("h")
        self.wait_places(door, LINES[:10], "the oldest page")
        # The page is drawn and the door waits for the next key: a live wall that drew over the
        # page would have done so before its prompt.
        door.caller.wait_after(door.sent_at, "History", KEY_PROMPT.decode())
        door.console.wait_text("(oldest)")
        self.assertEqual(self.places(door.caller), [text for _, text in LINES[:10]])
        self.assertEqual(self.places(door.console), [text for _, text in LINES[:10]])
        door.send("x")
        self.wait_places(door, after, "the wall with the line restored")
        self.assertEqual(admin(self.folder, "removed")[1], "no removed lines in the history of "
                                                           "Wall.0\n")
        with open(os.path.join(self.folder.path, "QTADMIN.LOG")) as f:
            log = f.read()
        self.assertIn('Wall.0: removed entry 10 "Oops" "A line to regret"', log)
        self.assertIn('Wall.0: restored "Oops" "A line to regret" of ', log)
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)


class CallerBlock(HistoryTest):
    def test_a_blocked_caller_reads_but_may_not_post(self):
        status, out, err = admin(self.folder, "block", "--caller", "  JOHN smith ")
        self.assertEqual(status, 0, err)
        wall = self.folder.read("Wall.0")
        door = self.start(mode=2, name="John Smith")
        self.wait_places(door, LINES[20:], "the wall")
        door.send("a")
        for screen in (door.caller, door.console):
            screen.wait_for(lambda s: self.message(s) ==
                            "Sorry! You may read the wall, but not post on it.", "the refusal")
        self.assertNotIn("You say", door.caller.all_text())
        # Back at the prompt: the session goes on, nothing written.
        door.send("c")
        door.caller.wait_text("PresS AnY KeY To ContinuE")
        door.send(" ")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.folder.read("Wall.0"), wall)
        self.assertFalse(self.folder.exists("QUILLTAG.LOG"))
        # Unblocked, the caller posts again.
        self.assertEqual(admin(self.folder, "unblock", "--caller", "john smith")[0], 0)
        door = self.start(mode=2, name="John Smith")
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "Back again", "John")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn(b"Back again", self.folder.read("Wall.0"))


class Feed(HistoryTest):
    def test_a_removed_line_leaves_the_feed_at_the_next_rewrite(self):
        site = tempfile.mkdtemp(prefix="quilltag-site-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", site]))
        door = self.start(mode=2)
        self.wait_places(door, LINES[20:], "the wall")
        self.post(door, "Feed me, a  - b", "Sig  - nature")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)

        def web():
            status, _, err = admin(self.folder, "web", site)
            self.assertEqual(status, 0, err)
            with open(os.path.join(site, "feed.xml")) as f:
                feed = f.read()
            with open(os.path.join(site, "history.html")) as f:
                history = f.read()
            with open(os.path.join(site, "wall.json")) as f:
                wall = json.load(f)
            return feed, history, wall

        feed, history, wall = web()
        # The signature holding "  - " stays whole: the feed comes from the history.
        self.assertIn("<author><name>Sig  - nature</name></author>", feed)
        self.assertIn("<content type=\"text\">Feed me, a  - b</content>", feed)
        self.assertIn("Feed me, a  - b", history)
        self.assertEqual(wall["history"], {"page": "history.html", "pages": 1, "lines": 31})
        self.assertEqual(admin(self.folder, "remove", "10")[0], 0)
        feed, history, wall = web()
        self.assertNotIn("Feed me", feed)
        self.assertNotIn("Feed me", history)
        self.assertEqual(wall["history"]["lines"], 30)
        self.assertIn("History line 30", feed)


def main():
    global ADMIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    doorlab.BINARY, doorlab.SOURCE = os.path.abspath(args.binary), os.path.abspath(args.source)
    ADMIN = os.path.abspath(args.admin)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
