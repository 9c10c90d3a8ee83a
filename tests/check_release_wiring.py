# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's gate on itself, after its workflow (cmake --workflow
--preset release-check): its wiring is the one tests/release_check.py and
tests/release/ declare, and every step and every check ran and passed. It
reads what the build defines from ctest itself (--show-only=json-v1, the
whole wiring, whatever wrote it), what ran from ctest's JUnit file
(BUILD_DIR/tested.xml, which the test presets write) and from each pytest
module's own, the checks' tests from pytest's own collection of
tests/release/ (--collect-only, with the fixtures each test takes), the
presets through cmake and CMakePresets.json, and the code itself, and
refuses:
- a test that is not one of release_check.py's steps (STATES, CLEANUP) or
  of tests/release/'s modules (release_checks_MODULE for test_MODULE.py),
  or a step or module with no test, or a test that runs another step or
  another program, a module's pytest with an argument that may narrow what
  it runs or with a cache or byte code written in the source tree, or a
  check of release_check.py (CHECKS) that no pytest test named after it
  runs;
- a test without a TIMEOUT, whose FIXTURES_REQUIRED is not the states its
  step reads (a module's: the states its tests take as fixtures), whose
  FIXTURES_SETUP is not the state it makes, or whose FIXTURES_CLEANUP is
  not the cleanup's;
- a test that may pass or be skipped otherwise than by its status:
  SKIP_RETURN_CODE other than 77 (for a module any),
  SKIP_REGULAR_EXPRESSION, PASS_REGULAR_EXPRESSION, WILL_FAIL or DISABLED;
- a read of a step's state file that may not be one the reader requires:
  in release_check.py, load() called but by main() as load(STATE,
  reads(step)), or state_file() used but by load(), save() and setup();
  in tests/release/, release_check.load() or the --release-state folder
  used but by conftest.py's stored(), as load(FOLDER, (name,)) of the name
  it is given, and stored() called but by the fixture of the state it
  names (stored(request, release_check.X) in the fixture release_check.X
  names), or release_check.state_file() used at all;
- a status 77 in release_check.py other than through skip(), which is
  SKIPPED if left_out(...) else 1, so that under CI it is a failure; and in
  tests/release/ a skip, skipif, xfail or importorskip anywhere but the one
  pytest.skip of conftest.py's by_rule(), under "if STATUS ==
  release_check.SKIPPED", with no 77 and no SKIPPED passed on;
- a release-check test preset (or one it inherits) with a filter, or a
  workflow that does not configure, build and test with the release-check
  presets;
- a test that did not run, or failed, by the JUnit file of this run (newer
  than the build's fresh configuration), a pytest test collected that its
  module's JUnit file of this run does not show passed (or shows, not
  collected); and a skipped test by the suite's rule for a part left out
  (tests/left_out.sh): a failure under CI, a warning elsewhere.
With --defined it configures BUILD_DIR again with the release-check
preset and reads the wiring and the code alone, before any run.
Prints "ok   WHAT" or "FAIL WHAT" for each; status 1 on any failure.

Usage: check_release_wiring.py [--defined] BUILD_DIR SOURCE_DIR
"""

import ast
import contextlib
import glob
import io
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# The source tree may be read-only, and stays clean.
sys.dont_write_bytecode = True
import pytest  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checking import check, status  # noqa: E402
import release_check  # noqa: E402

PRESET = "release-check"
# The pytest modules of the checks, each the ctest test MODULES_PREFIX + its
# name without test_.
CHECKS_DIR = os.path.join(HERE, "release")
MODULES_PREFIX = "release_checks_"
# How a module's pytest starts: with no cache written.
PYTEST = ["-m", "pytest", "-p", "no:cacheprovider"]
# What else it may be given beside its module, the state and its JUnit
# file: nothing that selects, deselects or stops early.
PYTEST_OPTIONS = ("-v", "-rfEs")
# What skips or expects a failure in pytest.
SKIPPING = ("skip", "skipif", "xfail", "importorskip")
# Properties under which a test's status is not its verdict.
OVERRULING = ("SKIP_REGULAR_EXPRESSION", "PASS_REGULAR_EXPRESSION", "WILL_FAIL", "DISABLED")


def defined(build_dir):
    """Every test the build defines, as ctest lists them unfiltered: a dict
    from name to (command, properties)."""
    listed = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                            check=True, capture_output=True, text=True).stdout
    return {test["name"]: (test.get("command", []),
                           {p["name"]: p["value"] for p in test.get("properties", [])})
            for test in json.loads(listed)["tests"]}


def as_set(value):
    """A fixture property's value, a list or a string, as a set."""
    if value is None:
        return set()
    return set(value) if isinstance(value, list) else set(value.split(";"))


class Collected:
    """pytest's collection, as a plugin: each test's id and the fixtures it
    takes, whatever they take in turn."""

    def __init__(self):
        self.tests = {}

    def pytest_collection_modifyitems(self, items):
        """Keeps each item's id and fixtures."""
        self.tests.update({item.nodeid: set(item.fixturenames) for item in items})


def collected():
    """The tests of tests/release/ by pytest --collect-only -q: a dict from
    module name to a dict from test id to the states it takes; and why the
    collection failed, or ""."""
    plugin, said = Collected(), io.StringIO()
    with contextlib.redirect_stdout(said):
        code = pytest.main(["-p", "no:cacheprovider", "--collect-only", "-q", CHECKS_DIR],
                           plugins=[plugin])
    states = {makes for _, makes in release_check.STATES.values()}
    modules = {os.path.basename(p)[:-3]: {} for p in glob.glob(os.path.join(CHECKS_DIR,
                                                                           "test_*.py"))}
    for test, fixtures in plugin.tests.items():
        modules.setdefault(test.split("::")[0][:-3], {})[test] = fixtures & states
    return modules, "" if code == pytest.ExitCode.OK else f"status {code}\n{said.getvalue()}"


def module_test(module):
    """The ctest test of the pytest module MODULE (test_NAME)."""
    return MODULES_PREFIX + module[len("test_"):]


def expected(modules):
    """Each test's name, with its step (a module's file), the fixtures it
    requires, sets up and cleans up, by release_check.py's declaration and
    the fixtures of MODULES' tests."""
    wanted = {}
    for step, (reads, makes) in release_check.STATES.items():
        wanted[f"release_{step}"] = (step, set(reads), {makes}, set())
    wanted[f"release_{release_check.CLEANUP}"] = (release_check.CLEANUP, set(), set(),
                                                  {release_check.SETUP})
    for module, tests in modules.items():
        wanted[module_test(module)] = (os.path.join(CHECKS_DIR, module + ".py"),
                                       set().union(*tests.values()), set(), set())
    return wanted


def module_command(name, command, module, state):
    """Why COMMAND, the test NAME's, is not Debian's Python running pytest
    on the file MODULE alone with the steps' STATE, writing no cache, with
    a JUnit file."""
    start = next((i for i, c in enumerate(command) if os.path.basename(c) == "python3"), None)
    if start is None or command[start] != release_check.PYTHON:
        return [f"{name} does not run {release_check.PYTHON}: {command}"]
    why = []
    args = command[start + 1:]
    if args[:len(PYTEST)] != PYTEST:
        why.append(f"{name} does not start with {' '.join(PYTEST)}: {command}")
    args = args[len(PYTEST):]
    files = [a for a in args if not a.startswith("-")]
    if files != [module]:
        why.append(f"{name} runs pytest on {files}, not {module} alone")
    if f"--release-state={state}" not in args:
        why.append(f"{name} does not give pytest the steps' state {state}")
    if not junit_of(command):
        why.append(f"{name} writes no JUnit file")
    why += [f"{name} gives pytest {a}" for a in args if a not in PYTEST_OPTIONS and
            a != module and not a.startswith(("--release-state=", "--junitxml="))]
    return why


def junit_of(command):
    """The JUnit file a module's COMMAND writes, or None."""
    return next((a[len("--junitxml="):] for a in command if a.startswith("--junitxml=")), None)


def wiring(tests, modules):
    """Why the tests' wiring is not the declared one, one reason each."""
    why = []
    declared = set(release_check.STEPS) | {"setup"}
    if declared != set(release_check.STATES) | {release_check.CLEANUP}:
        why.append("release_check.py's STATES are not its STEPS: "
                   f"{sorted(declared ^ (set(release_check.STATES) | {release_check.CLEANUP}))}")
    names = {test.rsplit("::", 1)[-1] for module in modules.values() for test in module}
    why += [f"release_check.py's check {c} is no function of it" for c in release_check.CHECKS
            if not callable(getattr(release_check, c, None))]
    why += [f"release_check.py's check {c} has no pytest test test_{c}"
            for c in release_check.CHECKS if f"test_{c}" not in names]
    wanted = expected(modules)
    why += [f"{name} is not a step of release_check.py nor a module of {CHECKS_DIR}"
            for name in sorted(set(tests) - set(wanted))]
    why += [f"{wanted[name][0]} has no test" for name in sorted(set(wanted) - set(tests))]
    setup = tests.get("release_setup")
    state = setup[0][-2] if setup and len(setup[0]) > 2 else None
    for name in sorted(set(tests) & set(wanted)):
        command, properties = tests[name]
        step, reads, makes, cleans = wanted[name]
        is_module = name.startswith(MODULES_PREFIX)
        if is_module:
            why += module_command(name, command, step, state)
            if "PYTHONDONTWRITEBYTECODE=1" not in as_set(properties.get("ENVIRONMENT")):
                why.append(f"{name} lets Python write byte code (no PYTHONDONTWRITEBYTECODE=1)")
        elif command[-3:-2] != [step] or not any(
                os.path.basename(c) == "release_check.py" for c in command):
            why.append(f"{name} does not run release_check.py {step}: {command}")
        if not properties.get("TIMEOUT", 0) > 0:
            why.append(f"{name} has no TIMEOUT")
        for prop, want in (("FIXTURES_REQUIRED", reads), ("FIXTURES_SETUP", makes),
                           ("FIXTURES_CLEANUP", cleans)):
            have = as_set(properties.get(prop))
            if have != want:
                why.append(f"{name}'s {prop} is {sorted(have)}, its tests' {sorted(want)}")
        skip_code = properties.get("SKIP_RETURN_CODE")
        if skip_code is not None and (is_module or skip_code != release_check.SKIPPED):
            why.append(f"{name}'s SKIP_RETURN_CODE is {skip_code}, not "
                       f"{'none' if is_module else release_check.SKIPPED}")
        why += [f"{name} has {p}" for p in OVERRULING if properties.get(p) not in (None, False)]
    return why


def skips(path):
    """Why release_check.py at PATH may exit 77 otherwise than by skip():
    the number 77 anywhere but SKIPPED's definition, or SKIPPED anywhere
    but skip()'s one statement, which must be SKIPPED if left_out(...)
    else 1."""
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    why = []
    parents = {child: node for node in ast.walk(tree) for child in ast.iter_child_nodes(node)}
    skip = next((n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "skip"),
                None)
    body = [s for s in skip.body if not isinstance(s, ast.Expr)] if skip else []
    rule = body[0].value if len(body) == 1 and isinstance(body[0], ast.Return) else None
    if not (isinstance(rule, ast.IfExp) and isinstance(rule.test, ast.Call) and
            getattr(rule.test.func, "id", "") == "left_out" and
            getattr(rule.body, "id", "") == "SKIPPED" and
            getattr(rule.orelse, "value", None) == 1):
        why.append("skip() is not \"return SKIPPED if left_out(why) else 1\"")
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and node.value == release_check.SKIPPED:
            assign = parents.get(node)
            if not (isinstance(assign, ast.Assign) and
                    [getattr(t, "id", "") for t in assign.targets] == ["SKIPPED"]):
                why.append(f"line {node.lineno}: {release_check.SKIPPED} outside SKIPPED")
        if isinstance(node, ast.Name) and node.id == "SKIPPED" and \
                isinstance(node.ctx, ast.Load) and node is not getattr(rule, "body", None):
            why.append(f"line {node.lineno}: SKIPPED outside skip()")
    return why


def pytest_skips(folder):
    """Why a module of FOLDER may skip or expect a failure otherwise than by
    conftest.py's by_rule(): a skip, skipif, xfail or importorskip anywhere
    but by_rule's "if STATUS == release_check.SKIPPED: pytest.skip(...)",
    a 77, or release_check.SKIPPED used but compared with; release_check.skip,
    the rule, may be called."""
    why = []
    for path in sorted(glob.glob(os.path.join(folder, "*.py"))):
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        allowed = set()
        rule = next((n for n in tree.body if isinstance(n, ast.FunctionDef) and
                     n.name == "by_rule"), None)
        if rule is not None:
            body = [s for s in rule.body if not isinstance(s, ast.Expr)]
            test = body[0].test if body and isinstance(body[0], ast.If) else None
            if isinstance(test, ast.Compare) and isinstance(test.ops[0], ast.Eq) and \
                    getattr(test.comparators[0], "attr", "") == "SKIPPED" and \
                    len(body[0].body) == 1 and isinstance(body[0].body[0], ast.Expr):
                allowed.add(body[0].body[0].value.func)
        if os.path.basename(path) == "conftest.py" and not allowed:
            why.append(f"{path}: by_rule() is not \"if STATUS == release_check.SKIPPED: "
                       "pytest.skip(WHY)\"")
        parents = {child: node for node in ast.walk(tree) for child in ast.iter_child_nodes(node)}
        where = f"{os.path.basename(path)}, line"
        for node in ast.walk(tree):
            name = getattr(node, "attr", None) or getattr(node, "id", None) or \
                getattr(node, "name", None)
            # release_check.skip is the rule itself.
            rule_itself = getattr(getattr(node, "value", None), "id", "") == "release_check"
            if name in SKIPPING and node not in allowed and not rule_itself:
                why.append(f"{where} {getattr(node, 'lineno', '?')}: {name}")
            if isinstance(node, ast.Constant) and node.value == release_check.SKIPPED:
                why.append(f"{where} {node.lineno}: {release_check.SKIPPED}")
            if name == "SKIPPED" and not isinstance(parents.get(node), ast.Compare):
                why.append(f"{where} {node.lineno}: SKIPPED passed on, not compared with")
    return why


def enclosing(tree):
    """A dict from each node of TREE to the name of the function it is in
    (the innermost; "" at module level)."""
    where = {}

    def visit(node, function):
        for child in ast.iter_child_nodes(node):
            inner = child.name if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)) \
                else function
            where[child] = function
            visit(child, inner)
    visit(tree, "")
    return where


