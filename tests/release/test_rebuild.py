# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release made again from its build record: the longest path through
the check beside the release itself, so a module of its own."""

import release_check


def test_rebuild(release_made, checks):
    """release rebuild gives every checksum of the release again."""
    checks(release_check.rebuild, release_made)
