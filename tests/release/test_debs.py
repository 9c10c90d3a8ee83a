# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The debs, read whole as published: fields, entries, the executable, the
copyright and overrides, lintian, and the manual page they carry."""

from release_check import artifacts_part


def test_debs(made, checks):
    checks(debs_read, made)


def debs_read(state):
    artifacts_part(state, "debs")
