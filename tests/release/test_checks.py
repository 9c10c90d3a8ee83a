# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The checks fixture and the checks run beside the tests, on checks that
fail."""

import os

import pytest

import checking


HERE = os.path.dirname(os.path.abspath(__file__))


def failing(state):
    """A check that finds one fault."""
    checking.check("a check that finds a fault", False)


def holding(state):
    """A check whose one check holds."""
    checking.check("a check that holds", True)


def test_checks(checks):
    """checks passes a check whose every check held, and fails one that
    found a fault or stopped, whether or not it found one."""
    checks(holding, {})
    for check in (failing, lambda state: 1):
        with pytest.raises(pytest.fail.Exception):
            checks(check, {})


def test_checks_beside(request):
    """A check run beside the tests counts its own faults alone, and prints
    apart."""
    conftest = request.config.pluginmanager.get_plugin(os.path.join(HERE, "conftest.py"))
    result, failed, out, why = conftest.started(failing, {}).result()
    assert (result, failed, why) == (None, ["a check that finds a fault"], None)
    assert out == "FAIL a check that finds a fault\n" and not checking.failures
