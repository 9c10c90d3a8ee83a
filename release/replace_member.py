#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Replaces one file of a zip with another's contents, in place: every other
entry, and the replaced entry's name, time and permission bits, stay as
they were. release/archive.py then makes the zip's bytes its
contents'.

Usage: replace_member.py ZIP MEMBER FILE
"""

import io
import sys
import zipfile


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    path, member, replacement = argv
    with open(replacement, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    if member not in [info.filename for info, _ in entries]:
        sys.exit(f"replace_member.py: {path} has no {member}")
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as out:
        for info, contents in entries:
            out.writestr(info, data if info.filename == member else contents)
    with open(path, "wb") as f:
        f.write(raw.getvalue())

