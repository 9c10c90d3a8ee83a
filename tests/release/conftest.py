# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's checks under pytest: the states that the steps of
tests/release_check.py made (each its step's file in the folder
--release-state names) as fixtures, each named after the ctest fixture of
its step (release_check.STATES) and reading that step's file alone, with
the fixtures of the states it builds on, so that what a test takes is what
its module's ctest test must require; and
checks, which runs one of release_check.py's checks and fails the test with
every check of it that failed.

A test is skipped only by the suite's rule for a part left out
(tests/left_out.sh): under CI, or in a release's builds, it fails."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import checking  # noqa: E402
import release_check  # noqa: E402


def pytest_addoption(parser):
    """--release-state: the steps' state folder."""
    parser.addoption("--release-state",
                     help="the folder of the states of tests/release_check.py's steps")


def by_rule(why, status):
    """Skips the test, saying WHY, where STATUS (what release_check.skip
    returned, by the suite's rule for a part left out) is SKIPPED, else
    fails it: the one way a test of the release check is skipped."""
    if status == release_check.SKIPPED:
        pytest.skip(why)
    pytest.fail(why, pytrace=False)


def part(state, what, present):
    """STATE, where its step's part WHAT is PRESENT; else the test is left
    out by the suite's rule."""
    if not present:
        why = f"the release check has no {what}"
        by_rule(why, release_check.skip(why))
    return state


def stored(request, name):
    """The state NAME alone, its step's file; the test is left out by the
    suite's rule where the step left none. Only the fixture NAME reads
    it."""
    folder = request.config.getoption("release_state") or ""
    try:
        return release_check.load(folder, (name,))
    except OSError as error:
        return part(None, f"state {name} ({error})", False)


@pytest.fixture(scope="session")
def release_setup(request):
    """The setup's state: the work tree's commit, its two clones and the
    work folder."""
    state = stored(request, release_check.SETUP)
    if state.get("left_out"):
        by_rule(state["left_out"], release_check.skip(state["left_out"]))
    return part(state, "work folder", os.path.isdir(state.get("work", "")))


@pytest.fixture(scope="session")
def release_made(request, release_setup):
    """The setup's state, with the release made (its SHA256SUMS)."""
    state = release_setup | stored(request, release_check.MADE)
    sums = os.path.join(state.get("out", ""), "SHA256SUMS")
    return part(state, "release", os.path.isfile(sums))


@pytest.fixture(scope="session")
def release_tree(request, release_made):
    """The release's state, with the source tarball unpacked and built by
    its Quick start."""
    state = release_made | stored(request, release_check.TREE)
    return part(state, "Quick start build of the source tarball",
                os.path.isdir(os.path.join(state.get("tree", ""), "build")))


@pytest.fixture(scope="session")
def release_signed(request, release_made):
    """The release's state, with the signed copy of the release and its
    keys."""
    state = release_made | stored(request, release_check.SIGNED)
    return part(state, "signed release", all(
        state.get(k) for k in ("signed", "keys", "key", "tsa", "secrets")))


@pytest.fixture(scope="session")
def release_later(request, release_setup):
    """The setup's state, with the later version's packages."""
    state = release_setup | stored(request, release_check.LATER)
    return part(state, "later version", all(
        state.get(k) for k in ("later", "later_version", "later_windows")))


@pytest.fixture
def checks():
    """CHECK(STATE): runs release_check.py's CHECK, and fails the test with
    every one of its checks that failed (their details in its output), or
    where CHECK stopped (status 1); skips it where CHECK was left out."""
    def run(check, state):
        checking.failures.clear()
        result = check(state)
        if result == release_check.SKIPPED:
            by_rule(f"{check.__name__}: left out (see the warning in its output)", result)
        failed = list(checking.failures)
        if failed or result:
            pytest.fail("\n".join(
                [f"{len(failed)} checks of {check.__name__} failed:", *failed] +
                ([f"{check.__name__} stopped (status {result})"] if result else [])),
                pytrace=False)
    return run
