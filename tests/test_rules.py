# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The rules of rules.py, each fed its violation in a run of pytest of its
own (pytester), under CI and outside it."""

import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

# A test module's text for each case, and how its one test must end, outside
# CI and under it.
CASES = [
    ("passes", "def test_it():\n    assert True\n", "passed", "passed"),
    ("fails", "def test_it():\n    assert False\n", "failed", "failed"),
    ("skipped by the rule", "import rules\n\ndef test_it():\n"
     "    rules.skip_by_rule('no tool here', True)\n", "skipped", "failed"),
    ("refused by the rule", "import rules\n\ndef test_it():\n"
     "    rules.skip_by_rule('no tool here', False)\n", "failed", "failed"),
    ("pytest.skip", "import pytest\n\ndef test_it():\n    pytest.skip('not now')\n",
     "failed", "failed"),
    ("getattr(pytest, 'skip')", "import pytest\n\ndef test_it():\n"
     "    getattr(pytest, 'skip')('not now')\n", "failed", "failed"),
    ("unittest.SkipTest", "import unittest\n\ndef test_it():\n"
     "    raise unittest.SkipTest('not now')\n", "failed", "failed"),
    ("a skip in a fixture", "import pytest\n\n@pytest.fixture\ndef made():\n"
     "    pytest.skip('not made')\n\ndef test_it(made):\n    pass\n", "errors", "errors"),
    ("a skip mark", "import pytest\n\n@pytest.mark.skip\ndef test_it():\n    pass\n",
     "errors", "errors"),
    ("a skipif mark", "import pytest\n\n@pytest.mark.skipif(True, reason='x')\n"
     "def test_it():\n    pass\n", "errors", "errors"),
    ("an xfail mark", "import pytest\n\n@pytest.mark.xfail\ndef test_it():\n"
     "    assert False\n", "failed", "failed"),
    ("pytest.xfail", "import pytest\n\ndef test_it():\n    pytest.xfail('known')\n",
     "failed", "failed"),
    ("a time limit lifted", "import pytest\n\n@pytest.mark.timeout(0)\ndef test_it():\n"
     "    pass\n", "errors", "errors"),
]

# A conftest hook that reports every failure as passed.
HIDES_FAILURES = """
import pytest

@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    outcome.get_result().outcome = "passed"
"""


@pytest.fixture
def inner(pytester, monkeypatch):
    """RUN(MODULE, CI, *ARGS, CONFTEST=""): pytest run in a folder of its
    own on MODULE, with rules.py and a time limit, under CI or not."""
    monkeypatch.setenv("PYTHONPATH", HERE)
    monkeypatch.setenv("PYTHONDONTWRITEBYTECODE", "1")

    def run(module, ci, *args, conftest=""):
        monkeypatch.setenv("CI", "true" if ci else "")
        pytester.makeini("[pytest]\ntimeout = 60\n")
        pytester.makeconftest('pytest_plugins = ["rules"]\n' + conftest)
        pytester.makepyfile(test_case=module)
        return pytester.runpytest_subprocess("-p", "no:cacheprovider", *args)
    return run


@pytest.mark.parametrize("module, outside, under", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_each_ending(inner, module, outside, under):
    """Each test ends as the rules say, outside CI and under it."""
    for ci, want in ((False, outside), (True, under)):
        inner(module, ci).assert_outcomes(**{want: 1})


def test_ci_dropped_by_a_conftest(inner):
    """A conftest that drops CI from the environment does not take the run
    out of CI's rules."""
    inner("import pytest\n\ndef test_it():\n    pytest.skip('not now')\n", True,
          conftest='import os\nos.environ.pop("CI", None)\n').assert_outcomes(failed=1)
    inner("import rules\n\ndef test_it():\n    rules.skip_by_rule('no tool here', True)\n",
          True, conftest='import os\nos.environ.pop("CI", None)\n').assert_outcomes(failed=1)


def test_a_failure_reported_as_passed(inner):
    """A hook that turns a failure into a pass does not hide it."""
    inner("def test_it():\n    assert False\n", True,
          conftest=HIDES_FAILURES).assert_outcomes(failed=1)


@pytest.mark.parametrize("args", [["-k", "kept"], ["--deselect", "test_case.py::test_it"],
                                  ["--ignore", "test_case.py"]])
def test_narrowed_under_ci(inner, pytester, args):
    """Under CI a test left out by an option fails the run; outside it, the
    run of the others passes."""
    pytester.makepyfile(test_kept="def test_kept():\n    pass\n")
    module = "def test_it():\n    pass\n"
    assert inner(module, True, *args).ret != 0
    assert inner(module, False, *args).ret == 0


@pytest.mark.parametrize("other", ["test_other.py", "sub/test_other.py"])
def test_uncollected_under_ci(inner, pytester, other):
    """Under CI a module of the folder, or of a folder in it, that was not
    collected fails the run, though every test collected passed."""
    pytester.mkdir("sub")
    (pytester.path / other).write_text("def test_other():\n    pass\n")
    assert inner("def test_it():\n    pass\n", True, "test_case.py").ret != 0


@pytest.mark.parametrize("args", [["-p", "no:timeout"], ["--timeout", "0"]])
def test_no_time_limit(inner, args):
    """A run without a time limit for its tests is refused."""
    assert inner("def test_it():\n    pass\n", False, *args).ret != 0
