"""Every abnormal end of a real door leaves one line in QTDIAG.LOG saying why; a caller who
leaves leaves none."""

import glob
import os
import subprocess

import doorlab
from faultlab import SAMPLE_WALL, DoorFolder, FaultTest, exit_within, summary, wall_bytes

LOG = "QTDIAG.LOG"
LINE_START = r"^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d node 0 Wall\.0 \"(Ada Lovelace)?\": "


def wall_then(action):
    """The caller waits for the wall, then does this. (The wall's bytes, not the screen: on the
    fast clock the end may clear the screen before a look at it.)"""
    def run(door):
        door.caller.wait_bytes(SAMPLE_WALL[9][1].encode())
        action(door)
    return run


def nothing(door):
    pass


class DiagnosticLog(FaultTest):
    def test_each_end_says_why(self):
        # (case, files taken away once the door is described, minutes, what the caller does,
        #  what the line says after the caller's name, or None for no line). The time limits
        #  run on the fast clock, every other case on the real one, where no limit comes first.
        fast = doorlab.FAST_CLOCK
        cases = [
            ("drop file missing", "DOOR32.SYS", 30, nothing,
             'error trap: failed step "Where\'s DOOR32.SYS Door file?": '),
            ("backdrops missing", "*.ANS", 30, nothing, 'error trap: failed step "Unknown.": '),
            ("idle", None, 30, wall_then(nothing), "session ended: idle (no key for two minutes)"),
            ("out of time", None, 1, wall_then(nothing), "session ended: out of time"),
            ("caller hangs up", None, 30, wall_then(lambda door: door.hang_up()),
             "session ended: carrier lost"),
            ("caller leaves", None, 30, wall_then(lambda door: door.send("q")), None),
        ]
        for case, remove, minutes, caller, reason in cases:
            time_scale = fast if case in ("idle", "out of time") else 1
            with self.subTest(case=case):
                folder = DoorFolder(doorlab.SOURCE)
                try:
                    folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                    if remove:
                        # A local session, so that the files are described before the start.
                        folder.describe(1, 0, "Ada Lovelace", minutes)
                        for path in glob.glob(os.path.join(folder.path, remove)):
                            os.remove(path)
                        door = self.start(mode=1, folder=folder, console=False, describe=False,
                                          time_scale=time_scale)
                    else:
                        door = self.start(mode=2, folder=folder, console=False, minutes=minutes,
                                          name="Ada Lovelace", time_scale=time_scale)
                    caller(door)
                    exit_within(self, door, doorlab.DEFAULT_WAIT, case)
                    data = folder.read(LOG) if folder.exists(LOG) else b""
                finally:
                    folder.remove()
                lines = data.decode("cp437").splitlines()
                if reason is None:
                    self.assertEqual(lines, [])
                    continue
                self.assertTrue(data.endswith(b"\n"), data)
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], LINE_START)
                self.assertIn(reason, lines[0])
                summary(f"diagnostic line, {case}: {lines[0]}")


class StdioDoorOnPipes(FaultTest):
    """A BBS that runs stdio doors on pipes: the caller's bytes are read from one pipe, and
    standard output and standard error are one pipe to the caller. Nothing meant for the sysop
    may come first on it: unknown options and failed steps go to QTDIAG.LOG."""

    def run_on_pipes(self, folder, keys):
        env = dict(os.environ, QUILLTAG_TIME_SCALE=str(doorlab.TIME_SCALE))
        door = subprocess.Popen([doorlab.BINARY, "-X", "/Q9"], cwd=folder.path, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            out, _ = door.communicate(keys, timeout=20)
        except subprocess.TimeoutExpired:
            door.kill()
            door.communicate()
            self.fail("the door did not end")
        self.assertEqual(door.returncode, 0)
        return out

    def test_notices_never_reach_a_caller_on_a_pipe(self):
        cases = [
            # (case, file taken away, what the caller gets first, the failed step)
            ("a session", None, b"\x1b[", None),
            ("drop file missing", "DOOR32.SYS", b"", "Where's DOOR32.SYS Door file?"),
            ("no LINKTO.BBS", "LINKTO.BBS", b"", "Unknown"),
        ]
        for case, remove, first, step in cases:
            with self.subTest(case=case):
                folder = DoorFolder(doorlab.SOURCE)
                self.addCleanup(folder.remove)
                folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
                folder.describe(3, 1, "Ada Lovelace")
                if remove:
                    os.remove(os.path.join(folder.path, remove))
                out = self.run_on_pipes(folder, b"q")
                self.assertNotIn(b"quilltag", out)
                if first:
                    self.assertTrue(out.startswith(first), out[:40])
                    self.assertIn(SAMPLE_WALL[9][1].encode(), out)
                else:
                    self.assertEqual(out, b"")
                log = folder.read(LOG).decode("cp437")
                self.assertIn("ignoring unknown option '-X'", log)
                self.assertIn("ignoring unknown option '/Q9'", log)
                if step:
                    self.assertIn(f'error trap: failed step "{step}"', log)
                summary(f"stdio door on pipes, {case}: the caller's first bytes "
                        f"{out[:12]!r}, the notices in {LOG}")
