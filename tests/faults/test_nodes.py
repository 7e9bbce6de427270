"""Sixteen nodes posting to one wall at once."""

import threading
import time

from faultlab import FaultTest, log_line, parse_log, parse_wall, summary

NODES = 16
POSTINGS = 20


def wait_new(door, needle, since, timeout=60):
    """Waits until needle arrives among the bytes received after the first since bytes."""
    needle = needle.encode("cp437")
    door.caller.wait_for(lambda s: needle in s.received()[since:], repr(needle), timeout)


class ManyNodes(FaultTest):
    def test_sixteen_nodes_posting_at_once(self):
        # Sixteen sessions share the cores with the test's own threads: on the real clock, as
        # every door here, the two-minute idle limit stays out of the way however long a node
        # waits for its turn.
        doors = [self.start(mode=2, console=False, node=node, name=f"Caller {node}", minutes=60)
                 for node in range(1, NODES + 1)]
        for door in doors:
            door.caller.wait_text("Line number 10 of the wall", timeout=60)

        errors = []

        def run(node, door):
            try:
                for j in range(POSTINGS):
                    text, sig = f"Node {node:02d} posting {j:02d}", f"N{node:02d}P{j:02d}"
                    door.send("a")
                    door.wait_editing(timeout=60)
                    door.send(text + "\r")
                    door.wait_signing(timeout=60)
                    since = len(door.caller.received())
                    door.send(sig + "\r")
                    wait_new(door, text, since)  # drawn on the wall after the posting
                    wait_new(door, "_\x08", since)  # and the command prompt again
            except Exception as e:  # reported by the main thread
                errors.append(f"node {node}: {e}")

        started = time.monotonic()
        threads = [threading.Thread(target=run, args=(node, door))
                   for node, door in enumerate(doors, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(240)
        took = time.monotonic() - started
        self.assertEqual(errors, [])
        for door in doors:
            door.send("q")
        for door in doors:
            self.assertEqual(door.wait_exit(), 0)

        postings = parse_log(self, self.folder.read("QUILLTAG.LOG"))
        expected = {log_line(f"N{n:02d}P{j:02d}", f"Node {n:02d} posting {j:02d}"): (n, j)
                    for n in range(1, NODES + 1) for j in range(POSTINGS)}
        bodies = [body for _, body in postings]
        self.assertEqual(sorted(bodies), sorted(expected), "every posting logged once")
        for node in range(1, NODES + 1):
            order = [expected[b][1] for b in bodies if expected[b][0] == node]
            self.assertEqual(order, list(range(POSTINGS)), f"node {node}'s postings in order")
            header = [h for h, b in postings if expected[b][0] == node][0]
            self.assertTrue(header.endswith(f" - Caller {node}".encode()), header)
        # The wall holds the last ten postings, in the order the log has them.
        entries = parse_wall(self, self.folder.read("Wall.0"))
        last = [expected[b] for b in bodies[-10:]]
        self.assertEqual(entries, [(f"N{n:02d}P{j:02d}", f"Node {n:02d} posting {j:02d}")
                                   for n, j in last])
        summary(f"{NODES} nodes x {POSTINGS} postings at once (sockets, no console): "
                f"{len(postings)}/{NODES * POSTINGS} in the log, each whole, each node's in order; "
                f"the wall's 10 entries are the log's last 10 in order; {took:.1f} s")
