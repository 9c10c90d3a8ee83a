# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release's gate on a target's tests, after its workflow: every test
the build defines ran and passed, and none was narrowed away. It reads
what ran from ctest's JUnit file (BUILD_DIR/tested.xml, which the test
presets write) and what the build defines from ctest itself, unfiltered,
and refuses:
- a test of the build that did not run (filtered out by a preset, or not
  run), was skipped or disabled, or failed;
- a GoogleTest case that skipped itself (GTEST_SKIP, "[  SKIPPED ]" in its
  output);
- for a Linux target, a GoogleTest case of the sources (TEST(...) in
  tests/*_test.cc) that the build does not run, as when a preset's cache
  variable switches the tables off or a case is DISABLED_;
- a build whose cache turns its tests off (BUILD_TESTING or
  VEKO_UNIT_TESTS not ON, or VEKO_LINT for the build machine's own) or
  trades them for others (VEKO_SANITIZE on).
Prints one line saying what ran, or why the gate refuses (status 1).

Usage: python3 -m release tested BUILD_DIR SOURCE_DIR linux|windows
"""

import glob
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def source_cases(source_dir):
    """The GoogleTest cases the sources define, "Suite.Name"."""
    cases = set()
    for path in glob.glob(os.path.join(source_dir, "tests", "*_test.cc")):
        with open(path, encoding="utf-8") as f:
            cases |= {f"{suite}.{name}" for suite, name in
                      re.findall(r"^TEST(?:_F|_P)?\((\w+), *(\w+)\)", f.read(), re.M)}
    return cases


def defined_tests(build_dir):
    """The names of every test the build defines, as ctest lists them with
    no filter."""
    listed = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                            check=True, capture_output=True, text=True).stdout
    return {test["name"] for test in json.loads(listed)["tests"]}


def ran(build_dir):
    """What ran: a dict from each test's name to its JUnit status and
    output."""
    root = ElementTree.parse(os.path.join(build_dir, "tested.xml")).getroot()
    return {case.get("name"): (case.get("status"), case.findtext("system-out") or "")
            for case in root.iter("testcase")}


def cache(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        found = re.search(rf"^{name}:[A-Z]+=(.*)$", f.read(), re.M)
    return found.group(1) if found else ""


def refusals(build_dir, source_dir, table):
    """Why the gate refuses the build's tests, one reason each (none when
    they all ran and passed), and the counts of what it found: the tests
    the build defines, those that ran, passed, were skipped (by ctest or by
    themselves) and did not run."""
    # The build machine's own build runs the static analysers and the
    # documentation checks too.
    wanted = ["BUILD_TESTING", "VEKO_UNIT_TESTS"]
    if table == "linux" and not cache(build_dir, "CMAKE_TOOLCHAIN_FILE"):
        wanted.append("VEKO_LINT")
    why = [f"{name} is {cache(build_dir, name) or 'unset'}, not ON"
           for name in wanted if cache(build_dir, name) != "ON"]
    # A sanitized build runs the sanitizers' tests in place of the
    # hardening and the C library's, and ships nothing.
    if cache(build_dir, "VEKO_SANITIZE") not in ("", "OFF"):
        why.append("VEKO_SANITIZE is on: its tests stand in for a release build's")
    defined, results = defined_tests(build_dir), ran(build_dir)
    if not defined:
        why.append("the build defines no test")
    why += [f"{name} did not run" for name in sorted(defined - set(results))]
    why += [f"{name}: {status}" for name, (status, _) in sorted(results.items())
            if status != "run"]
    skipped = {name for name, (status, out) in results.items()
               if status in ("notrun", "disabled") or "[  SKIPPED ]" in out}
    why += [f"{name} skipped itself" for name, (_, out) in sorted(results.items())
            if "[  SKIPPED ]" in out]
    if table == "linux":
        why += [f"the sources' {case} is not among the build's tests"
                for case in sorted(source_cases(source_dir) - defined)]
    counts = {"defined": len(defined), "ran": len(results),
              "passed": sum(1 for name, (status, _) in results.items()
                            if status == "run" and name not in skipped),
              "skipped": len(skipped), "not run": len(defined - set(results))}
    return why, counts


def verdict(build_dir, source_dir, table):
    """Returns the gate's finding on the build of BUILD_DIR (of the sources
    in SOURCE_DIR, a target of TABLE, linux or windows), as a dict: whether
    it passes ("accepted"), refusals()' counts, every reason it refuses
    ("refused") and the one line that says what ran or why it refuses
    ("line")."""
    try:
        why, counts = refusals(build_dir, source_dir, table)
    except (OSError, ValueError, ElementTree.ParseError,
            subprocess.CalledProcessError) as error:
        why, counts = [f"what ran could not be read: {error}"], {}
    found = {"accepted": not why, **counts, "refused": why}
    if why:
        return dict(found, line=f"refused: {'; '.join(why)}")
    return dict(found, line=f"all {counts['ran']} tests of the build ran and passed, none "
                "skipped, disabled or filtered out")


def main(argv):
    if len(argv) != 3 or argv[2] not in ("linux", "windows"):
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    found = verdict(*argv)
    print(found["line"])
    return 0 if found["accepted"] else 1
