# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release as made, as a whole: its files, sums, sources and source rpm
read as published, its tools' refusals, and what ships running on each
Linux target."""

import release_check


def test_release_read(made, checks):
    """Exactly the release's files, with their sums; the C library's
    sources; the source tarball and the source rpm."""
    checks(release_check.release_read, made)


def test_refusals(made, checks):
    """release make and release sign refuse bad calls, leaving no sums."""
    checks(release_check.refusals, made)


def test_shipped(made, checks):
    """Each Linux target's shipped executable is one file, and passes the
    command-line tables under its qemu."""
    checks(release_check.shipped, made)
