# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The build record and the SBOM, read whole as published."""

import release_check


def test_record_and_sbom(made, checks):
    checks(release_check.record_read, made)
