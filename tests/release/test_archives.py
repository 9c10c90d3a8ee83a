# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The portable tarballs, the Windows zips and their installers, read whole
as published."""

from release_check import read_part


def test_tarballs(made, checks):
    checks(read_part("tarballs"), made)


def test_zips_and_installers(made, checks):
    checks(read_part("windows"), made)
