# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The source tarball's Quick start build: its tests, its executable and C
library against the release's, a build without the release's settings, its
install tree, and a build with no dpkg-query."""

import release_check


def test_tree_tests(tree, checks):
    """The Quick start build's tests pass."""
    checks(release_check.tree_tests, tree)


def test_tree_matches(tree, checks):
    """The release's executable is the Quick start build's, and the C
    library's objects have the licences the notices name."""
    checks(release_check.tree_matches, tree)


def test_without_settings(tree, checks):
    """A build and a release without the settings name no home page and
    hold no manifests."""
    checks(release_check.without_settings, tree)


def test_packages(tree, checks):
    """The install tree and the release's deb pass check_packages.py."""
    checks(release_check.packages, tree)


def test_no_dpkg(tree, checks):
    """The tarball configures, builds and passes its tests with no
    dpkg-query on PATH."""
    checks(release_check.no_dpkg, tree)
