# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The debs, read whole as published: fields, entries, the executable, the
copyright and overrides, lintian, and the manual page they carry."""

import release_check


def test_debs(made, checks):
    checks(release_check.debs_read, made)
