# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes a tar of the complete corresponding source of the GNU C Library
at a Debian version: the contents of Debian's glibc-source package of that
version (the upstream tarball and Debian's patches and packaging, under
glibc-VERSION/), downloaded by apt, which checks it against the archive's
signed indices. The tar is the same bytes wherever it is made: GNU tar's,
sorted, owned by root, with SOURCE_DATE_EPOCH's time.

Usage: python3 -m release glibc-source VERSION OUTPUT
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile


def write(version, output, epoch):
    """Writes OUTPUT, the source of glibc at Debian's VERSION, its files
    dated EPOCH; raises ValueError where apt has no such source."""
    work = tempfile.mkdtemp()
    try:
        # apt downloads as its own user, who must be able to read the folder.
        os.chmod(work, 0o755)
        done = subprocess.run(["apt-get", "download", "-q", f"glibc-source={version}"],
                              cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=False)
        debs = glob.glob(os.path.join(work, "glibc-source_*.deb"))
        if done.returncode != 0 or len(debs) != 1:
            raise ValueError(f"apt-get download glibc-source={version} failed")
        subprocess.run(["dpkg-deb", "-x", debs[0], os.path.join(work, "root")], check=True)
        os.rename(os.path.join(work, "root", "usr", "src", "glibc"),
                  os.path.join(work, f"glibc-{version}"))
        with open(output, "wb") as f:
            subprocess.run(["tar", "-c", "-C", work, "--format=gnu", "--sort=name",
                            "--owner=0", "--group=0", "--numeric-owner",
                            f"--mtime=@{epoch}", "--mode=u=rwX,go=rX",
                            f"glibc-{version}"], stdout=f, check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    """Writes the tar ARGV names (the module's usage); returns the status."""
    if len(argv) != 2:
        print("usage: python3 -m release glibc-source VERSION OUTPUT", file=sys.stderr)
        return 2
    if not os.environ.get("SOURCE_DATE_EPOCH"):
        print("glibc_source.py: SOURCE_DATE_EPOCH must be set", file=sys.stderr)
        return 1
    try:
        write(argv[0], argv[1], os.environ["SOURCE_DATE_EPOCH"])
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        print(f"glibc_source.py: {error}", file=sys.stderr)
        return 1
    return 0
