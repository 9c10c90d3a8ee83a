#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Rewrites a .tar.gz, .zip or .deb in place so that its bytes depend on
its contents alone, not on who made it, when, or on which filesystem.

Every entry keeps its name, contents and permission bits, in name order.
A tar's entries are owned by 0/0, named root/root, and dated
SOURCE_DATE_EPOCH, in a gzip stream with no name and no time; a zip's
entries carry SOURCE_DATE_EPOCH's time (UTC) and no extra fields, so no
owner. A deb's Installed-Size is counted from its files as dpkg-gencontrol
counts them (each file and link in KiB rounded up, anything else 1 KiB),
where CPack's counts each folder of its staging directory at the size the
build's filesystem gives it (4 KiB on ext4, less on tmpfs); its control
members are written again in their order, with their own metadata.

Usage: normalize_archive.py ARCHIVE...   (SOURCE_DATE_EPOCH must be set)
"""

import gzip
import io
import os
import re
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


AR_MAGIC = b"!<arch>\n"


def ar_members(data):
    """The members of an ar archive: (header, contents) pairs, the header's
    60 bytes as they are."""
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    members, at = [], len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58].decode().strip())
        members.append((header, data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def ar_member(header, contents):
    """An ar member of HEADER's name, time, owner and mode with CONTENTS."""
    sized = header[:48] + str(len(contents)).ljust(10).encode() + header[58:]
    return sized + contents + (b"\n" if len(contents) % 2 else b"")


def installed_size(data_tar):
    """The KiB a deb's files take, as dpkg-gencontrol counts them."""
    kib = 0
    with tarfile.open(fileobj=io.BytesIO(data_tar)) as tar:
        for member in tar.getmembers():
            if member.isreg():
                kib += -(-member.size // 1024)
            elif member.issym():
                kib += -(-len(member.linkname) // 1024)
            else:
                kib += 1
    return kib


def normalize_deb(path):
    with open(path, "rb") as f:
        members = ar_members(f.read())
    names = [header[:16].decode().strip().rstrip("/") for header, _ in members]
    data = gzip.decompress(members[names.index("data.tar.gz")][1])
    at = names.index("control.tar.gz")
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(members[at][1]))) as tar:
        control = [(m, tar.extractfile(m).read() if m.isfile() else None)
                   for m in tar.getmembers()]
    raw = b""
    for member, contents in control:
        if member.name in ("./control", "control"):
            contents = re.sub(rb"^Installed-Size: \d+$",
                              f"Installed-Size: {installed_size(data)}".encode(),
                              contents, flags=re.M)
            member.size = len(contents)
        raw += member.tobuf(format=tarfile.GNU_FORMAT)
        if contents is not None:
            raw += contents + b"\0" * (-len(contents) % 512)
    raw += b"\0" * 1024
    members[at] = (members[at][0], gzip.compress(raw, compresslevel=9, mtime=0))
    with open(path, "wb") as f:
        f.write(AR_MAGIC + b"".join(ar_member(h, c) for h, c in members))


def main(argv):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if len(argv) < 1 or not epoch or not epoch.isdigit():
        sys.exit(__doc__)
    for path in argv:
        if path.endswith(".tar.gz"):
            normalize_tar(path, int(epoch))
        elif path.endswith(".zip"):
            normalize_zip(path, int(epoch))
        elif path.endswith(".deb"):
            normalize_deb(path)
        else:
            sys.exit(f"normalize_archive.py: {path} is no .tar.gz, .zip or .deb")