def parsed(path):
    """The syntax tree of the Python file PATH."""
    with open(path, encoding="utf-8") as f:
        return ast.parse(f.read(), path)


def is_call(node, name, args):
    """Whether NODE is a call of the function NAME whose arguments after the
    first pass ARGS(those arguments)."""
    func = getattr(node, "func", None)
    return isinstance(node, ast.Call) and getattr(func, "id", getattr(func, "attr", "")) == \
        name and args(node.args[1:])


def step_state_reads(path):
    """Why release_check.py at PATH may read a state file its step does not
    require: load() but in main() as load(STATE, reads(step)), state_file()
    but in load(), save() and setup()."""
    tree = parsed(path)
    where, parents = enclosing(tree), {c: n for n in ast.walk(tree)
                                        for c in ast.iter_child_nodes(n)}
    why = []
    for node in ast.walk(tree):
        if not (isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load)):
            continue
        call = parents.get(node)
        called = isinstance(call, ast.Call) and call.func is node
        if node.id == "load" and not (called and where[node] == "main" and is_call(
                call, "load", lambda a: len(a) == 1 and is_call(
                    a[0], "reads", lambda _: [getattr(x, "id", "") for x in a[0].args] ==
                    ["step"]))):
            why.append(f"release_check.py, line {node.lineno}: load() but as main()'s "
                       "load(STATE, reads(step))")
        if node.id == "state_file" and where[node] not in ("load", "save", "setup"):
            why.append(f"release_check.py, line {node.lineno}: state_file() in {where[node]}()")
    return why


