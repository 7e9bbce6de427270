#!/usr/bin/env python3
"""The release as a sysop downloads it (scripts/release.sh OUTDIR): every archive unpacks into one
door folder with what a sysop needs, its door answers --version with the licence and serves one
caller (under qemu-user for arm), the Linux doors need no shared library, and the x86-64 door
starts in an empty root holding only itself, its folder and a terminfo entry, wherever ncurses
looks for one.

  run_release.py --source . --out OUTDIR [--windows]   (as root for the empty-root runs)
"""

import argparse
import configparser
import hashlib
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

SOURCE = OUT = None
WANT_WINDOWS = False
LINUX = {"linux-x86_64": None, "linux-arm64": "qemu-aarch64", "linux-armhf": "qemu-arm"}
ELF_MACHINE = {"linux-x86_64": "Advanced Micro Devices X86-64", "linux-arm64": "AArch64",
               "linux-armhf": "ARM"}
WINDOWS = ("windows-x64", "windows-x86")
THEMES = [f"{t}.{e}" for t in ("SEAFLOOR", "BRICKWAL", "QUILLTAG", "REDBONE") for e in ("ANS", "POS")]
LICENCE_LINE = "License: MIT <https://opensource.org/licenses/MIT>."


def version():
    with open(os.path.join(SOURCE, "debian/changelog")) as f:
        found = re.match(r"quilltag \((?:\d+:)?([^) ]+)\)", f.readline())
    return re.sub(r"-[^-]*$", "", found.group(1))


def folder_files(names, folder):
    """The archive's member names, all inside one door folder, relative to it."""
    inside = set()
    for name in names:
        name = name.rstrip("/")
        if name != folder and not name.startswith(folder + "/"):
            raise AssertionError(f"{name} is outside the door folder {folder}/")
        if name != folder:
            inside.add(name[len(folder) + 1:])
    return inside


def extract(archive, into):
    """Unpacks a tar archive whose names folder_files has checked; links are refused."""
    for member in archive.getmembers():
        if ".." in member.name.split("/") or not (member.isfile() or member.isdir()):
            raise AssertionError(f"{member.name}: not a plain file or folder inside the archive")
    archive.extractall(into)


