# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Makes a new version: writes it into the release's description (the one
place the build and the release have it from), adds its entry, with what changed, to
the deb's changelog and the rpm recipe's %changelog, sets the recipe's
Version, and names it in the guides in place of the version before.

Usage: python3 -m release version VERSION CHANGE...

VERSION is MAJOR.MINOR.PATCH, later than the current one; each CHANGE is one
item of the entry. The entry is signed by who publishes the packages
(model.maintainer) and dated SOURCE_DATE_EPOCH, or now where it is unset.
Nothing is written unless every file takes the change.
"""

import datetime
import email.utils
import os
import re
import sys
import textwrap
import time

from release import model

CHANGELOG = "packaging/debian/changelog"
RECIPE = "packaging/rpm/veko.spec"

# Windows keeps each part of a version in 16 bits.
PART_LIMIT = 65535


def parse(text):
    """Returns TEXT as a tuple of its three parts; raises ValueError where it
    is not MAJOR.MINOR.PATCH with parts Windows's version record can hold."""
    if not re.fullmatch(r"(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*)){2}", text):
        raise ValueError(f"{text!r} is not MAJOR.MINOR.PATCH")
    parts = tuple(int(part) for part in text.split("."))
    if max(parts) > PART_LIMIT:
        raise ValueError(f"{text}: each part must be at most {PART_LIMIT}")
    return parts


def items(changes):
    """Returns CHANGES as the deb changelog's lines: each change wrapped to
    76 columns, "  * " before its first line and four spaces before the
    others."""
    lines = []
    for change in changes:
        lines += textwrap.wrap(" ".join(change.split()), width=76,
                               initial_indent="  * ", subsequent_indent="    ")
    return lines


def deb_entry(new, lines, who, date):
    """Returns the deb changelog's entry for version NEW with the item LINES,
    signed by WHO on DATE (RFC 2822's form), in Debian's changelog
    format."""
    body = "\n".join(lines)
    return f"veko ({new}) unstable; urgency=medium\n\n{body}\n\n -- {who}  {date}\n\n"


def rpm_entry(new, lines, who, date):
    """Returns the rpm %changelog's entry for the deb's entry of version NEW
    with the item LINES, signed by WHO on DATE (RFC 2822's form): the one
    form of it, which the rpm_recipe test (tests/check_changelogs.py) holds
    the recipe's every entry to."""
    body = "\n".join(("- " if line.startswith("  * ") else "  ") + line[4:]
                     for line in lines)
    weekday, day, month, year = date.replace(",", "").split()[:4]
    return f"* {weekday} {month} {int(day):02d} {year} {who} - {new}-1\n{body}\n\n"


def recipe_text(text, new, entry):
    """Returns the rpm recipe TEXT with Version NEW and ENTRY first in its
    %changelog; raises ValueError where it has no Version or %changelog."""
    text, versions = re.subn(r"^(Version: *)\S+$", lambda m: m.group(1) + new, text,
                             count=1, flags=re.M)
    if versions != 1 or "\n%changelog\n" not in text:
        raise ValueError(f"{RECIPE} has no Version line or no %changelog")
    return text.replace("\n%changelog\n", "\n%changelog\n" + entry, 1)


def guide_text(text, old, new):
    """Returns a guide's TEXT with every mention of version OLD, as a word of
    its own (in a file name, or alone), naming NEW."""
    return re.sub(rf"(?<![0-9A-Za-z.]){re.escape(old)}(?![0-9A-Za-z]|\.[0-9])", new, text)


def read(name):
    with open(os.path.join(model.ROOT, name), encoding="utf-8") as f:
        return f.read()


def write(name, text):
    with open(os.path.join(model.ROOT, name), "w", encoding="utf-8") as f:
        f.write(text)


def new_files(new, changes):
    """Returns each file the version NEW changes, by name, with its new text;
    raises ValueError where NEW is not later than the current version or a
    file does not take the change."""
    old = model.version()
    if parse(new) <= parse(old):
        raise ValueError(f"{new} is not later than the current version, {old}")
    who = model.maintainer(os.environ)
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or str(int(time.time()))
    # email.utils writes the names of days and months in English whatever
    # the locale, as both changelogs want them.
    date = email.utils.format_datetime(
        datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc))
    lines = items(changes)
    files = {model.DESCRIPTION: model.with_version(read(model.DESCRIPTION), new),
             CHANGELOG: deb_entry(new, lines, who, date) + read(CHANGELOG),
             RECIPE: recipe_text(read(RECIPE), new, rpm_entry(new, lines, who, date))}
    for guide in model.GUIDES:
        files[guide] = guide_text(read(guide), old, new)
    return files


def main(argv):
    """Writes the version ARGV names, with its changes; returns the status."""
    if len(argv) < 2 or not all(change.strip() for change in argv[1:]):
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    try:
        files = new_files(argv[0], argv[1:])
    except ValueError as error:
        sys.stderr.write(f"release version: {error}\n")
        return 1
    for name, text in files.items():
        if text != read(name):
            write(name, text)
            print(f"wrote {name}")
    return 0

