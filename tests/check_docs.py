# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the documentation against the facts it repeats, which the
release's model (release/model.py) holds: README.md's Quick start shows the
command CI runs (the last line of .ci/run); CONTRIBUTING.md's table of
Linux targets is the target table's, with the files the release names for
each; README.md's table of portable tarballs names each target's once; the
versioned names and the banner in every guide are the version's; and the
exit statuses are main.cc's wherever they are stated. The
documents' tables are written by hand, as the independent statement of
what a release holds, and held to the model here.

Usage: check_docs.py SOURCE_DIR
"""

import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

failed = False
LINKED = {"static-pie": "static PIE", "static": "static, at a fixed address",
          "dynamic": "dynamic, with the C++ runtime static"}


def section(text, heading):
    """The lines of TEXT under HEADING, up to the next heading of its level
    or above."""
    level = heading.split(" ", 1)[0]
    lines, inside = [], False
    for line in text.splitlines():
        if line.startswith("#") and line.split(" ", 1)[0] <= level and inside:
            break
        if line == heading or (heading.endswith("*") and line.startswith(heading[:-1])):
            inside = True
            continue
        if inside:
            lines.append(line)
    return lines


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read()


def exit_statuses(source, readme):
    """The exit statuses, written once as src/main.cc's constants (under
    "// Exit statuses."), wherever else they are stated: main.cc returns no
    status but those; the help text (cli_texts.json, which the command-line
    tables hold the program to, on Linux and on Windows), the manual page's
    EXIT STATUS and README.md's table name exactly those; and the
    command-line tables expect each of them of some case, and no other (a
    negative status, death by a signal, is none of the program's)."""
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
    table = readme.split("| exit status | meaning |\n", 1)[-1]
    tabled = [int(n) for n in re.findall(r"^\| (\d+) \|", table.split("\n\n", 1)[0], re.M)]
    check(f"README.md's table of exit statuses: {tabled}", tabled == statuses)

    expected = set()
    for table in glob.glob(os.path.join(source, "tests", "cli_cases*.json")):
        with open(table, encoding="utf-8") as f:
            expected |= {case["status"] for case in json.load(f) if case["status"] >= 0}
    check(f"the command-line tables expect each exit status, and no other: {sorted(expected)}",
          sorted(expected) == statuses)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    source = sys.argv[1]
    readme = read(source, "README.md")
    # The model refuses a target the README does not name, so that rule
    # comes first: every reading of the tables below depends on it.
    missing = model.undocumented_targets()
    if not check("README.md names every target's downloads", not missing,
                 "\n".join(missing)):
        return status()
    version = model.version()

    ci_command = read(source, ".ci/run").splitlines()[-1].removeprefix("exec ")
    quick = section(readme, "## Quick start")
    check(f"Quick start shows CI's command: {ci_command}", ci_command in quick)

    # The Linux targets, row for row: the files the release names for each
    # target, its linkage and the CPU models its tests run on, by name (the
    # features each turns off are the table's alone).
    files = {}
    for item in model.target_artifacts(version):
        files.setdefault(item["target"], []).append(item["name"])
    expected = ["| architecture | files | linked | qemu CPU models |", "|---|---|---|---|"]
    for row in model.rows("linux"):
        debian = row["debian"]
        order = sorted(files[debian], key=lambda n: (not n.endswith(".deb"),
                                                     not n.endswith(".rpm")))
        models = ", ".join(f"`{m.split(',')[0]}`" for m in row["cpu"].split("+"))
        expected.append(f"| {debian} | {', '.join(f'`{n}`' for n in order)} | "
                        f"{LINKED.get(row['linkage'], row['linkage'])} | {models} |")
    listed = [line for line in section(read(source, "CONTRIBUTING.md"), "## Linux targets")
              if line.startswith("|")]
    check("CONTRIBUTING.md's Linux targets are the target table's, every column",
          listed == expected, "\n".join(sorted(set(listed) ^ set(expected))))

    # README.md's table of portable tarballs names each target's once.
    want = sorted(a["name"] for a in model.target_artifacts(version)
                  if a["container"] == "tarball")
    table = "\n".join(line for line in section(readme, "### Any Linux*")
                      if line.startswith("|"))
    have = sorted(re.findall(r"veko-[0-9.]+-linux-[a-z0-9]+\.tar\.gz", table))
    check("README.md's tarballs are one for each Linux target", have == want,
          "\n".join(sorted(set(have) ^ set(want))))

    # Every versioned name follows project(VERSION), and the banner its
    # major and minor version.
    guides = ["README.md", "CONTRIBUTING.md", "RELEASING.md", "bench/README.md"]
    stale, banners = [], set()
    for guide in guides:
        text = read(source, guide)
        stale += [f"{guide}: {n}" for n in re.findall(r"veko[-_][0-9]+\.[0-9]+\.[0-9]+", text)
                  if n[5:] != version]
        banners |= set(re.findall(r"Veko32 [0-9]+\.[0-9]+", text))
    check(f"the guides' versioned file names are {version}'s", not stale, "\n".join(stale))
    major_minor = version.rsplit(".", 1)[0]
    check(f"the guides' banner is Veko32 {major_minor}", banners == {f"Veko32 {major_minor}"},
          banners)
    exit_statuses(source, readme)
    return status()


if __name__ == "__main__":
    sys.exit(main())
