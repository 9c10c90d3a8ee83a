# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's checks under pytest: the state that the steps of
tests/release_check.py made (the file --release-state names) as fixtures,
each named after the ctest fixture of its step (release_check.STATES), so
that what a test takes is what its module's ctest test must require; and
checks, which runs one of release_check.py's checks and fails the test with
every check of it that failed.

A test is skipped only by the suite's rule for a part left out
(tests/left_out.sh): under CI, or in a release's builds, it fails."""

import json
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import checking  # noqa: E402
import release_check  # noqa: E402


def pytest_addoption(parser):
    """--release-state: the steps' state file."""
    parser.addoption("--release-state", help="the state file of tests/release_check.py's steps")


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


@pytest.fixture(scope="session")
def release_setup(request):
    """The setup's state: the work tree's commit, its two clones and the
    work folder, with what the steps after it added."""
    path = request.config.getoption("release_state")
    try:
        with open(path or "", encoding="utf-8") as f:
            state = json.load(f)
    except OSError:
        return part(None, f"state of its setup ({path})", False)
    if state.get("left_out"):
        by_rule(state["left_out"], release_check.skip(state["left_out"]))
    return part(state, "work folder", os.path.isdir(state.get("work", "")))


@pytest.fixture(scope="session")
def release_made(release_setup):
    """The state, with the release made (its SHA256SUMS)."""
    sums = os.path.join(release_check.out_of(release_setup), "SHA256SUMS")
    return part(release_setup, "release", os.path.isfile(sums))


@pytest.fixture(scope="session")
def release_tree(release_made):
    """The state, with the source tarball unpacked and built by its Quick
    start."""
    return part(release_made, "Quick start build of the source tarball",
                os.path.isdir(os.path.join(release_check.tree_dir(release_made), "build")))


@pytest.fixture(scope="session")
def release_signed(release_made):
    """The state, with the signed copy of the release and its keys."""
    return part(release_made, "signed release", all(
        release_made.get(k) for k in ("signed", "keys", "key", "tsa", "secrets")))


@pytest.fixture(scope="session")
def release_later(release_setup):
    """The state, with the later version's packages."""
    return part(release_setup, "later version", all(
        release_setup.get(k) for k in ("later", "later_version", "later_windows")))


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