def fixture_state_reads(folder):
    """Why a module of FOLDER may read a state file that its tests do not
    take as the fixture of that state, as the module's usage says."""
    why = []
    for path in sorted(glob.glob(os.path.join(folder, "*.py"))):
        tree = parsed(path)
        where, parents = enclosing(tree), {c: n for n in ast.walk(tree)
                                            for c in ast.iter_child_nodes(n)}
        line = f"{os.path.basename(path)}, line"
        for node in ast.walk(tree):
            function, call = where.get(node, ""), parents.get(node)
            on_checks = getattr(getattr(node, "value", None), "id", "") == "release_check"
            if isinstance(node, ast.Attribute) and on_checks and node.attr == "state_file":
                why.append(f"{line} {node.lineno}: release_check.state_file()")
            if isinstance(node, ast.Attribute) and on_checks and node.attr == "load" and not (
                    function == "stored" and getattr(call, "func", None) is node and is_call(
                        call, "load", lambda a: len(a) == 1 and isinstance(a[0], ast.Tuple) and
                        [getattr(e, "id", "") for e in a[0].elts] == ["name"])):
                why.append(f"{line} {node.lineno}: release_check.load() but as stored()'s "
                           "load(FOLDER, (name,))")
            if isinstance(node, ast.Constant) and node.value in ("release_state",
                                                                  "--release-state") \
                    and function not in ("stored", "pytest_addoption"):
                why.append(f"{line} {node.lineno}: the state folder read in "
                           f"{function or 'the module'}")
            if isinstance(node, ast.Name) and node.id == "stored" and \
                    isinstance(node.ctx, ast.Load):
                named = call.args[1] if isinstance(call, ast.Call) and call.func is node and \
                    len(call.args) == 2 else None
                state = getattr(release_check, getattr(named, "attr", ""), None) \
                    if getattr(getattr(named, "value", None), "id", "") == "release_check" \
                    else None
                if state != function:
                    why.append(f"{line} {node.lineno}: {function or 'the module'} reads "
                               f"the state {state or ast.unparse(named or node)}, not its own")
    return why