class Archives(unittest.TestCase):
    def setUp(self):
        self.version = version()
        self.folder = f"quilltag-{self.version}"
        self.work = tempfile.mkdtemp(prefix="quilltag-release-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def unpack(self, platform):
        path = os.path.join(OUT, f"quilltag-{self.version}-{platform}.tar.gz")
        with tarfile.open(path) as archive:
            files = folder_files(archive.getnames(), self.folder)
            extract(archive, self.work)
        return files, os.path.join(self.work, self.folder)

    def check_door_folder(self, files, door, programs, line_end):
        for name in [*programs, *THEMES, "LICENSE", "README.md", "FILE_ID.DIZ", "install-xtrn.ini",
                     "LINKTO.BBS", "docs/bbs-setup.md", "docs/sysop-tool.md",
                     "examples/door32-raw-socket/LINKTO.BBS", "examples/doorsys/DOOR.SYS"]:
            self.assertIn(name, files)
        with open(os.path.join(door, "LICENSE"), "rb") as f, \
                open(os.path.join(SOURCE, "LICENSE"), "rb") as g:
            self.assertEqual(f.read().replace(b"\r\n", b"\n"), g.read())
        for guide in ("README.md", "docs/bbs-setup.md", "LICENSE", "install-xtrn.ini"):
            with open(os.path.join(door, guide), "rb") as f:
                text = f.read()
            lone = text.count(b"\n") - text.count(b"\r\n")
            if line_end == b"\r\n":
                self.assertEqual(lone, 0, f"{guide}: a line without CR LF")
            else:
                self.assertNotIn(b"\r\n", text, guide)

        with open(os.path.join(door, "FILE_ID.DIZ"), "rb") as f:
            diz = f.read()
        lines = diz.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertLessEqual(len(lines) - 1, 10)
        for line in lines:
            self.assertLessEqual(len(line), 45, line)
            # CP437 text: no control byte inside a line (a lone LF or CR, a tab, an escape).
            self.assertTrue(all(b >= 0x20 and b != 0x7F for b in line), line)
        self.assertIn(f"QuillTag {self.version}".encode(), lines[0])

        # Synchronet's installer: the root keys, then the door's section.
        with open(os.path.join(door, "install-xtrn.ini"), newline="") as f:
            ini = configparser.ConfigParser(comment_prefixes=(";",), interpolation=None)
            ini.read_string("[root]\n" + f.read().replace("\r\n", "\n"))
        self.assertEqual(ini["root"]["Name"], "QuillTag")
        prog = ini["prog:QUILLTAG"]
        self.assertIn(prog["cmd"].split()[0].lstrip("./"), programs)
        self.assertEqual(prog["type"], "XTRN_DOOR32")
        self.assertEqual(prog["settings"], "XTRN_NATIVE | XTRN_STARTUPDIR")
        # LINKTO.BBS reads the DOOR32.SYS Synchronet writes beside it, on its raw socket.
        with open(os.path.join(door, "LINKTO.BBS")) as f:
            linkto = f.read().splitlines()
        self.assertEqual((linkto[0], linkto[10]), ("DOOR32.SYS", "4"))

    def run_program(self, emulator, program, *args):
        command = ([emulator] if emulator else []) + [program, *args]
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout

    def test_linux_archives(self):
        for platform, emulator in LINUX.items():
            with self.subTest(platform):
                files, door = self.unpack(platform)
                self.check_door_folder(files, door, ["quilltag", "quilltag-admin"], b"\n")
                for program in ("quilltag", "quilltag-admin"):
                    path = os.path.join(door, program)
                    self.assertTrue(os.access(path, os.X_OK))
                    header = subprocess.run(["readelf", "-h", path], capture_output=True,
                                            text=True, check=True).stdout
                    self.assertIn(ELF_MACHINE[platform], header)
                    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True,
                                             text=True, check=True).stdout
                    self.assertNotIn("NEEDED", dynamic, f"{platform} {program} needs a library")
                    shown = self.run_program(emulator, path, "--version")
                    self.assertTrue(shown.startswith(f"{program} (QuillTag) {self.version}\n"))
                    self.assertIn(LICENCE_LINE, shown)
                # The static tool has no picture renderer: it says so and fails, and still draws
                # the theme on the terminal.
                tool = ([emulator] if emulator else []) + [os.path.join(door, "quilltag-admin"),
                                                           "--dir", door, "preview", "SEAFLOOR",
                                                           "--sample"]
                picture = subprocess.run([*tool, "-o", os.path.join(self.work, "p.png")],
                                         capture_output=True, text=True)
                self.assertEqual(picture.returncode, 1)
                self.assertIn("draws no PNG pictures", picture.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.work, "p.png")))
                screen = subprocess.run(tool, capture_output=True)
                self.assertEqual(screen.returncode, 0, screen.stderr)
                self.assertIn("\x1b[".encode(), screen.stdout)
                # One caller on a socket posts a line through the unpacked door.
                door_program = os.path.join(door, "quilltag")
                if emulator:
                    wrapper = os.path.join(self.work, "quilltag-emulated")
                    with open(wrapper, "w") as f:
                        f.write(f'#!/bin/sh\nexec {emulator} "{door_program}" "$@"\n')
                    os.chmod(wrapper, 0o755)
                    door_program = wrapper
                session = subprocess.run(
                    [sys.executable, os.path.join(SOURCE, "tests/e2e/run_e2e.py"),
                     "--binary", door_program, "--source", SOURCE,
                     "WallAndPosting.test_wall_is_drawn_over_the_backdrop_then_a_posting_scrolls_it"],
                    capture_output=True, text=True)
                self.assertEqual(session.returncode, 0, session.stdout + session.stderr)
                shutil.rmtree(os.path.join(self.work, self.folder))

    def test_windows_archives(self):
        made = [p for p in WINDOWS
                if os.path.exists(os.path.join(OUT, f"quilltag-{self.version}-{p}.zip"))]
        if not WANT_WINDOWS and not made:
            self.skipTest("no Windows archive made (scripts/release.sh said why)")
        self.assertEqual(made, list(WINDOWS))
        wine = shutil.which("wine")
        for platform in WINDOWS:
            with self.subTest(platform):
                with zipfile.ZipFile(os.path.join(OUT, f"quilltag-{self.version}-{platform}.zip")) as z:
                    files = folder_files(z.namelist(), self.folder)
                    z.extractall(self.work)
                door = os.path.join(self.work, self.folder)
                self.check_door_folder(files, door, ["quilltag.exe", "quilltag-admin.exe"], b"\r\n")
                if wine:
                    shown = self.run_program(wine, os.path.join(door, "quilltag.exe"), "--version")
                    self.assertIn(f"(QuillTag) {self.version}", shown)
                    self.assertIn(LICENCE_LINE, shown)
                shutil.rmtree(door)

    def test_packages_and_checksums(self):
        names = sorted(os.listdir(OUT))
        for arch in ("amd64", "arm64", "armhf"):
            deb = os.path.join(OUT, f"quilltag_{self.version}_{arch}.deb")
            fields = subprocess.run(["dpkg-deb", "-f", deb, "Architecture", "Version"],
                                    capture_output=True, text=True, check=True).stdout
            self.assertEqual(fields, f"Architecture: {arch}\nVersion: {self.version}\n")
        with open(os.path.join(OUT, "SHA256SUMS")) as f:
            sums = dict(reversed(line.split("  ", 1)) for line in f.read().splitlines())
        listed = {name.strip() for name in sums}
        self.assertEqual(listed, {n for n in names if n != "SHA256SUMS"})
        for name, digest in sums.items():
            with open(os.path.join(OUT, name.strip()), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)


