# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The suite's rules (rules.py), which every test under this folder keeps,
and pytester, with which test_rules.py feeds them their violations; and the
suite's order."""

import os

import pytest

pytest_plugins = ["rules", "pytester"]
HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(items):
    """The tests of this folder's own modules first, then the release
    check's, whatever order pytest collects them in: the builds and the
    rules' own runs (which set CI for the run they start) are over before
    the release check starts anything in the background."""
    items.sort(key=lambda item: os.path.dirname(str(item.path)) != HERE)
