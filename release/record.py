# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Reads a release's build record (veko-VERSION.buildinfo, Debian's deb822
format) with python3-debian, for release/rebuild.py and the release check:
its fields, the build machine's packages and the settings the release
honoured. A package of Installed-Build-Depends that is not "name[:arch] (=
version)", or an Environment line that is not NAME="value", is a
ValueError.
"""

import re
import subprocess

from debian import deb822

from release import model


def read(path):
    """Returns the record at PATH as one deb822 paragraph."""
    with open(path, encoding="utf-8") as f:
        return deb822.Deb822(f)


def packages(record):
    """Returns the record's Installed-Build-Depends as (name, arch, version)
    triples, arch None for the build machine's own; raises ValueError on an
    entry that pins no exact version or names alternatives."""
    result = []
    field = record.get("Installed-Build-Depends", "")
    if not field.strip():
        raise ValueError("the record names no package")
    for alternatives in deb822.PkgRelation.parse_relations(field):
        if len(alternatives) != 1:
            raise ValueError(f"alternatives in Installed-Build-Depends: {alternatives}")
        entry = alternatives[0]
        relation, ver = entry.get("version") or (None, None)
        if relation != "=" or not ver:
            raise ValueError(f"{entry['name']} has no exact version (= version)")
        result.append((entry["name"], entry.get("archqual"), ver))
    return result


def environment(record):
    """Returns the record's settings that a release honours, as (NAME,
    value) pairs in the record's order; raises ValueError on a line that is
    not NAME="value"."""
    result = []
    for line in record.get("Environment", "").splitlines():
        if not line.strip():
            continue
        found = re.fullmatch(r'\s*([A-Z_]+)="(.*)"', line)
        if not found:
            raise ValueError(f'not NAME="value": {line.strip()}')
        if found.group(1) in model.SETTINGS:
            result.append((found.group(1), found.group(2)))
    return result


def unavailable(recorded, archive):
    """Returns the names of RECORDED's (name, arch, version) packages for
    the build machine whose version ARCHIVE (a dict from a name to the set
    of versions the archive has) lacks, epochs and all; the sysroots'
    packages (with an arch) come from the archive by their own apt state."""
    return sorted(name for name, arch, ver in recorded
                  if arch is None and ver not in archive.get(name, set()))


def archive_versions(names, env=None, options=()):
    """Returns a dict from each of NAMES ("name" or "name:arch") to the set
    of versions that apt's sources have of it, as apt-cache madison lists
    them, with apt's configuration that the environment ENV (by default
    this process's) names and apt's OPTIONS."""
    result = {name: set() for name in names}
    if not names:
        return result
    listed = subprocess.run(["apt-cache", *options, "madison", *names], check=False,
                            capture_output=True, text=True, env=env).stdout
    for line in listed.splitlines():
        fields = [field.strip() for field in line.split("|")]
        if len(fields) >= 2 and fields[0] in result:
            result[fields[0]].add(fields[1])
    return result
