# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The suite's rules, which pytest enforces as it runs them (this plugin,
which conftest.py loads, and pytest.ini):

- every test has a time limit: pytest-timeout's, which no test, option or
  setting may lift;
- a test is skipped only by the suite's rule for a part that cannot run
  (skip_by_rule, which says so, and is a failure under CI and in a
  release's builds); any other skip, an expected failure, and a report
  turned from failed into anything else, fail it;
- under CI (CI=true, as the process was started with) no test is skipped, and
  every test of every module of this folder and the folders in it runs: a
  test deselected, a module not collected, or no test at all, fails the
  run.
"""

import glob
import os

import pytest

# How a skip by the suite's rule begins; no other skip may.
LEFT_OUT = "left out by the suite's rule: "


def started_under_ci():
    """Whether the run is CI's, as the environment said when this process
    started: the environment the kernel keeps for it, which no later change
    of os.environ (a conftest's, say) touches."""
    try:
        with open("/proc/self/environ", "rb") as f:
            return b"CI=true" in f.read().split(b"\0")
    except OSError:
        return os.environ.get("CI") == "true"


UNDER_CI = started_under_ci()
# What went against the rules outside any one test.
broken = []


def skip_by_rule(why, allowed):
    """Skips the test for WHY where the suite's rule ALLOWED it (left_out.sh
    said so), else fails it: the one way a test is skipped."""
    if allowed and not UNDER_CI:
        pytest.skip(LEFT_OUT + why)
    pytest.fail(f"{why}, and every part of this run must run", pytrace=False)


def pytest_configure(config):
    """Refuses a run whose tests would have no time limit."""
    limit = config.getoption("timeout", None) if config.pluginmanager.hasplugin(
        "timeout") else None
    if limit is None and config.pluginmanager.hasplugin("timeout"):
        limit = config.getini("timeout")
    if not limit or float(limit) <= 0:
        raise pytest.UsageError("the suite runs under pytest-timeout, with a time "
                                "limit for every test")


def pytest_runtest_setup(item):
    """Fails a test whose timeout mark lifts its time limit."""
    mark = item.get_closest_marker("timeout")
    if mark and not (mark.args[:1] or [mark.kwargs.get("timeout")])[0]:
        pytest.fail("a test may not lift its time limit", pytrace=False)


def pytest_deselected(items):
    """Under CI, a test deselected fails the run."""
    if UNDER_CI:
        broken.extend(f"{item.nodeid}: deselected, and under CI every test runs"
                      for item in items)


def pytest_collection_finish(session):
    """Under CI, a module of this folder or one in it not collected, or no
    test, fails the run."""
    if not UNDER_CI:
        return
    collected = {os.path.realpath(str(item.path)) for item in session.items}
    root = str(session.config.rootpath)
    for module in sorted(glob.glob(os.path.join(root, "**", "test_*.py"), recursive=True)):
        if os.path.realpath(module) not in collected:
            broken.append(f"{os.path.relpath(module, root)}: not collected, and under CI "
                          f"every module runs")
    if not session.items:
        broken.append("no test collected")


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_makereport(item, call):
    """The last word on each report: a skip not by the rule (any skip,
    under CI) or an expected failure fails; so does a phase that raised but
    is reported as passed or skipped."""
    outcome = yield
    report = outcome.get_result()
    raised = call.excinfo is not None and not call.excinfo.errisinstance(
        pytest.skip.Exception)
    why = ""
    if hasattr(report, "wasxfail"):
        why = "an expected failure, which the suite has none of"
    elif report.skipped and not raised:
        message = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(
            report.longrepr)
        if UNDER_CI:
            why = f"skipped under CI ({message})"
        elif not message.startswith(f"Skipped: {LEFT_OUT}"):
            why = f"skipped, but not by the suite's rule ({message})"
    elif raised and not report.failed:
        why = f"raised {call.excinfo.typename}, but reported {report.outcome}"
    if why:
        report.outcome, report.longrepr = "failed", f"{item.nodeid}: {why}"
        if hasattr(report, "wasxfail"):
            del report.wasxfail


def pytest_sessionfinish(session):
    """Fails the run for what broke the rules outside any one test."""
    if broken:
        session.config.get_terminal_writer().line("\n".join(["", *broken]), red=True)
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