def presets(source_dir):
    """Why the release-check presets may narrow what runs, one reason
    each."""
    listed = subprocess.run(["cmake", "--list-presets=test"], cwd=source_dir, check=True,
                            capture_output=True, text=True).stdout
    why = [] if f'"{PRESET}"' in listed else [f"cmake lists no test preset {PRESET}"]
    with open(os.path.join(source_dir, "CMakePresets.json"), encoding="utf-8") as f:
        document = json.load(f)
    user = os.path.join(source_dir, "CMakeUserPresets.json")
    if os.path.exists(user):
        why.append("a CMakeUserPresets.json may change the release check's presets")
    tests = {p["name"]: p for p in document.get("testPresets", [])}
    chain, todo = [], [PRESET]
    while todo:
        preset = tests.get(todo.pop())
        if preset:
            chain.append(preset)
            inherits = preset.get("inherits", [])
            todo += [inherits] if isinstance(inherits, str) else inherits
    why += [f"test preset {p['name']} has a filter: {p['filter']}" for p in chain
            if p.get("filter")]
    why += [f"test preset {p['name']} only shows the tests" for p in chain
            if p.get("execution", {}).get("showOnly")]
    workflow = next((w for w in document.get("workflowPresets", []) if w["name"] == PRESET),
                    {})
    steps = [(s["type"], s["name"]) for s in workflow.get("steps", [])]
    if steps != [("configure", PRESET), ("build", PRESET), ("test", PRESET)]:
        why.append(f"the {PRESET} workflow's steps are {steps}")
    return why


