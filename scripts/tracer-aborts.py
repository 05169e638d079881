#!/usr/bin/env python3
"""Prints the failed tests whose output does not show the leak checker's tracer abort.

Usage: tracer-aborts.py LastTest.log LastTestsFailed.log
"""
import re
import sys

MARK = "LeakSanitizer has encountered a fatal error"


def main() -> int:
    log_path, failed_path = sys.argv[1], sys.argv[2]
    with open(failed_path, encoding="utf-8", errors="replace") as f:
        failed = [line.split(":", 1)[1].strip() for line in f if ":" in line]
    with open(log_path, encoding="utf-8", errors="replace") as f:
        log = f.read()
    # One section per test: from "N/M Testing: name" to the next such line.
    sections = {}
    for match in re.finditer(r"^\d+/\d+ Testing: (\S+)\n(.*?)(?=^\d+/\d+ Testing: |\Z)", log, re.M | re.S):
        sections[match.group(1)] = match.group(2)
    others = [name for name in failed if MARK not in sections.get(name, "")]
    if not failed:
        others = ["(no list of failed tests)"]
    print(" ".join(others))
    return 0


if __name__ == "__main__":
    sys.exit(main())