def read_until(fd, pid, wanted=None, limit=60):
    """What the door shows on its console until it ends, with its wait status, or until `wanted`
    shows (the status then None); the limit only keeps a hung door from hanging the test."""
    seen = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:  # the door ended and closed the console
                pass
            if wanted and wanted in seen:
                return seen, None
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return seen, status
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    raise AssertionError(f"the door did not end; its console showed {seen[-400:]!r}")


class EmptyRoot(unittest.TestCase):
    """The static x86-64 door in a root that holds nothing but its folder and one terminfo
    entry: a local logon (the sysop at the console, a pty) draws the wall through ncurses."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("chroot needs root")
        self.version = version()
        self.root = tempfile.mkdtemp(prefix="quilltag-empty-root-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        with tarfile.open(os.path.join(OUT, f"quilltag-{self.version}-linux-x86_64.tar.gz")) as a:
            extract(a, self.root)
        os.rename(os.path.join(self.root, f"quilltag-{self.version}"),
                  os.path.join(self.root, "door"))
        for name in ("LINKTO.BBS", "DOOR32.SYS"):
            shutil.copy(os.path.join(SOURCE, "examples/door32-local", name),
                        os.path.join(self.root, "door", name))
        terminfo = subprocess.run(["infocmp", "-D"], capture_output=True, text=True).stdout.split()
        self.xterm = next(os.path.join(d, "x", "xterm") for d in
                          [*terminfo, "/usr/share/terminfo", "/lib/terminfo"]
                          if os.path.exists(os.path.join(d, "x", "xterm")))

    def session(self, env):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chroot(self.root)
                os.chdir("/door")
                os.execve("/door/quilltag", ["/door/quilltag"], env)
            finally:
                os._exit(127)
        try:
            shown, status = read_until(fd, pid, wanted=b"Sysop")
            if status is None:
                os.write(fd, b"q")
                more, status = read_until(fd, pid)
                shown += more
        finally:
            os.close(fd)
        return shown, status

    def test_door_needs_no_library_and_finds_terminfo_where_ncurses_looks(self):
        self.assertEqual(os.listdir(self.root), ["door"])
        base = {"TERM": "xterm", "QUILLTAG_TIME_SCALE": "60"}
        for place, env in (("/usr/share/terminfo", {}), ("/lib/terminfo", {}),
                           ("/etc/terminfo", {}),
                           ("/opt/terminfo", {"TERMINFO_DIRS": "/opt/terminfo"})):
            with self.subTest(place):
                entry = os.path.join(self.root, place.lstrip("/"), "x", "xterm")
                os.makedirs(os.path.dirname(entry))
                shutil.copy(self.xterm, entry)
                shown, status = self.session({**base, **env})
                self.assertEqual(status, 0)
                # The status line names the local caller: the console was drawn.
                self.assertIn(b"Sysop", shown)
                self.assertTrue(os.path.exists(os.path.join(self.root, "door", "QTW.DAT")))
                shutil.rmtree(os.path.join(self.root, place.lstrip("/").split("/")[0]))
        # Without an entry the door runs headless: nothing on the console, still exit status 0
        # (the two-minute idle limit, scaled to two seconds, ends the local session).
        shown, status = self.session(base)
        self.assertEqual(status, 0)
        self.assertNotIn(b"Sysop", shown)


def main():
    global SOURCE, OUT, WANT_WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True, help="the folder scripts/release.sh made")
    parser.add_argument("--windows", action="store_true", help="the Windows archives must be there")
    args, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(args.source)
    OUT = os.path.abspath(args.out)
    WANT_WINDOWS = args.windows
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
