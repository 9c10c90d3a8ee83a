# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The portable tarballs, the Windows zips and their installers, read whole
as published."""

from release_check import artifacts_part


def test_tarballs(made, checks):
    checks(tarballs_read, made)


def test_zips_and_installers(made, checks):
    checks(windows_read, made)


def tarballs_read(state):
    artifacts_part(state, "tarballs")


def windows_read(state):
    artifacts_part(state, "windows")
