# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The portable tarballs, the Windows zips and their installers, read whole
as published."""

import release_check


def test_tarballs(made, checks):
    checks(release_check.tarballs_read, made)


def test_zips_and_installers(made, checks):
    checks(release_check.windows_read, made)
