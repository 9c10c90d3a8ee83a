# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the exit statuses, written once as src/main.cc's constants (under
"// Exit statuses."), against every other place that states them: main.cc
returns no status but those constants; the help text (cli_texts.json, which
the command-line tables hold the program to, on Linux and on Windows), the
manual page's EXIT STATUS and README.md's table name exactly those
statuses; and the command-line tables expect each of them of some case, and
no other (a negative status, death by a signal, is none of the program's).

Usage: check_exit_statuses.py SOURCE_DIR
"""

import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    source = sys.argv[1]
    code = read(source, "src/main.cc")
    block = code.split("// Exit statuses.\n", 1)[1].split("\n\n", 1)[0]
    constants = dict(re.findall(r"constexpr int (k\w+) = (\d+);", block))
    statuses = sorted(int(v) for v in constants.values())
    check(f"main.cc names its exit statuses ({', '.join(f'{k} {v}' for k, v in constants.items())})",
          statuses and len(set(statuses)) == len(statuses))
    literal = re.findall(r"\breturn +-?\d+ *;", code) + re.findall(r"\bexit *\( *-?\d+ *\)", code)
    check("main.cc returns no status but its constants", not literal, literal)

    texts = json.loads(read(source, "tests/cli_texts.json"))
    for name in sorted(n for n in texts if n.split("/")[0] == "help"):
        helped = [int(n) for n in re.findall(r"^  (\d+)  ",
                                             texts[name].split("Exit status:\n", 1)[-1], re.M)]
        check(f"the help's exit statuses ({name}): {helped}", helped == statuses)
    page = read(source, "doc/veko.1.in").split(".SH EXIT STATUS\n", 1)[-1].split("\n.SH ", 1)[0]
    paged = [int(n) for n in re.findall(r"^\.B (\d+)$", page, re.M)]
    check(f"the manual page's EXIT STATUS: {paged}", paged == statuses)
    readme = read(source, "README.md").split("| exit status | meaning |\n", 1)[-1]
    tabled = [int(n) for n in re.findall(r"^\| (\d+) \|", readme.split("\n\n", 1)[0], re.M)]
    check(f"README.md's table of exit statuses: {tabled}", tabled == statuses)

    expected = set()
    for table in glob.glob(os.path.join(source, "tests", "cli_cases*.json")):
        with open(table, encoding="utf-8") as f:
            expected |= {case["status"] for case in json.load(f) if case["status"] >= 0}
    check(f"the command-line tables expect each exit status, and no other: {sorted(expected)}",
          sorted(expected) == statuses)
    return status()


if __name__ == "__main__":
    sys.exit(main())
