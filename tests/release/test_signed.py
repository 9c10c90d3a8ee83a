# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release signed with throwaway keys: what signing changed, its
signatures and time stamps, its signed executables, and its secrets kept."""

import release_check


def test_signed_release(signed, checks):
    """Only the zips, installers and what names their bytes changed, and
    SHA256SUMS.asc verifies, failing once tampered with."""
    checks(release_check.signed_release, signed)


def test_signed_artifacts(signed, checks):
    """The signed release reads as published (check_artifacts.py --key)."""
    checks(release_check.signed_artifacts, signed)


def test_signed_executables(signed, checks):
    """Each signed veko.exe and installer verifies, is time-stamped, fails
    once tampered with, and the executable passes the tables under wine."""
    checks(release_check.signed_executables, signed)


def test_signed_secrets(signed, checks):
    """No secret in a log, a process's command line or environment, or the
    release."""
    checks(release_check.signed_secrets, signed)
