# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release made again from its build record: the longest check, which
runs beside the others from the moment the release is made."""


def test_rebuild(rebuilt):
    """release rebuild gives every checksum of the release again."""
    rebuilt()
