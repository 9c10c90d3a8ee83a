# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The build record and the SBOM, read whole as published."""

from release_check import read_part


def test_record_and_sbom(made, checks):
    checks(read_part("record"), made)
