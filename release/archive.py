# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes a folder as a .tar.gz, a .zip or a .deb whose bytes depend on its
contents alone, not on who made it, when, or on which filesystem.

A tarball or a zip holds the folder's files under the folder's name, in
name order, with their permission bits: a tar's entries owned by 0/0,
named root/root and dated EPOCH, in a gzip stream with no name and no
time; a zip's entries dated EPOCH (UTC) with no extra fields, so no owner.
A deb is dpkg-deb's, of the folder's files as root's, dated EPOCH, with
the control fields given, the files' md5sums and the Installed-Size
dpkg-gencontrol would count.
"""

import gzip
import hashlib
import io
import os
import stat
import subprocess
import tarfile
import time
import zipfile


def files(root):
    """Returns the paths of the files under ROOT, relative to it, in name
    order."""
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    return sorted(found)


def write_tar(root, path, epoch):
    """Writes ROOT's files to the tarball PATH, under ROOT's name."""
    top, raw = os.path.basename(root), io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name in files(root):
            member = tar.gettarinfo(os.path.join(root, name), f"{top}/{name}")
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mtime = epoch
            member.mode &= 0o7777
            with open(os.path.join(root, name), "rb") as f:
                tar.addfile(member, f)
    with open(path, "wb") as out, gzip.GzipFile(
            filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as compressed:
        compressed.write(raw.getvalue())


def write_zip(root, path, epoch):
    """Writes ROOT's files to the zip PATH, under ROOT's name."""
    top, entries = os.path.basename(root), []
    for name in files(root):
        with open(os.path.join(root, name), "rb") as f:
            entries.append((f"{top}/{name}", os.stat(os.path.join(root, name)).st_mode, f.read()))
    write_entries(entries, path, epoch)


def replace_in_zip(path, member, data, epoch):
    """Writes the zip PATH (one write_zip wrote) again with DATA as its
    MEMBER's contents, every entry's name and mode kept."""
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, info.external_attr >> 16,
                    data if info.filename == member else source.read(info))
                   for info in source.infolist()]
    if member not in [name for name, _, _ in entries]:
        raise ValueError(f"{path} has no {member}")
    write_entries(entries, path, epoch)


def write_entries(entries, path, epoch):
    """Writes ENTRIES, (name, mode, contents) of each file, to the zip PATH
    in name order, each dated EPOCH."""
    stamp, raw = time.gmtime(epoch)[:6], io.BytesIO()
    with zipfile.ZipFile(raw, "w") as out:
        for name, mode, contents in sorted(entries):
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.create_system = 3  # Unix, whose permission bits follow
            entry.external_attr = (stat.S_IFREG | mode & 0o7777) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(entry, contents, compresslevel=9)
    with open(path, "wb") as f:
        f.write(raw.getvalue())


def installed_size(root):
    """The KiB ROOT's files take, as dpkg-gencontrol counts them: each file
    in KiB rounded up, each folder (ROOT too) 1 KiB."""
    kib = 0
    for folder, folders, names in os.walk(root):
        kib += 1
        kib += sum(-(-os.lstat(os.path.join(folder, name)).st_size // 1024) for name in names)
    return kib


def write_deb(root, fields, path, epoch):
    """Writes ROOT's files to the deb PATH with the control FIELDS (a dict,
    in its order, Installed-Size added after Maintainer) and their
    md5sums, by dpkg-deb; ROOT gains the deb's DEBIAN folder."""
    sums = ""
    for name in files(root):
        with open(os.path.join(root, name), "rb") as f:
            sums += f"{hashlib.md5(f.read()).hexdigest()}  {name}\n"
    items = list(fields.items())
    items.insert(list(fields).index("Maintainer") + 1,
                 ("Installed-Size", str(installed_size(root))))
    text = "".join(f"{key}: {value}\n" for key, value in items)
    debian = os.path.join(root, "DEBIAN")
    os.mkdir(debian)
    os.chmod(debian, 0o755)
    for name, contents in (("control", text), ("md5sums", sums)):
        with open(os.path.join(debian, name), "w", encoding="utf-8") as f:
            f.write(contents)
        os.chmod(os.path.join(debian, name), 0o644)
    for folder, _, names in os.walk(root):
        for name in [*names, "."]:
            os.utime(os.path.join(folder, name), (epoch, epoch), follow_symlinks=False)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-z9", "--build", root, path],
                   check=True, capture_output=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
