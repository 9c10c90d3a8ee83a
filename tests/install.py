# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Installs what the suite needs and is missing, with apt-get, as root: the
Debian packages of tests/packages.toml, the Windows cross compilers of
release/veko.toml's windows table and the Linux ones of release/veko.toml's linux table, and for
wine's 32-bit part dpkg's i386 architecture, the one architecture it adds.
The packages stay installed. Run by another user, or where a package
cannot be installed, it says what is missing by the rule of left_out.sh:
a warning, and under CI a failure (status 1). tests/install.sh runs it,
once Debian's Python is there.

Usage: sudo /usr/bin/python3 -I tests/install.py
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from release import model  # noqa: E402
sys.path.insert(0, HERE)
from checking import left_out  # noqa: E402

# diffoscope recommends hundreds of packages, for formats the release has
# none of.
WITHOUT_RECOMMENDS = ("diffoscope-minimal",)


def wanted(host):
    """The packages the suite needs on a build machine of architecture HOST:
    the suite's, each Windows target's cross compiler (the targets run
    under wine's 32-bit or 64-bit loader), and Debian's g++-<triple> for
    every Linux target but HOST, which are cross-compiled and run under
    qemu, with GoogleTest built from its sources. (A statically linked one
    links the C library of Debian's archive for its architecture, which
    release/sysroot.py fetches with an apt state of its own: dpkg gains no
    architecture for it.)"""
    packages = [row["package"] for row in model.rows("suite")]
    packages += [row["package"] for row in model.rows("windows")]
    packages += [f"g++-{row['triple']}" for row in model.rows("linux")
                 if row["debian"] != host]
    return packages


def installed(package):
    """Whether dpkg has PACKAGE installed; False where there is no dpkg to
    ask."""
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                              capture_output=True, text=True, check=False)
    except OSError:
        return False
    return "install ok installed" in done.stdout


def install(needed):
    """Installs the packages NEEDED with apt-get, adding dpkg's i386
    architecture first where one of them is an i386 package; returns
    whether apt-get installed them all."""
    if any(package.endswith(":i386") for package in needed):
        foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], check=True,
                                 capture_output=True, text=True).stdout.split()
        if "i386" not in foreign:
            subprocess.run(["dpkg", "--add-architecture", "i386"], check=True)
    # A new architecture's package lists come with the update.
    subprocess.run(["apt-get", "update", "-q"], check=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    plain = [p for p in needed if p not in WITHOUT_RECOMMENDS]
    lean = [p for p in needed if p in WITHOUT_RECOMMENDS]
    for packages, options in ((plain, []), (lean, ["--no-install-recommends"])):
        if packages and subprocess.run(["apt-get", "install", "-y", "-q", *options, *packages],
                                       env=env, check=False).returncode != 0:
            return False
    return True


def main():
    """Installs what is missing; returns the status."""
    host = model.host_architecture()
    needed = sorted({p for p in wanted(host) if not installed(p)})
    if not needed:
        return 0
    what = " ".join(needed)
    if os.getuid() != 0 or shutil.which("apt-get") is None:
        why = f"not root or no apt-get, so these could not be installed: {what}"
    elif not install(needed):
        why = f"apt-get could not install some of: {what}"
    else:
        return 0
    return 0 if left_out(why) else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, subprocess.CalledProcessError) as error:
        print(f"install.py: {error}", file=sys.stderr)
        sys.exit(1)
