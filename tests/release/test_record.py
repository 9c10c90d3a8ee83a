# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The build record and the SBOM, read whole as published."""

from release_check import artifacts_part


def test_record_and_sbom(made, checks):
    checks(record_read, made)


def record_read(state):
    artifacts_part(state, "record")
