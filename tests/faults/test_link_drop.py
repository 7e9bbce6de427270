"""The caller's link dropped at random moments of a scripted session."""

import os
import random
import time

import doorlab
from faultlab import SAMPLE_WALL, FaultTest, exit_within, log_line, parse_log, parse_wall, \
    summary, wall_bytes

SOCKET_TRIALS = 100
PTY_TRIALS = 20


def script(text, signature):
    """The caller's session as (what, bytes sent, what shows that the door has taken them)."""
    def shows(needle):
        return lambda door: door.caller.wait_text(needle)

    steps = [("wall drawn", b"", shows(SAMPLE_WALL[9][1])),
             ("command", b"a", lambda door: door.wait_editing())]
    # Each typed key is echoed with the half-block cursor after it.
    steps += [("typing", c.encode(), shows(text[:k + 1] + "\u2590")) for k, c in enumerate(text)]
    steps += [("Enter after the text", b"\r", lambda door: door.wait_signing())]
    steps += [("signing", c.encode(), shows(signature[:k + 1] + "\u2590"))
              for k, c in enumerate(signature)]
    steps += [("Enter after the signature", b"\r", shows(text)),
              ("colour help", b"c", shows("PresS AnY KeY")),
              ("back to the wall", b" ", lambda door: door.caller.wait_for(
                  lambda s: "PresS" not in s.all_text() and text in s.all_text(), "the wall"))]
    return steps


class LinkDrop(FaultTest):
    def run_trials(self, mode, trials, seed):
        rng = random.Random(seed)
        delays, posted, places = [], 0, {}
        for trial in range(trials):
            self.folder.write("Wall.0", wall_bytes(SAMPLE_WALL))
            if self.folder.exists("QUILLTAG.LOG"):
                os.remove(os.path.join(self.folder.path, "QUILLTAG.LOG"))
            text, signature = f"Trial {trial:03d} was cut", f"T{trial:03d}"
            steps = script(text, signature)
            # A kind of moment first, so that the many typed keys do not crowd out the others;
            # a cut of 0 drops the link before the door has drawn anything.
            kinds = ["start-up"] + sorted({what for what, _, _ in steps})
            kind = rng.choice(kinds)
            cut = rng.choice([0] if kind == "start-up" else
                             [k + 1 for k, step in enumerate(steps) if step[0] == kind])
            wait_last = rng.random() < 0.5  # else the drop comes right after the last bytes
            door = self.start(mode=mode, console=False)
            for k, (what, data, taken) in enumerate(steps[:cut]):
                if data:
                    door.send(data)
                if k < cut - 1 or wait_last:
                    try:
                        taken(door)
                    except AssertionError as e:
                        raise AssertionError(f"trial {trial}, step {k} ({what}), door status "
                                             f"{door.process.poll()}: {e}") from None
            place = steps[cut - 1][0] if cut else "start-up"
            places[place] = places.get(place, 0) + 1
            dropped = time.monotonic()
            door.hang_up()
            # On the real clock the idle limit and the caller's time are far away: the drop
            # ends the session, and QTDIAG.LOG says so.
            exit_within(self, door, doorlab.DEFAULT_WAIT, f"a drop at {place}")
            delays.append(time.monotonic() - dropped)
            diagnostic = self.folder.read("QTDIAG.LOG").decode("cp437").splitlines()
            self.assertIn("carrier lost", diagnostic[-1], f"trial {trial}: a drop at {place}")
            os.remove(os.path.join(self.folder.path, "QTDIAG.LOG"))

            sig_enter = next(k for k, step in enumerate(steps) if step[0].endswith("signature"))
            entries = parse_wall(self, self.folder.read("Wall.0"))
            after = SAMPLE_WALL[1:] + [(signature, text)]
            log = parse_log(self, self.folder.read("QUILLTAG.LOG")
                            if self.folder.exists("QUILLTAG.LOG") else b"")
            if cut > sig_enter + 1 or (cut == sig_enter + 1 and wait_last):
                self.assertEqual(entries, after, f"trial {trial}: posted before {place}")
            elif cut <= sig_enter:
                self.assertEqual(entries, SAMPLE_WALL, f"trial {trial}: nothing posted")
            else:
                self.assertIn(entries, (SAMPLE_WALL, after), f"trial {trial}: before or after")
            if entries == after:
                posted += 1
                self.assertEqual([body for _, body in log], [log_line(signature, text)])
            else:
                self.assertEqual(log, [])
            self.doors.remove(door)
            door.kill()
        delays.sort()
        return delays, posted, places

    def test_drops_on_the_telnet_socket(self):
        delays, posted, places = self.run_trials(2, SOCKET_TRIALS, seed=7)
        summary(f"link drop, socket: {SOCKET_TRIALS} trials at {len(places)} kinds of moment, "
                f"{posted} after a posting; all exit 0, median exit {delays[len(delays) // 2]:.3f} s, "
                f"slowest {delays[-1]:.3f} s; walls whole, logs whole")

    def test_hang_ups_on_the_stdio_pty(self):
        delays, posted, places = self.run_trials(3, PTY_TRIALS, seed=11)
        summary(f"link drop, stdio pty: {PTY_TRIALS} trials, {posted} after a posting; all exit 0, "
                f"median exit {delays[len(delays) // 2]:.3f} s, slowest {delays[-1]:.3f} s; "
                f"walls whole, logs whole")
