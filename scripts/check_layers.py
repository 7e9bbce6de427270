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


def check(root):
    faults = []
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
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        reason = fault(source, match.group(1))
                        if reason:
                            faults.append(f"{source}:{number}: includes {match.group(1)}: {reason}")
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
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as root:
        for source, header, caught in cases:
            path = os.path.join(root, source)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(f'#include <vector>\n#include "{header}"\n')
            found = check(root)
            os.remove(path)
            if bool(found) != caught:
                failed += 1
                print(f"FAIL: {source} including {header}: expected "
                      f"{'a fault' if caught else 'no fault'}, got {found or 'none'}")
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