def this_run(build_dir, path):
    """Whether PATH was written by this run: it is newer than the build's
    fresh configuration."""
    return os.path.exists(path) and \
        os.path.getmtime(path) >= os.path.getmtime(os.path.join(build_dir, "CMakeCache.txt"))


def case_id(case):
    """A JUnit testcase's pytest id, as --collect-only gives it."""
    path, *classes = case.get("classname").split(".")
    return "::".join([path + ".py", *classes, case.get("name")])


def verdicts(junit, key):
    """JUNIT's testcases by KEY(case) (a ctest test's name, a pytest test's
    id), how each that did not pass did, and those skipped."""
    cases = {key(case): case for case in ElementTree.parse(junit).getroot().iter("testcase")}
    failed, skipped = {}, []
    for name, case in sorted(cases.items()):
        said = [e.tag for e in case if e.tag in ("failure", "error")]
        if case.find("skipped") is not None:
            skipped.append(name)
        elif said or case.get("status", "run") != "run":
            failed[name] = " ".join(said) or case.get("status")
    return cases, failed, skipped


def results(build_dir, tests, modules):
    """Why the run's results do not show every test run and passed, and
    every collected pytest test among them; and the tests that were
    skipped."""
    junit = os.path.join(build_dir, "tested.xml")
    if not this_run(build_dir, junit):
        return [f"{junit} is not this run's: the test step did not write it"], []
    cases, failed, skipped = verdicts(junit, lambda case: case.get("name"))
    why = [f"{name} did not run" for name in sorted(set(tests) - set(cases))]
    why += [f"{name}: {verdict}" for name, verdict in failed.items()]
    for module, collected_tests in sorted(modules.items()):
        command = tests.get(module_test(module), ([],))[0]
        junit = junit_of(command)
        if not junit or not this_run(build_dir, junit):
            why.append(f"{module}: no JUnit file of this run ({junit})")
            continue
        cases, failed, module_skipped = verdicts(junit, case_id)
        why += [f"{test} did not run" for test in sorted(set(collected_tests) - set(cases))]
        why += [f"{test} ran, but pytest does not collect it"
                for test in sorted(set(cases) - set(collected_tests))]
        why += [f"{test}: {verdict}" for test, verdict in failed.items()]
        skipped += module_skipped
    return why, skipped


