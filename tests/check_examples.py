#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Runs the examples of the documentation and compares what they print.

An example is a line "$ COMMAND" in a manual page's .EX block or in a
Markdown file's fenced block whose first line is one, followed by the lines
it prints (standard output and standard error together) up to the next
"$ " line or the end of the block. Each command runs in bash with the
directory of VEKO first on PATH, so that "veko" is the build's.

Usage: check_examples.py VEKO FILE...
Exits non-zero when an example prints anything else, or when a file has no
example at all.
"""

import os
import re
import subprocess
import sys

# The roff escapes the manual page's examples use; any other is an error, so
# that an example is never compared in a form the reader does not see.
ROFF_ESCAPES = {r"\&": "", r"\(aq": "'", r"\e": "\\", r"\-": "-"}


def unroff(line):
    def escape(match):
        if match.group(0) not in ROFF_ESCAPES:
            raise ValueError(f"unknown roff escape {match.group(0)} in {line!r}")
        return ROFF_ESCAPES[match.group(0)]
    return re.sub(r"\\(\(..|.)", escape, line)


def blocks(path):
    """Yields each block of example lines of the file, as the reader sees
    them."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    manual = not path.endswith(".md")
    block = None
    for line in lines:
        if manual:
            if line == ".EX":
                block = []
            elif line == ".EE":
                yield block
                block = None
            elif block is not None:
                block.append(unroff(line))
        elif line.startswith("```"):
            if block is None:
                block = []
            else:
                yield block
                block = None
        elif block is not None:
            block.append(line)


def examples(path):
    for block in blocks(path):
        if not block or not block[0].startswith("$ "):
            continue
        found = []
        for line in block:
            if line.startswith("$ "):
                found.append((line[2:], []))
            else:
                found[-1][1].append(line)
        yield from found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    veko, files = sys.argv[1], sys.argv[2:]
    env = dict(os.environ, LC_ALL="C")
    env["PATH"] = os.path.dirname(os.path.abspath(veko)) + os.pathsep + \
        env.get("PATH", "")
    failed = 0
    for path in files:
        ran = 0
        for command, output in examples(path):
            ran += 1
            got = subprocess.run(["bash", "-c", command], env=env,
                                 stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60).stdout
            want = "".join(line + "\n" for line in output).encode()
            name = f"{os.path.basename(path)}: $ {command}"
            if got == want:
                print(f"ok   {name}")
            else:
                failed += 1
                print(f"FAIL {name}\n  expected {want!r}\n       got {got!r}")
        if ran == 0:
            failed += 1
            print(f"FAIL {path}: no example found")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
