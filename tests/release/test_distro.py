# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The source tarball built as distributions build it: the longest of the
checks of the release as made, in a module of its own so that it runs
beside the others."""

import release_check


def test_distro_build(made, checks):
    """The tarball builds four ways as distributions build it
    (check_distro_build.sh)."""
    checks(release_check.distro_build, made)
