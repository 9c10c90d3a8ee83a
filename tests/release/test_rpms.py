# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release's rpms: read whole as published, with rpmlint; the source
rpm and the tarball built as rpm builds them, and this machine's rpm
installed."""

import release_check


def test_rpms(made, checks):
    checks(release_check.rpms_read, made)


def test_rpm_rebuild(made, checks):
    """The source rpm rebuilds the release's rpm."""
    checks(release_check.rpm_rebuild, made)


def test_rpm_without_static(made, checks):
    """rpmbuild -ta --without static links veko dynamically."""
    checks(release_check.rpm_without_static, made)


def test_rpm_root(made, checks):
    """This machine's rpm installs into an empty root and verifies."""
    checks(release_check.rpm_root, made)
