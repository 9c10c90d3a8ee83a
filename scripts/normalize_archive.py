#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Rewrites a .tar.gz or .zip in place so that its bytes depend on its
contents alone, not on who made it or when.

Every entry keeps its name, contents and permission bits, in name order.
A tar's entries are owned by 0/0, named root/root, and dated
SOURCE_DATE_EPOCH, in a gzip stream with no name and no time; a zip's
entries carry SOURCE_DATE_EPOCH's time (UTC) and no extra fields, so no
owner.

Usage: normalize_archive.py ARCHIVE...   (SOURCE_DATE_EPOCH must be set)
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def normalize_tar(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        members = [(m, source.extractfile(m).read() if m.isfile() else None)
                   for m in source.getmembers()]
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for member, data in sorted(members, key=lambda m: m[0].name):
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mtime = epoch
            member.mode &= 0o7777
            tar.addfile(member, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as out, gzip.GzipFile(
            filename="", mode="wb", fileobj=out, compresslevel=9,
            mtime=0) as compressed:
        compressed.write(raw.getvalue())


def normalize_zip(path, epoch):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    stamp = time.gmtime(epoch)[:6]
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as out:
        for info, data in sorted(entries, key=lambda e: e[0].filename):
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3  # Unix, whose permission bits follow
            entry.external_attr = info.external_attr
            entry.compress_type = (zipfile.ZIP_STORED if info.is_dir()
                                   else zipfile.ZIP_DEFLATED)
            out.writestr(entry, data, compresslevel=9)
    with open(path, "wb") as f:
        f.write(raw.getvalue())


def main():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if len(sys.argv) < 2 or not epoch or not epoch.isdigit():
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        if path.endswith(".tar.gz"):
            normalize_tar(path, int(epoch))
        elif path.endswith(".zip"):
            normalize_zip(path, int(epoch))
        else:
            sys.exit(f"normalize_archive.py: {path} is no .tar.gz or .zip")


if __name__ == "__main__":
    main()
