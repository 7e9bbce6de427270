"""Debian's chromium, headless, driven over its DevTools pipe (no packages beyond the stdlib).

The browser reads commands from descriptor 3 and writes answers and events to descriptor 4, each
message JSON ended by a zero byte. Every wait has a bounded deadline.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

DEFAULT_WAIT = 30.0


def chromium_binary():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(AssertionError):
    pass


class Browser:
    """One headless chromium with one page (a tab) attached."""

    def __init__(self, width=1280, height=900):
        binary = chromium_binary()
        if binary is None:
            raise BrowserError("chromium is not installed (scripts/setup.sh installs it)")
        self.profile = tempfile.mkdtemp(prefix="quilltag-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def plumbing():
            # Out of the way first, so that neither end is overwritten by the other's move.
            reading = os.dup(to_browser_r)
            writing = os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        args = [binary, "--headless", "--remote-debugging-pipe", "--no-sandbox",
                "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-sync",
                "--hide-scrollbars", "--mute-audio", f"--user-data-dir={self.profile}",
                f"--window-size={width},{height}", "about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        pass_fds=(3, 4),
                                        preexec_fn=plumbing, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.page(f"{domain}.enable")
        # Each visit asks the server again: a test writes new files under the same names.
        self.page("Network.setCacheDisabled", {"cacheDisabled": True})

    # The protocol.

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            written = os.write(self._to_browser, data)
            data = data[written:]

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("chromium did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 16)
                if not chunk:
                    raise BrowserError("chromium closed its pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=DEFAULT_WAIT):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._receive(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def page(self, method, params=None, timeout=DEFAULT_WAIT):
        return self.call(method, params, self.session, timeout)

    def pump(self, seconds):
        """Takes in the events that arrive within the given time."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.events.append(self._receive(deadline))
        except BrowserError:
            pass

    # What the tests use.

    def evaluate(self, expression, timeout=DEFAULT_WAIT):
        result = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise BrowserError(f"script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=DEFAULT_WAIT):
        """Evaluates the expression until it is true; fails after the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            if self.evaluate(expression):
                return
            if time.monotonic() > deadline:
                raise BrowserError(f"timed out waiting for {what}")
            self.pump(0.1)

    def open(self, url, timeout=DEFAULT_WAIT):
        self.page("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete'", f"{url} to load", timeout)

    def set_width(self, width, height=800):
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})

    def screenshot(self, path):
        import base64
        data = self.page("Page.captureScreenshot", {"format": "png", "captureBeyondViewport":
                                                    False})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def event_methods(self):
        return [event.get("method") for event in self.events]

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)
