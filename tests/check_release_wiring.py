# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's gate on itself, after its workflow (cmake --workflow
--preset release-check): its wiring is the one tests/release_check.py
declares, and every step ran and passed. It reads what the build defines
from ctest itself (--show-only=json-v1, the whole wiring, whatever wrote
it), what ran from ctest's JUnit file (BUILD_DIR/tested.xml, which the test
presets write), the presets through cmake and CMakePresets.json, and
release_check.py's own code, and refuses:
- a test that is not one of release_check.py's steps (STATES, CLEANUP),
  or a step with no test, or a test that runs another step or another
  program;
- a test without a TIMEOUT, whose FIXTURES_REQUIRED is not the states its
  step reads, whose FIXTURES_SETUP is not the state it makes, or whose
  FIXTURES_CLEANUP is not the cleanup's;
- a test that may pass or be skipped otherwise than by its status:
  SKIP_RETURN_CODE other than 77, SKIP_REGULAR_EXPRESSION,
  PASS_REGULAR_EXPRESSION, WILL_FAIL or DISABLED;
- a status 77 in release_check.py other than through skip(), which is
  SKIPPED if left_out(...) else 1, so that under CI it is a failure;
- a release-check test preset (or one it inherits) with a filter, or a
  workflow that does not configure, build and test with the release-check
  presets;
- a step that did not run, or failed, by the JUnit file of this run (newer
  than the build's fresh configuration); and a skipped step by the suite's
  rule for a part left out (tests/left_out.sh): a failure under CI, a
  warning elsewhere.
With --defined it configures BUILD_DIR afresh with the release-check
preset and reads the wiring and the code alone, before any run.
Prints "ok   WHAT" or "FAIL WHAT" for each; status 1 on any failure.

Usage: check_release_wiring.py [--defined] BUILD_DIR SOURCE_DIR
"""

import ast
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checking import check, status  # noqa: E402
import release_check  # noqa: E402

PRESET = "release-check"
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


def expected():
    """Each test's name, with its step, the fixtures it requires, sets up
    and cleans up, by release_check.py's declaration."""
    wanted = {}
    for step, (reads, makes) in release_check.STATES.items():
        wanted[f"release_{step}"] = (step, set(reads), {makes} - {None}, set())
    wanted[f"release_{release_check.CLEANUP}"] = (release_check.CLEANUP, set(), set(),
                                                  {release_check.SETUP})
    return wanted


def wiring(tests):
    """Why the tests' wiring is not the declared one, one reason each."""
    why = []
    declared = set(release_check.STEPS) | {"setup"}
    if declared != set(release_check.STATES) | {release_check.CLEANUP}:
        why.append("release_check.py's STATES are not its STEPS: "
                   f"{sorted(declared ^ (set(release_check.STATES) | {release_check.CLEANUP}))}")
    wanted = expected()
    why += [f"{name} is not a step of release_check.py" for name in sorted(set(tests) - set(wanted))]
    why += [f"release_check.py's {wanted[name][0]} has no test" for name in
            sorted(set(wanted) - set(tests))]
    for name in sorted(set(tests) & set(wanted)):
        command, properties = tests[name]
        step, reads, makes, cleans = wanted[name]
        if command[-3:-2] != [step] or not any(
                os.path.basename(c) == "release_check.py" for c in command):
            why.append(f"{name} does not run release_check.py {step}: {command}")
        if not properties.get("TIMEOUT", 0) > 0:
            why.append(f"{name} has no TIMEOUT")
        for prop, want in (("FIXTURES_REQUIRED", reads), ("FIXTURES_SETUP", makes),
                           ("FIXTURES_CLEANUP", cleans)):
            have = as_set(properties.get(prop))
            if have != want:
                why.append(f"{name}'s {prop} is {sorted(have)}, its step's {sorted(want)}")
        if properties.get("SKIP_RETURN_CODE", release_check.SKIPPED) != release_check.SKIPPED:
            why.append(f"{name}'s SKIP_RETURN_CODE is {properties['SKIP_RETURN_CODE']}, "
                       f"not {release_check.SKIPPED}")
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


def results(build_dir, tests):
    """Why the run's results do not show every test run and passed; and
    the tests that were skipped."""
    junit = os.path.join(build_dir, "tested.xml")
    if not os.path.exists(junit) or \
            os.path.getmtime(junit) < os.path.getmtime(os.path.join(build_dir, "CMakeCache.txt")):
        return [f"{junit} is not this run's: the test step did not write it"], []
    cases = {c.get("name"): c for c in ElementTree.parse(junit).getroot().iter("testcase")}
    why = [f"{name} did not run" for name in sorted(set(tests) - set(cases))]
    skipped = []
    for name, case in sorted(cases.items()):
        if case.find("skipped") is not None:
            skipped.append(name)
        elif case.get("status") != "run" or case.find("failure") is not None:
            why.append(f"{name}: {case.get('status')}")
    return why, skipped


def main(argv):
    only_defined = argv[:1] == ["--defined"]
    args = argv[1:] if only_defined else argv
    if len(args) != 2:
        print(__doc__.rsplit("\n\n", 1)[-1], file=sys.stderr)
        return 2
    build_dir, source_dir = args
    if only_defined:
        subprocess.run(["cmake", "--preset", PRESET, "--fresh", "-B", build_dir],
                       cwd=source_dir, check=True, stdout=subprocess.DEVNULL)
    tests = defined(build_dir)
    why = wiring(tests)
    check(f"the release check's {len(tests)} tests are release_check.py's steps, each with "
          "its time limit, fixtures and skip status", tests and not why, "\n".join(why))
    why = skips(os.path.join(HERE, "release_check.py"))
    check("release_check.py exits 77 only through skip(), by left_out's rule", not why,
          "\n".join(why))
    why = presets(source_dir)
    check(f"the {PRESET} presets run every test, unfiltered", not why, "\n".join(why))
    if only_defined:
        return status()
    why, skipped = results(build_dir, tests)
    check(f"every test of the release check ran and passed ({len(tests)})", not why,
          "\n".join(why))
    if skipped and not release_check.left_out(
            f"the release check skipped {', '.join(skipped)}"):
        check("no step of the release check skipped", False)
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
