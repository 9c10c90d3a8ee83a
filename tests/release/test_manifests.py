# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""winget's and scoop's manifests, read whole as published."""

import release_check


def test_manifests(made, checks):
    checks(release_check.manifests_read, made)
