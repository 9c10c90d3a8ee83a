#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the licence texts of a package's NOTICE, byte for byte, against
their sources, for the libraries the release's SBOM says the package's
executable holds on its architecture.

NOTICE's texts follow its "==> HEADING" lines, one a section. Each library
linked in calls for its sections, and the notice has those and no other:
- glibc: the LGPL 2.1, as COPYING.LIB of glibc's own source, and the
  licence of its code from 4.4 BSD, as glibc's LICENSES has it (both in
  GLIBC_DIR, which the checker unpacked from the release's glibc source);
- libstdc++ and libgcc: the GCC Runtime Library Exception, as the copyright
  file of the Debian package the SBOM names has it;
- the MinGW-w64 runtime: the copyright file of its Debian package, whole,
  which is also the SBOM's text of LicenseRef-MinGW-w64.
The Debian packages' copyright files are read where dpkg put them, so the
packages must be installed where this runs.

Usage: check_notice.py WHAT NOTICE SBOM ARCH [GLIBC_DIR]
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def sections(notice):
    """The notice's sections, heading to texts. The notice's last line feed
    is its own, after the last text."""
    found = {}
    if notice.endswith("\n"):
        notice = notice[:-1]
    for part in re.split(r"\n==> ", notice)[1:]:
        heading, _, text = part.partition("\n\n")
        found.setdefault(heading, []).append(text)
    return found


def gcc_exception(copyright_):
    """The exception's text in Debian's copyright file of GCC's packages, from
    its heading to the end of the paragraph on GCC's licence."""
    lines = copyright_.splitlines(keepends=True)
    start = next((i for i, line in enumerate(lines)
                  if line.startswith("GCC RUNTIME LIBRARY EXCEPTION")), None)
    if start is None:
        return None
    end = next((i for i in range(start, len(lines))
                if "requirements of the license of GCC" in lines[i]), None)
    return None if end is None else "".join(lines[start:end + 1])


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    what, notice_path, sbom_path, arch = sys.argv[1:5]
    glibc_dir = sys.argv[5] if len(sys.argv) == 6 else None
    notice = read(notice_path) or ""
    with open(sbom_path, encoding="utf-8") as f:
        sbom = json.load(f)
    # The libraries of this architecture, with their Debian packages.
    packages = {}
    for element in sbom.get("packages", []):
        if element.get("SPDXID", "").endswith("-" + arch) and \
                "sourceInfo" in element:
            packages[element["name"]] = element["sourceInfo"].rsplit(
                "as its package ", 1)[-1]
    wanted = {}
    if "glibc" in packages:
        wanted["The GNU Lesser General Public License, version 2.1"] = (
            "glibc's COPYING.LIB", read(f"{glibc_dir}/COPYING.LIB"))
        wanted["The licence of glibc's code from 4.4 BSD"] = (
            "glibc's LICENSES", read(f"{glibc_dir}/bsd"))
    if "libstdc++" in packages:
        source = f"/usr/share/doc/{packages['libstdc++']}/copyright"
        text = read(source)
        wanted["The GCC Runtime Library Exception, version 3.1"] = (
            source, text and gcc_exception(text))
    if "mingw-w64-runtime" in packages:
        source = f"/usr/share/doc/{packages['mingw-w64-runtime']}/copyright"
        text = read(source)
        wanted["The licences of MinGW-w64"] = (source, text)
        extracted = [e.get("extractedText") for e in
                     sbom.get("hasExtractedLicensingInfos", [])
                     if e.get("licenseId") == "LicenseRef-MinGW-w64"]
        check(f"{what}: the SBOM's LicenseRef-MinGW-w64 is {source}",
              text is not None and extracted == [text])

    found = sections(notice)
    for prefix, (source, text) in wanted.items():
        bodies = [body for heading, texts in found.items()
                  if heading.startswith(prefix) for body in texts]
        check(f"{what}: NOTICE's \"{prefix}\" is {source}, byte for byte",
              text is not None and bodies == [text])
    extra = [heading for heading in found
             if not any(heading.startswith(p) for p in wanted)]
    check(f"{what}: NOTICE holds no other licence text "
          f"({len(wanted)} for {', '.join(sorted(packages)) or 'none'})",
          not extra)


if __name__ == "__main__":
    main()
    sys.exit(status())
