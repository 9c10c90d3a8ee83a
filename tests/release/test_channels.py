# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Installing, updating and removing veko as users do: from the signed
release published to an APT and an RPM repository, with its Windows
installer under wine, and scoop's update of its manifest, each to the
later version."""

import release_check


def test_apt_repository(signed, later, checks):
    """apt installs from the published repository, upgrades to the later
    version, and refuses what was changed or signed by another key."""
    checks(release_check.apt_repository, signed | later)


def test_rpm_repository(signed, later, checks):
    """dnf installs from the published repository, upgrades to the later
    version, and refuses what was changed or is unsigned."""
    checks(release_check.rpm_repository, signed | later)


def test_msi_installer(signed, later, checks):
    """The signed win64 installer installs, upgrades and uninstalls under
    wine."""
    checks(release_check.msi_installer, signed | later)


def test_scoop_update(made, later, checks):
    """The release's scoop manifest updates to the later version's."""
    checks(release_check.scoop_update, made | later)
