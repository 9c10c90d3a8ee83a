# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Runs clang-tidy over one of the command's sources, as the build compiles
it (its entry in the build's compile_commands.json), and passes at once
where nothing clang-tidy reads has changed since it last passed there:
clang-tidy's findings follow from its version, its configuration, its
options and the source as preprocessed, so a run on the same ones finds
the same. The fast loop then lints again only what a change touched, while
each source's test still runs beside the others.

What it last passed on is kept in the build folder (passed/clang-tidy-STEM,
a SHA-256 of all of that, as tests/unchanged.py keeps its own), so that a
fresh build lints every source.

Usage: clang_tidy.py CLANG_TIDY BUILD_DIR HEADER_FILTER SOURCE
"""

import json
import os
import shlex
import subprocess
import sys

from unchanged import digest, passed_before, record_pass


def compile_command(build_dir, source):
    """Returns the arguments that compile SOURCE in BUILD_DIR, from its
    compile_commands.json, and the folder they run in; raises KeyError where
    it has none."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if os.path.realpath(entry["file"]) == os.path.realpath(source):
                args = entry.get("arguments") or shlex.split(entry["command"])
                return args, entry["directory"]
    raise KeyError(f"{source} is not compiled in {build_dir}")


def preprocessed(args, directory):
    """Returns SOURCE as ARGS's compiler preprocesses it, run in DIRECTORY:
    the output file and -c left out, -E added."""
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            kept.append(arg)
    return subprocess.run([*kept, "-E", "-o", "-"], cwd=directory, check=True,
                          capture_output=True).stdout


def configurations(source):
    """Returns the bytes of each .clang-tidy from SOURCE's folder up to the
    root, the files clang-tidy reads its configuration from."""
    found, folder = [], os.path.dirname(os.path.realpath(source))
    while True:
        path = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                found.append(path.encode() + b"\0" + f.read())
        parent = os.path.dirname(folder)
        if parent == folder:
            return found
        folder = parent


def key(tidy, build_dir, header_filter, source):
    """Returns the SHA-256 of everything clang-tidy's run on SOURCE reads."""
    args, directory = compile_command(build_dir, source)
    version = subprocess.run([tidy, "--version"], check=True, capture_output=True).stdout
    return digest([version, header_filter.encode(), json.dumps(args).encode(),
                   *configurations(source), preprocessed(args, directory)])


def main(argv):
    """Lints ARGV's SOURCE (the module's usage); returns clang-tidy's
    status, 0 where it passed on the same inputs before."""
    if len(argv) != 4:
        print(__doc__.rsplit("\n\n", 1)[1].strip(), file=sys.stderr)
        return 2
    tidy, build_dir, header_filter, source = argv
    stamp = os.path.join(build_dir, "passed",
                         "clang-tidy-" + os.path.splitext(os.path.basename(source))[0])
    wanted = key(tidy, build_dir, header_filter, source)
    if passed_before(stamp, wanted):
        print(f"clang-tidy passed on {source} as it is now, and is not run again")
        return 0
    status = subprocess.run([tidy, "-p", build_dir, "--quiet",
                             f"--header-filter={header_filter}", source]).returncode
    if status == 0:
        record_pass(stamp, wanted)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
