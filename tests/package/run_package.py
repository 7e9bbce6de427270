"""The Debian package from build to removal, as a sysop meets it (as root; installs the package
for the time of the test and removes it again).

A quilltag package already installed on the machine is put back as it was afterwards, from its
.deb in apt's cache (/var/cache/apt/archives); when that .deb is not there the test changes
nothing and fails at once, saying so: remove the package first (or put its .deb in the cache).

Builds the package of the current tree (scripts/package.sh), checks it with lintian, installs it
with apt-get, makes a door folder with quilltag-admin init for the BBS's user, lets a caller post
a line through the installed door, then installs the package again, removes and purges it: the
door folder stays as it was at every step.

Usage: run_package.py --source . [--out build-package] [--reuse]
"""

import argparse
import glob
import gzip
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import doorlab  # noqa: E402

SOURCE = OUT = None
REUSE = False  # a package already built in OUT is taken as it is
# The user a BBS runs its doors as.
BBS_USER = "nobody"


def run(*command, **kwargs):
    """Runs a command; its standard output, or its whole output in the failure."""
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def snapshot(folder):
    """Every file and folder under a folder: its bytes (or link), owner, group and mode."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if os.path.islink(path):
                content = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                content = None
            else:
                with open(path, "rb") as f:
                    content = f.read()
            seen[os.path.relpath(path, folder)] = (content, info.st_uid, info.st_gid,
                                                   info.st_mode)
    return seen


ARCHIVES = "/var/cache/apt/archives"


def installed_package():
    """The version of the quilltag package dpkg knows of, and its state; None when there is none."""
    known = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}",
                            "quilltag"], capture_output=True, text=True)
    if known.returncode != 0:
        return None
    state, _, version = known.stdout.partition(" ")
    if state in ("", "not-installed"):
        return None
    return state, version


def kept_deb(version, arch, archives=ARCHIVES):
    """The .deb of that version in apt's cache (an epoch's colon is written %3a there), or None."""
    name = f"quilltag_{version.replace(':', '%3a')}_{arch}.deb"
    path = os.path.join(archives, name)
    return path if os.path.isfile(path) else None


def put_back_plan(present, arch, archives=ARCHIVES):
    """What to install after the test to leave the machine's quilltag as it was: None when there
    was none, the .deb to install when there was one; raises AssertionError (before the test
    changes anything) when an installed package could not be put back."""
    if present is None:
        return None
    state, version = present
    if state != "installed":
        raise AssertionError(f"the quilltag package is here in state '{state}': the test would "
                             "change it; purge it first (dpkg --purge quilltag)")
    deb = kept_deb(version, arch, archives)
    if deb is None:
        raise AssertionError(f"quilltag {version} is installed and its .deb is not in {archives}: "
                             "the test would replace it and could not put it back; remove it "
                             "first, or put quilltag_" + version + f"_{arch}.deb there")
    return deb


def as_user(name):
    entry = pwd.getpwnam(name)

    def drop():
        os.setgroups([])
        os.setgid(entry.pw_gid)
        os.setuid(entry.pw_uid)

    return drop


class PackageLife(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="quilltag-package-")
        # The BBS's user reaches the door folder through it.
        os.chmod(self.base, 0o755)
        self.installed = False
        self.door = None
        # The machine's own quilltag, put back afterwards (or the test stops here).
        self.put_back = put_back_plan(installed_package(),
                                      run("dpkg", "--print-architecture").strip())
        # A copy, so that apt cleaning its cache meanwhile cannot lose it.
        if self.put_back is not None:
            shutil.copy(self.put_back, self.base)
            self.put_back = os.path.join(self.base, os.path.basename(self.put_back))

    def tearDown(self):
        if self.door is not None:
            self.door.kill()
        if self.installed:
            subprocess.run(["dpkg", "--purge", "quilltag"], capture_output=True)
        if self.put_back is not None:
            self.apt("install", "--allow-downgrades", self.put_back)
        shutil.rmtree(self.base, ignore_errors=True)

    def apt(self, *args):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        return run("apt-get", "-y", "-qq", *args, env=env)

    def test_build_check_install_init_post_and_remove(self):
        version = run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian/changelog"),
                      "-S", "Version").strip()
        arch = run("dpkg", "--print-architecture").strip()

        # Built the Debian way from the tree as it is.
        deb = os.path.join(OUT, f"quilltag_{version}_{arch}.deb")
        if not (REUSE and os.path.exists(deb)):
            print(run("bash", os.path.join(SOURCE, "scripts/package.sh"), OUT), end="")
        self.assertTrue(os.path.exists(deb), glob.glob(os.path.join(OUT, "*.deb")))

        # lintian at its default level: no error and no warning.
        lint = subprocess.run(["lintian", "--fail-on", "error,warning", deb,
                               os.path.join(OUT, f"quilltag_{version}_{arch}.changes")],
                              capture_output=True, text=True)
        print("lintian:", lint.stdout.strip() or "(nothing to say)")
        problems = [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(problems, [])
        self.assertEqual(lint.returncode, 0, lint.stderr)

        # Where the files go.
        listing = run("dpkg-deb", "--contents", deb)
        paths = {line.split()[5].lstrip(".") for line in listing.splitlines()}
        for path in ["/usr/bin/quilltag", "/usr/bin/quilltag-admin",
                     "/usr/share/man/man1/quilltag.1.gz", "/usr/share/man/man1/quilltag-admin.1.gz",
                     "/usr/share/quilltag/themes/SEAFLOOR.ANS",
                     "/usr/share/quilltag/themes/SEAFLOOR.POS",
                     "/usr/share/quilltag/examples/door32-telnet/LINKTO.BBS",
                     "/usr/share/doc/quilltag/changelog.gz", "/usr/share/doc/quilltag/copyright"]:
            self.assertIn(path, paths)
        self.assertEqual(
            sorted(os.path.basename(p) for p in paths if p.startswith("/usr/share/quilltag/themes/")
                   and not p.endswith("/")),
            sorted(os.listdir(os.path.join(SOURCE, "themes"))))

        self.apt("install", deb)
        self.installed = True
        self.assertEqual(run("dpkg-query", "-W", "-f", "${Version}", "quilltag"), version)
        licence = "License: MIT <https://opensource.org/licenses/MIT>.\n"
        for program in ("quilltag", "quilltag-admin"):
            shown = run(program, "--version")
            self.assertTrue(shown.startswith(f"{program} (QuillTag) {version}\n"), shown)
            self.assertIn(licence, shown)
        # The manual pages are the programs' own --help and --version.
        for page, says in (("quilltag", "LINKTO.BBS (or LINKTO.n)"),
                           ("quilltag-admin", "init DIR [\\-\\-user USER]")):
            with gzip.open(f"/usr/share/man/man1/{page}.1.gz", "rt") as f:
                text = f.read()
            self.assertIn(f'.TH {page.upper()} "1"', text)
            self.assertIn(says, text)
            # help2man's COPYRIGHT section, from --version.
            self.assertIn("License: MIT", text)

        # The sysop makes a door folder for the BBS's user from the installed files.
        folder_path = os.path.join(self.base, "bbs", "doors", "quilltag")
        env = {k: v for k, v in os.environ.items() if k != "QUILLTAG_DATA"}
        said = run("quilltag-admin", "init", folder_path, "--user", BBS_USER, env=env)
        self.assertIn(f"(owned by {BBS_USER})", said)
        door_user = pwd.getpwnam(BBS_USER).pw_uid
        self.assertEqual(os.stat(folder_path).st_uid, door_user)
        with open(os.path.join(folder_path, "SEAFLOOR.ANS"), "rb") as f, \
                open(os.path.join(SOURCE, "themes", "SEAFLOOR.ANS"), "rb") as g:
            self.assertEqual(f.read(), g.read())

        # A caller on a telnet socket posts a line through the installed door, run as the BBS's
        # user.
        folder = doorlab.DoorFolder.existing(folder_path)
        self.door = doorlab.Door("/usr/bin/quilltag", folder, mode=2, name="Dora Vance",
                                 preexec_fn=as_user(BBS_USER))
        door = self.door
        door.caller.wait_bytes(b"_\x08")  # the command prompt
        door.send("a")
        door.wait_editing()
        door.send(b"Installed from the package\r\n")
        door.caller.wait_text("Signature")
        door.send(b"Packager\r\n")
        door.caller.wait_text("Installed from the package")
        door.send("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(folder.wall_entries()[9], ("Packager", "Installed from the package"))
        self.assertEqual(os.stat(os.path.join(folder_path, "Wall.0")).st_uid, door_user)
        self.assertIn(b"Packager  - Installed from the package", folder.read("QUILLTAG.LOG"))

        # Installed again (as an upgrade would), removed, purged: the folder stays as it was.
        before = snapshot(folder_path)
        self.apt("install", "--reinstall", deb)
        self.assertEqual(snapshot(folder_path), before)
        self.apt("remove", "quilltag")
        self.assertFalse(os.path.exists("/usr/bin/quilltag"))
        self.assertEqual(snapshot(folder_path), before)
        # Nothing of the package is left for apt to find: dpkg purges what remains of it.
        run("dpkg", "--purge", "quilltag")
        self.installed = False
        left = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status}", "quilltag"],
                              capture_output=True, text=True)
        self.assertTrue(left.returncode != 0 or left.stdout == "not-installed", left.stdout)
        self.assertFalse(os.path.exists("/usr/share/quilltag"))
        self.assertEqual(snapshot(folder_path), before)
        self.assertEqual(folder.wall_entries()[9], ("Packager", "Installed from the package"))


class PutBack(unittest.TestCase):
    """How the test leaves a quilltag package it finds installed."""

    def test_an_installed_package_is_put_back_from_its_kept_deb_or_left_alone(self):
        with tempfile.TemporaryDirectory() as archives:
            with open(os.path.join(archives, "quilltag_1:1.0a_amd64.deb".replace(":", "%3a")),
                      "wb"):
                pass
            self.assertIsNone(put_back_plan(None, "amd64", archives))
            self.assertEqual(put_back_plan(("installed", "1:1.0a"), "amd64", archives),
                             os.path.join(archives, "quilltag_1%3a1.0a_amd64.deb"))
            for present, says in ((("installed", "1.0b"), "its .deb is not in"),
                                  (("installed", "1:1.0a"), "its .deb is not in"),
                                  (("config-files", "1.0a"), "purge it first")):
                arch = "arm64" if present[1] == "1:1.0a" else "amd64"
                with self.assertRaises(AssertionError) as refused:
                    put_back_plan(present, arch, archives)
                self.assertIn(says, str(refused.exception))


def main():
    global SOURCE, OUT, REUSE
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", default=None, help="where the package is built (build-package)")
    parser.add_argument("--reuse", action="store_true",
                        help="take the package already built in OUT instead of building it")
    args, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(args.source)
    OUT = os.path.abspath(args.out or os.path.join(SOURCE, "build-package"))
    REUSE = args.reuse
    doorlab.SOURCE = SOURCE
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
