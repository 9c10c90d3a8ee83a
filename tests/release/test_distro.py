# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The source tarball built as distributions build it: four builds at
once, the longest of the checks of the release as made."""

import os
import subprocess

from release_check import HERE, out_of, ran, source_name


def test_distro_build(made, checks):
    """The tarball builds four ways as distributions build it
    (check_distro_build.sh)."""
    checks(distro_build, made)


def distro_build(state):
    work = os.path.join(state["work"], "distro")
    os.makedirs(work)
    tarball = os.path.join(out_of(state), f"{source_name(state)}.tar.gz")
    subprocess.run(["tar", "-xzf", tarball, "-C", work], check=True)
    ran("tarball: built as distributions build it",
        ["bash", os.path.join(HERE, "check_distro_build.sh"),
         os.path.join(work, source_name(state)), work], stdout=None, stderr=None)
