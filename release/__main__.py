# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release's commands, one module each:

  make OUTDIR                  the release of the checked-out commit
  sign RELEASE_DIR             its signatures
  publish RELEASE_DIR REPO URL the release added to the site in REPO: its
                               files, key and scoop manifest, and its debs
                               and rpms in the repositories
  rebuild [--mode M] RELEASE_DIR [MIRROR...]
                               the release made again from its record
  check [--publishable] RELEASE_DIR [--key KEY]
  check --repository REPO --key KEY [--earlier COPY]
                               the release, or the site, read whole
  version VERSION CHANGE...    a new version, its changelog entries and guides

and the steps the builds and those commands run: model, package, msi,
tested, sbom, manifests, sysroot, glibc-source. Each takes the arguments its module's usage says, which
COMMAND --help prints; --help alone prints this."""

import importlib
import os
import sys

# Run as a folder (python3 -I path/to/release), the folder itself is first on
# the path and the package is not yet importable.
if __package__ in (None, ""):
    sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Whatever runs the release leaves no cache in the tree it runs from (its
# own entry point is started with -B, which is read before this line).
sys.dont_write_bytecode = True

# Debian's own Python, isolated from the caller's Python settings and
# packages, runs every command: it has Debian's python3-* modules that the
# commands read with, and its version is the one the build record names.
PYTHON = "/usr/bin/python3"

# The commands of Python modules, by their module.
MODULES = {"make": "make", "model": "model", "msi": "msi",
           "tested": "tested", "glibc-source": "glibc_source",
           "sbom": "sbom", "manifests": "manifests",
           "rebuild": "rebuild",
           "version": "version", "publish": "publish", "package": "package",
           "sign": "sign", "check": "check", "sysroot": "sysroot"}


def main(argv):
    """Runs the command ARGV names with the rest of ARGV; returns its status."""
    if argv in (["--help"], ["-h"]):
        sys.stdout.write(__doc__ + "\n")
        return 0
    if len(argv) < 1 or argv[0] not in MODULES:
        sys.stderr.write(__doc__ + "\n")
        return 2
    command, args = argv[0], argv[1:]
    module = importlib.import_module(f"release.{MODULES[command]}")
    if args in (["--help"], ["-h"]):
        sys.stdout.write(module.__doc__.strip() + "\n")
        return 0
    return module.main(args) or 0


if __name__ == "__main__":
    if os.access(PYTHON, os.X_OK) and not (
            os.path.realpath(sys.executable) == os.path.realpath(PYTHON) and sys.flags.isolated):
        os.execv(PYTHON, [PYTHON, "-I", "-B", os.path.dirname(os.path.abspath(__file__)),
                          *sys.argv[1:]])
    sys.exit(main(sys.argv[1:]))
