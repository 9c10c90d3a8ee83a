# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the changelogs against the project: the deb changelog's newest
entry is the release's version, read as dpkg reads it (python3-debian);
and, given the LICENSE of a static build, the rpm recipe's Version,
Summary, static License and %changelog, which it repeats, are the
release's version and description, LICENSE and the deb changelog's
entries, each as release version writes them into the recipe.

Usage: check_changelogs.py [LICENSE]
"""

import os
import re
import sys

from debian import changelog

TESTS = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.dirname(TESTS), TESTS]
from checking import check, status  # noqa: E402
from release import model, version  # noqa: E402


def rpm_changelog(text):
    """Returns the deb changelog TEXT as the recipe's %changelog: every
    entry, newest first, as release version writes it."""
    return "".join(version.rpm_entry(str(block.version),
                                     [line for line in block.changes() if line.strip()],
                                     block.author, block.date)
                   for block in changelog.Changelog(text, strict=True)).rstrip("\n") + "\n"


def field(recipe, pattern):
    """The first match of PATTERN's group in RECIPE, or None."""
    found = re.search(pattern, recipe, re.M)
    return found.group(1) if found else None


def main(license=None):
    """Checks the changelogs, and with LICENSE the recipe; returns the
    status."""
    with open(os.path.join(model.ROOT, version.CHANGELOG), encoding="utf-8") as f:
        deb = f.read()
    entry = changelog.Changelog(deb, strict=True)
    newest = f"{entry.package} {entry.version}"
    check(f"the deb changelog's newest entry is veko {model.version()}",
          newest == f"veko {model.version()}", f"it is {newest}")
    if license is None:
        return status()
    with open(os.path.join(model.ROOT, version.RECIPE), encoding="utf-8") as f:
        recipe = f.read()
    for name, found, wanted in (
            ("Version", field(recipe, r"^Version: +(.*)$"), model.version()),
            ("Summary", field(recipe, r"^Summary: +(.*)$"), model.description()),
            ("static License", field(recipe, r"^%if %{with static}\n[^%]*^License: +(.*)$"),
             license)):
        check(f"veko.spec's {name} is {wanted}", found == wanted, f"it is {found}")
    check("veko.spec's %changelog is the deb changelog's",
          recipe.partition("\n%changelog\n")[2] == rpm_changelog(deb),
          f"it should be:\n{rpm_changelog(deb)}")
    return status()


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    sys.exit(main(*sys.argv[1:]))
