# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The processes a run started and left behind, found by what their
environment or command line holds and ended. The machine may run other
jobs at the same time, of this user or another, so a process is never
found by its name."""

import contextlib
import os
import signal
import time


def found(environment=None, command=None):
    """Returns {PID: command line} of the processes, this one aside, with
    an entry of their environment (bytes) that ENVIRONMENT accepts, or
    whose command line holds COMMAND (bytes); another user's, which this
    one cannot read, are none of them."""
    result = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read()
            if environment is not None:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if not any(map(environment, f.read().split(b"\0"))):
                        continue
            elif command not in line:
                continue
        except OSError:
            continue
        if int(pid) != os.getpid():
            result[int(pid)] = line.replace(b"\0", b" ").decode(errors="replace").strip()
    return result


def end(environment=None, command=None, seconds=10):
    """Asks each process found(ENVIRONMENT, COMMAND) to end, kills those left
    after SECONDS, waits as long again for them to go, and returns the ones
    it found first."""
    first = found(environment, command)
    for number in (signal.SIGTERM, signal.SIGKILL):
        for pid in found(environment, command):
            with contextlib.suppress(OSError):
                os.kill(pid, number)
        deadline = time.monotonic() + seconds
        while found(environment, command) and time.monotonic() < deadline:
            time.sleep(0.2)
    return first
