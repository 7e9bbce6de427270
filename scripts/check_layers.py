#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

The layers, top to bottom:

    app/
    admin/                 (the sysop's tool and the web writer)
    door/
    wall/  doorinfo/       (the wall's screens | drop files)
    term/
    session/
    store/                 (the wall's store; store/echo/ belongs to it)
    platform/              (platform/linux/ and platform/testing/ sit on top of the rest of it)

A folder may include its own headers and those of any layer below it, never one above it nor a
neighbour on its own floor. Test doubles (a folder named testing/) may be included only by test
code and by other test doubles. tests/, bench/ and fuzz/ stand outside the layers and may include
anything.

Only platform/ talks to the operating system: no file outside it includes a POSIX or Windows
header (<unistd.h>, <sys/...>, <windows.h>, ...; the C++ standard library is fine), but for the
files on the waiting list below, which still do and have yet to move onto the platform's
interfaces. The list can only shrink: a file on it that no longer includes such a header is a
fault too, until it is taken off.

    check_layers.py [--source DIR]     check the tree (the folder above this script by default)
    check_layers.py --self-test        show that the check catches what it should
"""

import argparse
import os
import re
import sys
import tempfile

# Floor of each top folder: a smaller number is higher up.
FLOORS = {
    "app": 0,
    "admin": 1,
    "door": 2,
    "wall": 3,
    "doorinfo": 3,
    "term": 4,
    "session": 5,
    "store": 6,
    "platform": 7,
}
# Inner folders that stand above the rest of their own folder.
UPPER_INNER = {("platform", "linux"), ("platform", "testing"), ("door", "testing")}
OUTSIDE = {"tests", "bench", "fuzz"}
SOURCE_ENDINGS = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")

# Headers of the operating system (POSIX, Linux, Windows), as opposed to the C++ standard library.
OS_HEADERS = {
    "unistd.h", "fcntl.h", "poll.h", "termios.h", "signal.h", "dirent.h", "pwd.h", "grp.h",
    "spawn.h", "syslog.h", "pthread.h", "sched.h", "dlfcn.h", "libgen.h", "utime.h", "netdb.h",
    "ifaddrs.h", "glob.h", "fnmatch.h", "wordexp.h", "pty.h", "utmp.h", "mntent.h", "err.h",
    "windows.h", "winsock2.h", "ws2tcpip.h", "winbase.h", "winnt.h", "io.h", "direct.h",
    "process.h", "conio.h", "shlobj.h", "shellapi.h", "winioctl.h", "mswsock.h", "tchar.h",
}
OS_HEADER_FOLDERS = ("sys/", "netinet/", "arpa/", "linux/", "asm/", "bits/", "net/")

# Files outside platform/ that still include operating-system headers: the next step moves each
# onto the platform's interfaces (platform/file_system.h, file_lock.h, child_process.h,
# process_facts.h, owners.h, calendar.h, system_log.h) and takes it off this list. Nothing is
# added to it.
WAITING_FOR_PLATFORM = {
    # The sysop's tool: owners and rights (init, check), pictures and the web files.
    "admin/admin_log.cpp",
    "admin/admin_program.cpp",
    "admin/check.cpp",
    "admin/picture_output.cpp",
    "admin/picture_png.cpp",
    "admin/preview.cpp",
    "admin/web_command.cpp",
    "admin/web_files.cpp",
    "admin/web_wall.cpp",
    # The drop files and the diagnostic log.
    "doorinfo/door_info.cpp",
    "session/diagnostic_log.cpp",
    # The echomail exchange.
    "store/echo/echo_config.cpp",
    "store/echo/echo_import.cpp",
    "store/echo/echo_outbox.cpp",
    "store/echo/echo_record.cpp",
    "store/echo/message_area.cpp",
    "store/echo/moderation_file.cpp",
    # The wall's store: its files, lock, log, history and the hook.
    "store/flood_record.cpp",
    "store/history_keeper.cpp",
    "store/hook_config.cpp",
    # The hook's queue was written on the store's file routines before they moved.
    "store/hook_queue.cpp",
    "store/hook_runner.cpp",
    "store/lock_wait.cpp",
    "store/wall_file.cpp",
    "store/wall_log.cpp",
    "store/wall_store.cpp",
}


def is_os_header(header):
    return header in OS_HEADERS or header.startswith(OS_HEADER_FOLDERS)


def room(path):
    """(top folder, inner folder or None) of a path relative to the source root."""
    parts = path.split("/")
    inner = parts[1] if len(parts) > 2 else None
    return parts[0], inner


def is_double(path):
    return "testing" in path.split("/")[:-1]


def fault(source, header):
    """Why the include of header from source runs against the layers, or None when it is fine."""
    top, inner = room(source)
    if top in OUTSIDE or top not in FLOORS:
        return None
    target_top, target_inner = room(header)
    if target_top not in FLOORS:
        return None  # a header of the same folder named without its folder, or a system one
    if is_double(header) and not is_double(source):
        return "test doubles are for tests only"
    if target_top == top:
        if (top, target_inner) in UPPER_INNER and target_inner != inner:
            return f"{top}/{target_inner}/ stands above the rest of {top}/"
        return None
    if FLOORS[target_top] == FLOORS[top]:
        return f"{top}/ and {target_top}/ are neighbours on one floor"
    if FLOORS[target_top] < FLOORS[top]:
        return f"{target_top}/ is above {top}/"
    return None


def check(root, waiting=frozenset(WAITING_FOR_PLATFORM), report_stale=True):
    faults = []
    seen_os_include = set()
    for folder in sorted(FLOORS):
        base = os.path.join(root, folder)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(directory, name)
                source = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        system = SYSTEM_INCLUDE.match(line)
                        if system and is_os_header(system.group(1)) and folder != "platform":
                            seen_os_include.add(source)
                            if source not in waiting:
                                faults.append(f"{source}:{number}: includes <{system.group(1)}>: "
                                              "only platform/ talks to the operating system")
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        reason = fault(source, match.group(1))
                        if reason:
                            faults.append(f"{source}:{number}: includes {match.group(1)}: {reason}")
    if report_stale:
        for source in sorted(set(waiting) - seen_os_include):
            faults.append(f"{source}: on the waiting list but includes no operating-system header "
                          "(any more): take it off WAITING_FOR_PLATFORM")
    return faults


def self_test():
    cases = [
        # (file, include, caught)
        ("session/timer.cpp", "term/status_line.h", True),
        ("platform/clock.h", "session/session.h", True),
        ("platform/screen_model.cpp", "platform/linux/key_map.h", True),
        ("wall/theme.cpp", "doorinfo/door_info.h", True),
        ("door/startup.cpp", "admin/preview.h", True),
        ("store/echo/echo_import.cpp", "door/startup.h", True),
        ("store/wall_store.cpp", "session/session.h", True),
        ("store/echo/echo_export.cpp", "term/output.h", True),
        ("store/echo/moderation_file.cpp", "wall/posting.h", True),
        ("store/wall_file.cpp", "platform/file_io.h", False),
        ("session/diagnostic_log.cpp", "store/wall_store.h", False),
        ("wall/posting.cpp", "store/wall_store.h", False),
        ("admin/preview.cpp", "door/startup.h", False),
        ("term/output.cpp", "platform/testing/virtual_clock.h", True),
        ("door/startup.cpp", "door/testing/test_session.h", True),
        ("door/startup.cpp", "wall/theme.h", False),
        ("store/echo/echo_import.cpp", "store/wall_file.h", False),
        ("platform/linux/key_map.cpp", "platform/keyboard.h", False),
        ("platform/testing/scripted_link.cpp", "platform/testing/virtual_clock.h", False),
        ("door/testing/test_session.h", "platform/testing/virtual_clock.h", False),
        ("app/main.cpp", "platform/linux/linux_platform.h", False),
        ("tests/wall/theme_test.cpp", "door/testing/test_session.h", False),
        # Operating-system headers: platform/ alone, and the files still waiting for it.
        ("store/new_store_file.cpp", "<unistd.h>", True),
        ("wall/theme.cpp", "<fcntl.h>", True),
        ("term/key_wait.cpp", "<sys/stat.h>", True),
        ("admin/web_files.cpp", "<windows.h>", False),
        ("admin/new_command.cpp", "<windows.h>", True),
        ("door/startup.cpp", "<winsock2.h>", True),
        ("session/timer.cpp", "<netinet/in.h>", True),
        ("doorinfo/door_info.cpp", "<sys/stat.h>", False),
        ("store/wall_file.cpp", "<fcntl.h>", False),
        ("platform/file_system.cpp", "<unistd.h>", False),
        ("platform/linux/posix_file_system.cpp", "<sys/stat.h>", False),
        ("platform/windows/windows_file_system.cpp", "<windows.h>", False),
        ("app/main.cpp", "<signal.h>", True),
        ("tests/platform_os/child_helper.cpp", "<unistd.h>", False),
        ("store/wall_log.cpp", "<cstdio>", False),
        ("term/output.cpp", "<string_view>", False),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as root:
        for source, header, caught in cases:
            path = os.path.join(root, source)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            include = header if header.startswith("<") else f'"{header}"'
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(f"#include <vector>\n#include {include}\n")
            found = check(root, report_stale=False)
            os.remove(path)
            if bool(found) != caught:
                failed += 1
                print(f"FAIL: {source} including {header}: expected "
                      f"{'a fault' if caught else 'no fault'}, got {found or 'none'}")
    # A file on the waiting list that no longer needs to be on it is reported, and only that one.
    with tempfile.TemporaryDirectory() as root:
        for source, text in (("store/wall_log.cpp", "#include <vector>\n"),
                             ("store/wall_file.cpp", "#include <fcntl.h>\n")):
            os.makedirs(os.path.dirname(os.path.join(root, source)), exist_ok=True)
            with open(os.path.join(root, source), "w", encoding="utf-8") as handle:
                handle.write(text)
        found = check(root, waiting={"store/wall_log.cpp", "store/wall_file.cpp"})
        if len(found) != 1 or not found[0].startswith("store/wall_log.cpp: on the waiting list"):
            failed += 1
            print(f"FAIL: a file leaving the waiting list: got {found or 'none'}")
    print("self-test: " + ("failed" if failed else "every case as expected"))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    faults = check(os.path.abspath(args.source))
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} include(s) run against the layers")
        return 1
    print("layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
