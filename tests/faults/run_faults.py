"""Fault tests: the built door run as a BBS runs it, with its link, its files and its caller
misbehaving. Each test prints a SUMMARY line with its figures.

Usage: run_faults.py --binary build/quilltag --source . [unittest arguments]
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import faultlab  # noqa: E402,F401  (puts the door lab on the path)
import doorlab  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--pattern", default="test_*.py")
    args, rest = parser.parse_known_args()
    doorlab.BINARY = os.path.abspath(args.binary)
    doorlab.SOURCE = os.path.abspath(args.source)
    loader = unittest.TestLoader()
    if rest:
        suite = loader.loadTestsFromNames(rest)
    else:
        suite = loader.discover(HERE, pattern=args.pattern, top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
