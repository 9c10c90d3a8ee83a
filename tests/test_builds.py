# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The builds the suite tests besides the release's: each a preset's
workflow, which configures, builds and runs that build's tests, and fails
where any of them fails."""

import os
import signal
import subprocess

import checking
import rules

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = b"int main() {}\n"


def compiles(*command):
    """Whether COMMAND compiles the smallest program, given on its input."""
    try:
        done = subprocess.run(command, input=PROGRAM, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=False)
    except OSError:
        return False
    return done.returncode == 0


def workflow(preset, *options):
    """Runs PRESET's workflow in the tree; fails the test where it fails.
    Where the test ends first (its time limit), every process of the
    workflow ends with it, ctest's and the fuzzer's too."""
    with subprocess.Popen(["cmake", "--workflow", "--preset", preset, *options], cwd=ROOT,
                          process_group=0) as process:
        try:
            status = process.wait()
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
    assert status == 0, f"the {preset} workflow failed (status {status})"


def left_out(why):
    """Leaves the test out for WHY by the suite's rule, which under CI fails
    it instead."""
    rules.skip_by_rule(why, checking.left_out(why))


def test_sanitize():
    """The parser's and report's tables and the round trip under the
    sanitizers, and the fuzzer; fresh, so that a build folder configured
    with another compiler cannot leave the fuzzer out."""
    if not compiles("clang++", "-x", "c++", "-", "-o", os.devnull):
        left_out("clang++ was not found, so the sanitized build was NOT run")
    workflow("sanitize", "--fresh")


def test_libcxx():
    """The command-line cases against a build with libc++."""
    if not compiles("clang++", "-stdlib=libc++", "-x", "c++", "-", "-o", os.devnull):
        left_out("clang++ with libc++ was not found, so no libc++ build was tested")
    workflow("libcxx")


# In a checkout, every release the release check makes runs the release
# build's tests in the build machine's pipeline; from the source tarball,
# which has no git history to make a release of, they run here.
if not os.path.exists(os.path.join(ROOT, ".git")):
    def test_release_build():
        """The release build's tests."""
        workflow("release", "--fresh")
