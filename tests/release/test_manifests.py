# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""winget's and scoop's manifests, read whole as published."""

from release_check import artifacts_part


def test_manifests(made, checks):
    checks(manifests_read, made)


def manifests_read(state):
    artifacts_part(state, "manifests")