def main(argv):
    only_defined = argv[:1] == ["--defined"]
    args = argv[1:] if only_defined else argv
    if len(args) != 2:
        print(__doc__.rsplit("\n\n", 1)[-1], file=sys.stderr)
        return 2
    build_dir, source_dir = args
    if only_defined:
        # Configured again, not afresh: every test is defined anew by each
        # configure, and the contributor's loop runs this.
        subprocess.run(["cmake", "--preset", PRESET, "-B", build_dir],
                       cwd=source_dir, check=True, stdout=subprocess.DEVNULL)
    tests = defined(build_dir)
    modules, failed = collected()
    check(f"pytest collects the release check's checks ({sum(map(len, modules.values()))} "
          f"tests in {len(modules)} modules)", modules and not failed, failed)
    why = wiring(tests, modules)
    check(f"the release check's {len(tests)} tests are release_check.py's steps and "
          f"{CHECKS_DIR}'s modules, each with its time limit, fixtures and skip status",
          tests and not why, "\n".join(why))
    why = skips(os.path.join(HERE, "release_check.py"))
    check("release_check.py exits 77 only through skip(), by left_out's rule", not why,
          "\n".join(why))
    why = step_state_reads(os.path.join(HERE, "release_check.py")) + \
        fixture_state_reads(CHECKS_DIR)
    check("each step reads the state files of the states it requires, each fixture its "
          "own state's alone", not why, "\n".join(why))
    why = pytest_skips(CHECKS_DIR)
    check(f"{CHECKS_DIR}'s tests skip only through by_rule(), by left_out's rule", not why,
          "\n".join(why))
    why = presets(source_dir)
    check(f"the {PRESET} presets run every test, unfiltered", not why, "\n".join(why))
    if only_defined:
        return status()
    why, skipped = results(build_dir, tests, modules)
    check(f"every test of the release check ran and passed ({len(tests)}), and every check "
          "of its modules", not why, "\n".join(why))
    if skipped and not release_check.left_out(
            f"the release check skipped {', '.join(skipped)}"):
        check("no step of the release check skipped", False)
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
