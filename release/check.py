# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Reads a published thing whole against the model and the policy, as the
release check does, for a releaser before and after publishing:

  check RELEASE_DIR [--key PUBLIC_KEY_FILE] [--publishable]
      the release folder (tests/check_artifacts.py); with --publishable,
      also everything a published release must hold (its manifests, a
      home page, a signature verified with the key)
  check --repository REPO_DIR --key PUBLIC_KEY_FILE [--earlier COPY]
      the APT and RPM repositories (tests/check_repository.py)

Its status is the checker's: 0 when every check held."""

import os
import subprocess
import sys

from release import model

TESTS = os.path.join(model.ROOT, "tests")


def main(argv):
    """Runs the checker ARGV names with the rest of ARGV; returns its
    status."""
    if argv[:1] == ["--repository"]:
        checker, args = "check_repository.py", argv[1:]
    else:
        checker, args = "check_artifacts.py", argv
        if args[:1] == ["--publishable"]:
            args = args[1:] + args[:1]
    if not args or args[0].startswith("-"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    if not os.path.isdir(args[0]):
        print(f"release check: {args[0]} is no folder", file=sys.stderr)
        return 2
    # Debian's Python, which has the libraries the checkers read with.
    return subprocess.run(["/usr/bin/python3", "-I", os.path.join(TESTS, checker), *args],
                          check=False).returncode
