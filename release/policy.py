# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The rules that what the release publishes must keep, beside the model's
facts (release/model.py): one block for each thing published, read by the
code that writes it and by the checks that read it whole."""

from release import model

# ---------------------------------------------------------------------------
# The package repositories: release/publish.py writes them, the release
# check reads them whole with tests/check_repository.py. A repository folder
# holds apt/ and rpm/, served as they are from one URL.

# The APT repository: one suite and component, the debs of every Linux
# target in one pool, an index for each architecture in each of these forms.
APT = "apt"
APT_SUITE = "stable"
APT_COMPONENT = "main"
APT_POOL = "pool/main/v/veko"
APT_INDEXES = ("Packages", "Packages.gz", "Packages.xz")
# The checksums Release gives for each index; apt takes the strongest, the
# check verifies them all.
APT_HASHES = ("MD5Sum", "SHA1", "SHA256", "SHA512")
# The Packages fields that name a deb's bytes, by the hashlib name of each.
APT_PACKAGE_HASHES = {"MD5sum": "md5", "SHA1": "sha1", "SHA256": "sha256",
                      "SHA512": "sha512"}
# Release's own fields, besides Date, Architectures and the checksums.
APT_RELEASE_FIELDS = {"Origin": "veko", "Label": "veko", "Suite": APT_SUITE,
                      "Codename": APT_SUITE, "Components": APT_COMPONENT,
                      "Description": "veko's packages"}
APT_KEYRING = "veko-archive-keyring.gpg"
APT_SOURCES = "veko.sources"
# Where the README has users put the keyring, which the sources file names.
APT_KEYRING_INSTALLED = f"/etc/apt/keyrings/{APT_KEYRING}"

# The RPM repository: the rpms, each signed, in packages/, indexed by
# createrepo_c in repodata/, whose repomd.xml is signed as repomd.xml.asc.
RPM = "rpm"
RPM_PACKAGES = "packages"
RPM_KEY = "RPM-GPG-KEY-veko"
RPM_REPO_FILE = "veko.repo"
# How long dnf keeps the repository's index before it fetches it again: a
# later version reaches a plain dnf upgrade at most this long after it is
# published (README's dnf section says so).
RPM_METADATA_EXPIRE = "6h"
RPM_METADATA_EXPIRE_SECONDS = 6 * 3600


def apt_architectures():
    """Returns the Debian architectures the APT repository indexes, the
    model's Linux targets in their order."""
    return [row["debian"] for row in model.rows("linux")]


def rpm_architectures():
    """Returns the rpm architectures the RPM repository may hold."""
    return [row["rpm"] for row in model.rows("linux") if row["rpm"] != "-"]


def apt_sources(url):
    """Returns the deb822 sources file that points apt at the APT repository
    served from URL (ending in /)."""
    return (f"Types: deb\nURIs: {url}{APT}\nSuites: {APT_SUITE}\n"
            f"Components: {APT_COMPONENT}\nSigned-By: {APT_KEYRING_INSTALLED}\n")


def rpm_repo(url):
    """Returns the repo file that points dnf at the RPM repository served
    from URL (ending in /): the index and every package checked against the
    one key, which the user imports into rpm's database before (so that dnf
    asks for it neither for the index nor for the packages)."""
    return (f"[veko]\nname=veko\nbaseurl={url}{RPM}\nenabled=1\ngpgcheck=1\n"
            f"repo_gpgcheck=1\ngpgkey={url}{RPM}/{RPM_KEY}\n"
            f"metadata_expire={RPM_METADATA_EXPIRE}\n")

# End of the package repositories' rules.
# ---------------------------------------------------------------------------
