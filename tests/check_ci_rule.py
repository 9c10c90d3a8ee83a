# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks that no script the suite runs can talk CI out of its rule (under
CI=true every part of the suite runs, and a missing tool fails it): CI's
entry point (.ci/run) sets CI=true itself, and no other file of the tree's
scripts, tests or build sets, unsets or deletes CI, or hides a step's
failure behind "|| true" or "|| echo".

Usage: check_ci_rule.py SOURCE_DIR
"""

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

# Setting or unsetting CI, in shell, CMake or Python.
TOUCHES_CI = re.compile(r"(?<![\w$])(CI=|unset[^\n#]*\bCI\b|ENV\{CI\}|"
                        r"environ(\.pop|\[)\(?[\"']CI[\"']|env -u CI\b)")
# A suite step's failure turned into success.
HIDES = re.compile(r"(bash|ctest|cmake|python3?)\b[^\n#]*\|\| *(true|echo|:)\b")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    source = sys.argv[1]
    with open(os.path.join(source, ".ci", "run"), encoding="utf-8") as f:
        entry = f.read()
    check("CI's entry point sets CI=true itself, before the suite runs",
          re.search(r"^export CI=true$", entry, re.M) and
          entry.index("export CI=true") < entry.index("tests/run_all.sh"))
    files = [p for pattern in ("release/*", "tests/*.sh", "tests/*.py", "tests/*.cmake",
                               "tests/CMakeLists.txt", "cmake/*.cmake", "CMakeLists.txt",
                               "bench/*.sh")
             for p in glob.glob(os.path.join(source, pattern)) if os.path.isfile(p)]
    touching, hiding = [], []
    for path in sorted(files):
        if os.path.basename(path) == os.path.basename(__file__):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # What runs, not what is said: docstrings and comments left out.
        text = re.sub(r'"""[\s\S]*?"""', lambda m: "\n" * m.group(0).count("\n"), text)
        for number, line in enumerate(text.splitlines(), 1):
            code = re.sub(r"(^|\s)#.*", "", line)
            where = f"{os.path.relpath(path, source)}:{number}: {line.strip()}"
            if TOUCHES_CI.search(code):
                touching.append(where)
            if HIDES.search(code):
                hiding.append(where)
    check(f"no other script sets or unsets CI ({len(files)} files read)",
          files and not touching, "\n".join(touching))
    check("no script hides a step's failure behind || true or || echo", not hiding,
          "\n".join(hiding))
    return status()


if __name__ == "__main__":
    sys.exit(main())
