# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's fixtures: the steps of tests/release_check.py, each
run once, when a test first needs what it makes (setup, then made, tree,
signed and later, each a dict of what the steps so far made), and checks,
which runs one of its checks. The rebuild, the longest of them, runs beside
the other tests from the moment the release is made, and its tests come
last. The rules every test keeps are tests/rules.py's."""

import concurrent.futures
import io
import os
import sys
import threading

import pytest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS)
import checking  # noqa: E402
import release_check  # noqa: E402
import rules  # noqa: E402

# The checks running beside the tests, by name, and those whose test's
# time limit ran out while it waited for them, which nothing waits for
# again.
beside = {}
abandoned = []


def verdict(name, result, failed, why=None):
    """Fails the test (or fixture) where the step or check NAME returned
    the status RESULT or found the checks FAILED; skips it by the suite's
    rule where that left it out, for WHY (by default what this thread's
    last step or check left out said)."""
    if result == release_check.SKIPPED:
        why = why or release_check.skipped.pop(threading.get_ident(), "see its warning")
        rules.skip_by_rule(f"{name}: {why}", True)
    if failed or result:
        pytest.fail("\n".join([f"{len(failed)} checks of {name} failed:", *failed] +
                              ([f"{name} stopped (status {result})"] if result else [])),
                    pytrace=False)


def produced(name, step, state):
    """What the step NAME (STEP, a function of a state) adds to a copy of
    STATE, once it has passed."""
    state = dict(state)
    with checking.recorded() as failed:
        result = step(state)
    verdict(name, result, failed)
    return state


def started(check, state):
    """CHECK run on a copy of STATE in a thread of its own, its checks
    counted and printed apart: a future of (status, failed checks, output,
    why it was left out where it was). The thread does not keep the run
    from ending: where its test's time limit cuts the wait for it short,
    the cleanup ends what it runs."""
    job = concurrent.futures.Future()

    def run():
        out = io.StringIO()
        try:
            with checking.recorded(out) as failed:
                result = check(dict(state))
            job.set_result((result, failed, out.getvalue(),
                            release_check.skipped.pop(threading.get_ident(), None)))
        except BaseException as error:
            job.set_exception(error)
    threading.Thread(target=run, daemon=True).start()
    return job


def pytest_collection_modifyitems(items):
    """The tests of what runs in the background go last, so that the
    others run meanwhile."""
    items.sort(key=lambda item: "rebuilt" in item.fixturenames)


@pytest.fixture(scope="session")
def setup():
    """The work tree's commit and its two clones, in a work folder that
    goes at the end, once nothing runs in the background any more."""
    state = {}
    try:
        with checking.recorded() as failed:
            result = release_check.setup(state, os.path.dirname(TESTS))
        verdict("setup", result, failed)
        yield state
    finally:
        try:
            concurrent.futures.wait([job for job in beside.values() if job not in abandoned])
        finally:
            # Also once a time limit cut the wait short: the cleanup ends
            # every process that names the work folder.
            if state.get("work"):
                with checking.recorded() as failed:
                    release_check.cleanup(state)
                verdict("cleanup", None, failed)


@pytest.fixture(scope="session")
def made(request, setup):
    """The release, made from the clone elsewhere; its rebuild starts then
    where a test of this run needs it."""
    state = produced("made", release_check.made, setup)
    if any("rebuilt" in item.fixturenames for item in request.session.items):
        beside["rebuild"] = started(release_check.rebuild, state)
    return state


@pytest.fixture(scope="session")
def tree(made):
    """The release, with its source tarball unpacked and built by the
    README's Quick start."""
    return produced("tree", release_check.tree, made)


@pytest.fixture(scope="session")
def signed(made):
    """The release, with a signed copy of it and the throwaway keys."""
    return produced("sign", release_check.sign, made)


@pytest.fixture(scope="session")
def later(setup):
    """The setup, with a later version's packages."""
    return produced("later", release_check.later, setup)


@pytest.fixture(scope="session")
def rebuilt(made):
    """A call that waits for the release's rebuild from its record, prints
    what its checks printed and fails where any of them failed."""
    job = beside.get("rebuild") or started(release_check.rebuild, made)

    def judge():
        try:
            result, failed, out, why = job.result()
        except pytest.fail.Exception:
            # The time limit, which pytest-timeout raises as a failure.
            abandoned.append(job)
            raise
        print(out, end="")
        verdict("rebuild", result, failed, why)
    return judge


@pytest.fixture
def checks():
    """CHECK(STATE): runs release_check.py's CHECK on a copy of STATE, and
    fails the test with every one of its checks that failed, or where CHECK
    stopped; skips it by the suite's rule where CHECK was left out."""
    def run(check, state):
        with checking.recorded() as failed:
            result = check(dict(state))
        verdict(check.__name__, result, failed)
    return run
