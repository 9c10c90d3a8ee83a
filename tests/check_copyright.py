#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks an unpacked deb's copyright file as a distribution reads it: a
machine-readable (DEP-5) file that python3-debian's parser takes in strict
mode, whose every Files pattern names files of the package, and whose
paragraph for usr/bin/veko (beside the one for *, and no other) gives every
licence of what is linked into it, each with a License paragraph of its own
(and no other) and its holders: for a build that
links the C library in, glibc's LGPL-2.1+ and the BSD-3-clause of its 4.4
BSD objects (the Regents of the University of California), and for every
build GCC's runtime, GPL-3+ with GCC-exception-3.1, beside veko's Expat.

The Expat licence it declares is the text of LICENSE, the licence every
package ships, below its title and copyright line.

Usage: check_copyright.py WHAT ROOT LINKAGE LICENSE
(ROOT: the deb unpacked; LINKAGE: the target's, static-pie, static or
dynamic; LICENSE: the source's)
"""

import fnmatch
import os
import sys

from debian import copyright as dep5
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

def main():
    what, root, linkage, license_file = sys.argv[1:5]
    path = os.path.join(root, "usr/share/doc/veko/copyright")
    try:
        with open(path, encoding="utf-8") as f:
            parsed = dep5.Copyright(f, strict=True)
    except (OSError, ValueError, dep5.Error) as error:
        check(f"{what}: copyright is machine-readable, read strictly ({error})",
              False)
        return
    check(f"{what}: copyright is machine-readable, read strictly", True)
    files = sorted(os.path.relpath(os.path.join(d, n), root)
                   for d, _, names in os.walk(root) for n in names)
    patterns = [p for paragraph in parsed.all_files_paragraphs()
                for p in paragraph.files]
    unmatched = [p for p in patterns if not fnmatch.filter(files, p)]
    check(f"{what}: every Files pattern names files of the package "
          f"({unmatched or 'all do'})", not unmatched)

    paragraph = parsed.find_files_paragraph("usr/bin/veko")
    names = set(paragraph.license.synopsis.split(" and ")) if paragraph else set()
    want = {"Expat", "GPL-3+ with GCC-exception-3.1"}
    holders = ["the Veko developers", "Free Software Foundation"]
    if linkage.startswith("static"):
        want |= {"LGPL-2.1+", "BSD-3-clause"}
        holders.append("Regents of the University of California")
    check(f"{what}: usr/bin/veko is {' and '.join(sorted(want))} "
          f"(got {' and '.join(sorted(names))})", names == want)
    text = paragraph.copyright if paragraph else ""
    check(f"{what}: usr/bin/veko's holders: {', '.join(holders)}",
          all(h in text for h in holders))
    standalone = {p.license.synopsis: p.license.text
                  for p in parsed.all_license_paragraphs()}
    check(f"{what}: a License paragraph with its text for each of them, and no other "
          f"({', '.join(sorted(standalone))})",
          set(standalone) == want and all(standalone[name].strip() for name in want))
    paragraphs = [" ".join(p.files) for p in parsed.all_files_paragraphs()]
    check(f"{what}: its Files paragraphs are * and usr/bin/veko alone ({paragraphs})",
          paragraphs == ["*", "usr/bin/veko"])
    with open(license_file, encoding="utf-8") as f:
        body = f.read().split("\n", 3)[3].strip()
    check(f"{what}: its Expat licence is LICENSE's text",
          " ".join(standalone.get("Expat", "").split()) == " ".join(body.split()))


if __name__ == "__main__":
    main()
    sys.exit(status())
