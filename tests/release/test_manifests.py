# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""winget's and scoop's manifests, read whole as published."""

from release_check import read_part


def test_manifests(made, checks):
    checks(read_part("manifests"), made)
