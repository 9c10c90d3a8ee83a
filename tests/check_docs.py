# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the documentation against the facts it repeats, which the
release's model (release/model.py) holds: README.md's Quick start shows the
command CI runs (the last line of .ci/run); CONTRIBUTING.md's table of
Linux targets is the target table's, with the files the release names for
each; README.md's table of portable tarballs names each target's once;
every version a guide names is the model's (release/veko.toml), which
`release version` writes into them, and the usage banner the command's; and
the exit statuses are main.cc's wherever they are stated. The documents'
tables are written by hand, as the independent statement of what a release
holds, and held to the model here. The guides are read as Markdown, with
python3-markdown-it: headings, code blocks and tables as its parser finds
them, so that a "#" line inside a code block is no heading.

Usage: check_docs.py SOURCE_DIR
"""

import glob
import json
import os
import re
import sys

from markdown_it import MarkdownIt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

failed = False
LINKED = {"static-pie": "static PIE", "static": "static, at a fixed address",
          "dynamic": "dynamic, with the C++ runtime static"}


def blocks(text):
    """The Markdown TEXT as a list of its blocks, in order: ("heading",
    LEVEL, TITLE), ("code", TEXT) for a fenced or indented code block, and
    ("table", ROWS), ROWS being each row's cells as written, header row
    first."""
    result, row, table = [], None, None
    tokens = MarkdownIt("commonmark").enable("table").parse(text)
    for at, token in enumerate(tokens):
        if token.type == "heading_open":
            result.append(("heading", int(token.tag[1:]), tokens[at + 1].content))
        elif token.type in ("fence", "code_block"):
            result.append(("code", token.content))
        elif token.type == "table_open":
            table = []
            result.append(("table", table))
        elif token.type == "tr_open":
            row = []
            table.append(row)
        elif token.type in ("th_open", "td_open"):
            row.append(tokens[at + 1].content)
    return result


def section(text, level, title):
    """The blocks of Markdown TEXT under the first heading of LEVEL whose
    title starts with TITLE, up to the next heading of its level or above;
    none where there is no such heading."""
    inside, result = False, []
    for block in blocks(text):
        if block[0] == "heading" and block[1] <= level:
            if inside:
                break
            inside = block[1] == level and block[2].startswith(title)
        elif inside:
            result.append(block)
    return result


def tables(part):
    """The tables' rows among the blocks PART, header rows too."""
    return [row for block in part if block[0] == "table" for row in block[1]]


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
    table = [block[1] for block in blocks(readme)
             if block[0] == "table" and block[1][0] == ["exit status", "meaning"]]
    tabled = [int(row[0]) if row[0].isdigit() else row[0]
              for rows in table[:1] for row in rows[1:]]
    check(f"README.md's table of exit statuses: {tabled}", len(table) == 1 and tabled == statuses)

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
    quick = [line for block in section(readme, 2, "Quick start") if block[0] == "code"
             for line in block[1].splitlines()]
    check(f"Quick start shows CI's command: {ci_command}", ci_command in quick)

    # The Linux targets, row for row: the files the release names for each
    # target, its linkage and the CPU models its tests run on, by name (the
    # features each turns off are the table's alone).
    files = {}
    for item in model.target_artifacts(version):
        files.setdefault(item["target"], []).append(item["name"])
    expected = [["architecture", "files", "linked", "qemu CPU models"]]
    for row in model.rows("linux"):
        debian = row["debian"]
        order = sorted(files[debian], key=lambda n: (not n.endswith(".deb"),
                                                     not n.endswith(".rpm")))
        models = ", ".join(f"`{m.split(',')[0]}`" for m in row["cpus"])
        expected.append([debian, ", ".join(f"`{n}`" for n in order),
                         LINKED.get(row["linkage"], row["linkage"]), models])
    listed = tables(section(read(source, "CONTRIBUTING.md"), 2, "Linux targets"))
    check("CONTRIBUTING.md's Linux targets are the target table's, every column",
          listed == expected, "\n".join(" | ".join(r) for r in listed + expected
                                        if (r in listed) != (r in expected)))

    # README.md's table of portable tarballs names each target's once.
    want = sorted(a["name"] for a in model.target_artifacts(version)
                  if a["container"] == "tarball")
    have = sorted(n for row in tables(section(readme, 3, "Any Linux")) for cell in row
                  for n in re.findall(r"veko-[0-9.]+-linux-[a-z0-9]+\.tar\.gz", cell))
    check("README.md's tarballs are one for each Linux target", have == want,
          "\n".join(sorted(set(have) ^ set(want))))

    # What README.md says the tarball, the zip and the installer hold is
    # their files, every one: each file name in backticks in the sentence
    # that says so, up to its end or to where it says "into".
    for component, says in (("portable", "The tarball holds"),
                            ("windows", "Each holds one folder with"),
                            ("windows", "It installs")):
        found = re.search(rf"{says} ((?:`[^`]*`|(?!\sinto\s)[^.`])*)(\.|\sinto\s)", readme)
        named = sorted(re.findall(r"`([^`]+)`", found.group(1))) if found else []
        held = sorted(os.path.basename(row["path"]) for row in model.rows("files")
                      if row["component"] == component)
        check(f"README.md's \"{says}\" names the {component} files ({', '.join(named)})",
              named == held, f"the {component} files: {', '.join(held)}")

    # Every version a guide names is the model's: in the release's file
    # names, as --version prints it, or alone. winget's ManifestVersion is
    # its schema's, not veko's.
    stale, banners = [], set()
    for guide in model.GUIDES:
        text = read(source, guide)
        stale += [f"{guide}: {n}" for n in re.findall(
                      r"(?<![0-9A-Za-z.])(?<!ManifestVersion )([0-9]+\.[0-9]+\.[0-9]+)"
                      r"(?![0-9A-Za-z]|\.[0-9])", text) if n != version]
        banners |= set(re.findall(r"Veko32 [0-9.]+", text))
    check(f"the guides' versions are {version}", not stale, "\n".join(stale))
    banner = json.loads(read(source, "tests/cli_texts.json"))["banner"]
    check(f"the guides' banner is the usage text's, {banner}", banners <= {banner}, banners)
    exit_statuses(source, readme)
    return status()


if __name__ == "__main__":
    sys.exit(main())
