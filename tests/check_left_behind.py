#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks that the suite, run by tests/run_all.sh as the first process of a
PID namespace and with a /dev/shm of its own, left nothing behind: no
process of the namespace running but the suite's shell and this check, and
nothing in /dev/shm (a faketime clock, named after the PID of a process
killed before it could remove it). Every process and entry counted is the
suite's, so another job's, of this user or another, never fails it.

Usage: check_left_behind.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402


def running(exempt):
    """{PID: command line} of the processes of this PID namespace but
    EXEMPT's; a zombie, with no command line, is no process left running."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) in exempt:
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if line:
            found[int(pid)] = line
    return found


def main():
    left = running({1, os.getpid()})
    check("the suite left no process running", not left,
          "; ".join(f"{pid} {line}" for pid, line in sorted(left.items())))
    entries = sorted(os.listdir("/dev/shm"))
    check("the suite left nothing in /dev/shm", not entries, " ".join(entries))
    return status()


if __name__ == "__main__":
    sys.exit(main())
