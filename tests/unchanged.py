# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Runs a check of the tree's scripts and build files, and passes at once
where nothing it may read has changed since it last passed in this build
folder: every file of the tree but the command's C++ sources (src/*.cc and
src/*.h, which these checks do not read), the command line, the
environment (but the variables a shell sets for each command) and the
installed packages (dpkg's status file, whose every
upgrade changes it). A change to the command's code then runs none of them
again, while a fresh build runs them all.

What it last passed on is kept in the build folder (passed/NAME, a SHA-256
of all of that), as tests/clang_tidy.py keeps its own.

Usage: unchanged.py SOURCE_DIR BUILD_DIR NAME -- COMMAND...
"""

import hashlib
import json
import os
import subprocess
import sys

# What dpkg knows of every installed package, and so of each tool's version.
DPKG_STATUS = "/var/lib/dpkg/status"

# What a shell sets of its own for each command it runs, which no check
# reads.
SHELL_VARIABLES = ("_", "PWD", "OLDPWD", "SHLVL")


def digest(parts):
    """Returns the SHA-256 of PARTS (bytes each), each kept apart by its
    length."""
    result = hashlib.sha256()
    for part in parts:
        result.update(len(part).to_bytes(8, "big") + part)
    return result.hexdigest()


def passed_before(stamp, key):
    """Whether the check whose record is STAMP last passed on KEY."""
    try:
        with open(stamp, encoding="utf-8") as f:
            return f.read().strip() == key
    except OSError:
        return False


def record_pass(stamp, key):
    """Records at once that the check of STAMP passed on KEY."""
    os.makedirs(os.path.dirname(stamp), exist_ok=True)
    with open(stamp + ".part", "w", encoding="utf-8") as f:
        f.write(key + "\n")
    os.replace(stamp + ".part", stamp)


def tree_files(source):
    """Returns the tree's files relative to SOURCE (git's, tracked and new
    ones it does not ignore), but the command's C++ sources; None where
    SOURCE is no git checkout, whose files cannot be told from a build's."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=False)
    if listed.returncode != 0:
        return None
    names = sorted(set(name.decode() for name in listed.stdout.split(b"\0") if name))
    return [name for name in names
            if not (name.startswith("src/") and name.endswith((".cc", ".h")))]


def key(source, command):
    """Returns the SHA-256 of what COMMAND, a check of the tree at SOURCE,
    may read; None where the tree's files are not known."""
    names = tree_files(source)
    if names is None:
        return None
    environment = sorted(item for item in os.environ.items() if item[0] not in SHELL_VARIABLES)
    parts = [json.dumps(command).encode(), json.dumps(environment).encode()]
    for path in (DPKG_STATUS, *(os.path.join(source, n) for n in names)):
        parts.append(path.encode())
        try:
            with open(path, "rb") as f:
                parts.append(f.read())
        except OSError:
            parts.append(b"\0absent")
    return digest(parts)


def main(argv):
    """Runs ARGV's COMMAND (the module's usage) unless it passed on the
    same inputs before; returns its status."""
    if len(argv) < 5 or argv[3] != "--":
        print(__doc__.rsplit("\n\n", 1)[1].strip(), file=sys.stderr)
        return 2
    source, build_dir, name, command = argv[0], argv[1], argv[2], argv[4:]
    stamp = os.path.join(build_dir, "passed", name)
    wanted = key(source, command)
    if wanted and passed_before(stamp, wanted):
        print(f"{name} passed on the tree as it is now, and is not run again")
        return 0
    status = subprocess.run(command).returncode
    if status == 0 and wanted:
        record_pass(stamp, wanted)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
