# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The source tarball built as distributions build it: one of the longest
checks, which runs beside the others from the moment the release is
made."""


def test_distro_build(distro_built):
    """The tarball builds four ways as distributions build it
    (check_distro_build.sh)."""
    distro_built()
