# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The debs, read whole as published: fields, entries, the executable, the
copyright and overrides, lintian, and the manual page they carry."""

from release_check import read_part


def test_debs(made, checks):
    checks(read_part("debs"), made)
