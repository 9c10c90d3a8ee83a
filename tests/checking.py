# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The one reporting convention of the suite's checks: a line "ok   WHAT"
or "FAIL WHAT" for each check, what a failure found under its line, and the
program's status 1 once any check has failed; the suite's rule for a part
that cannot run, as they call it; and the one reader of the files they
compare."""

import contextlib
import os
import subprocess
import sys
import threading

# The failed checks of the program, or of the block that records them.
failures = []
_recording = threading.local()


def _failures():
    return getattr(_recording, "failures", failures)


def note(text):
    """Prints TEXT where this thread's checks print."""
    print(text, file=getattr(_recording, "out", None) or sys.stdout, flush=True)


def check(what, good, detail=""):
    """Prints WHAT's verdict, and DETAIL under a failure; returns GOOD as a
    truth value."""
    note(f"{'ok  ' if good else 'FAIL'} {what}")
    if not good:
        _failures().append(what)
        if detail:
            note(str(detail).rstrip())
    return bool(good)


def read_whole(what, reader, *args):
    """Runs READER(*ARGS); where it stops on an error (a field of a form it
    does not expect, say), that fails as one more check of WHAT, and the
    caller goes on with the rest."""
    try:
        reader(*args)
    except Exception as error:
        check(f"{what}: read to the end without an error ({error!r})", False)


def fail(what):
    """Counts a failure that a program the check ran has reported itself."""
    _failures().append(what)


def status():
    """The program's exit status: 1 once any check has failed."""
    return 1 if _failures() else 0


@contextlib.contextmanager
def recorded(out=None):
    """While the block runs, the checks of this thread are counted apart, in
    the list it gives, and printed to OUT where given: so that a check run
    beside another is judged by its own alone."""
    saved = dict(vars(_recording))
    _recording.failures, _recording.out = [], out
    try:
        yield _recording.failures
    finally:
        vars(_recording).clear()
        vars(_recording).update(saved)


def left_out(why):
    """Says WHY a part of the suite cannot run, by the suite's one rule
    (left_out.sh); returns whether the caller may go on without it, which
    under CI and in a release's builds it may not."""
    rule = os.path.join(os.path.dirname(os.path.abspath(__file__)), "left_out.sh")
    return subprocess.run(["bash", rule, why], check=False).returncode == 0


def read_bytes(path):
    """The bytes of the file PATH, or None where there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None
