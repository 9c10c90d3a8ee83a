# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Reads a Windows installer whole, every table the database lists, every
row of each, its streams, its cabinet and its summary, against what the
policy (release/policy.py) says a per-machine install of the zip's folder
with its one PATH entry needs, given the release's facts: anything more,
less or other fails.

Usage: check_msi.py INSTALLER ZIP BUILDINFO
(INSTALLER the target's installer, ZIP its zip, BUILDINFO the release's
record, whose settings give the contact, home page and time)
"""

import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from release import model, msi, policy, record  # noqa: E402
sys.path.insert(0, HERE)
from checking import check, status  # noqa: E402


def msiinfo(*args):
    """What msiinfo ARGS prints, with Unix line ends; raises
    subprocess.CalledProcessError where it fails."""
    return subprocess.run(["msiinfo", *args], check=True, capture_output=True,
                          text=True, errors="replace").stdout.replace("\r\n", "\n")


def read_tables(path):
    """Every table the database's _Tables lists: a dict from its name to
    (its column names, its rows sorted), each row a tuple of its fields."""
    tables = {}
    for name in msiinfo("tables", path).split():
        if name.startswith("_"):
            continue
        lines = msiinfo("export", path, name).split("\n")
        columns = tuple(lines[0].split("\t"))
        tables[name] = (columns, sorted(tuple(line.split("\t")) for line in lines[3:] if line))
    return tables


def cabinet_files(data):
    """The (name, size) of each file a cabinet's bytes DATA hold, in its
    order (the CFFILE entries the header counts); raises ValueError on what
    is not a cabinet."""
    if data[:4] != b"MSCF":
        raise ValueError("not a cabinet")
    files_at, = struct.unpack_from("<I", data, 16)
    count, = struct.unpack_from("<H", data, 28)
    result, at = [], files_at
    for _ in range(count):
        size, = struct.unpack_from("<I", data, at)
        end = data.index(b"\0", at + 16)
        result.append((data[at + 16:end].decode("latin-1"), size))
        at = end + 1
    return result


def diff(have, want):
    """The rows of HAVE not in WANT (>) and of WANT not in HAVE (<)."""
    return "\n".join([f"> {row}" for row in have if row not in want] +
                     [f"< {row}" for row in want if row not in have])


def facts(target, version, contact, homepage, members):
    """The release's facts the policy's database is made of, for TARGET's
    installer of the zip's files MEMBERS (a dict from name to bytes)."""
    codes = model.msi_codes(version, target)
    arch = next(row["msi"] for row in model.rows("windows") if row["target"] == target)
    names = msi.files()
    return {"version": version, "arch": arch, "publisher": msi.PUBLISHER,
            "contact": contact, "homepage": homepage, **codes,
            "files": [(n, len(members.get(n, b"")), hashlib.md5(members.get(n, b"")).digest())
                      for n in names]}


def check_installer(path, target, version, contact, homepage, epoch, members):
    """Checks the installer at PATH, TARGET's of VERSION, whole (see the
    module's description); MEMBERS the zip's files, a dict from name to
    bytes."""
    what = os.path.basename(path)
    expected = policy.msi_database(facts(target, version, contact, homepage, members))
    try:
        tables = read_tables(path)
    except subprocess.CalledProcessError as error:
        check(f"{what}: msiinfo reads its tables", False, error.stderr)
        return
    extra = sorted(set(tables) - set(policy.MSI_TABLES))
    check(f"{what}: no table beyond the policy's ({len(tables)} read)",
          tables and not extra, extra)
    missing = sorted(name for name, rows in expected.items() if rows and name not in tables)
    check(f"{what}: every table of rows the policy asks for", not missing, missing)
    empty = []
    for name, (columns, rows) in sorted(tables.items()):
        if name not in policy.MSI_TABLES:
            continue
        # The sequence numbers of the files are the cabinet's order, which
        # the policy leaves to the source; check_files reads them.
        want = expected[name]
        if name == "File":
            rows, want = [r[:-1] for r in rows], [r[:-1] for r in want]
        if not want and columns == policy.MSI_TABLES[name] and not rows:
            empty.append(name)
            continue
        check(f"{what}: {name}, its columns and every row ({len(rows)}), the policy's "
              "and no other", columns == policy.MSI_TABLES[name] and rows == want,
              diff([columns] + rows, [policy.MSI_TABLES[name]] + want))
    check(f"{what}: no row in {', '.join(empty)}", empty)
    actions = {row[0] for name in policy.MSI_SEQUENCES for row in tables.get(name, ((), []))[1]}
    custom = sorted(actions - policy.MSI_STANDARD_ACTIONS)
    check(f"{what}: its sequences run standard actions alone", not custom, custom)
    check_files(what, path, tables.get("File", ((), []))[1], members)
    check_streams(what, path)
    check_summary(what, path, target, version, epoch, members)


def check_files(what, path, rows, members):
    """The File rows' sequence numbers one to their count, and the cabinet
    holding those files alone, each with its size, in that order."""
    by_sequence = sorted(rows, key=lambda r: int(r[-1]) if r[-1].isdigit() else 0)
    check(f"{what}: its files' sequence numbers are 1 to {len(rows)}",
          [r[-1] for r in by_sequence] == [str(n) for n in range(1, len(rows) + 1)],
          [(r[0], r[-1]) for r in rows])
    extracted = subprocess.run(["msiinfo", "extract", path, "veko.cab"], check=False,
                               capture_output=True)
    try:
        held = cabinet_files(extracted.stdout)
    except (ValueError, struct.error) as error:
        held = [str(error)]
    want = [(r[0], len(members.get(r[0], b""))) for r in by_sequence]
    check(f"{what}: veko.cab holds its {len(want)} files alone, in their order, "
          "with their sizes", extracted.returncode == 0 and held == want,
          f"holds {held}\n  expected {want}")


def check_streams(what, path):
    """The streams: the cabinet and the summary, and a signature's."""
    streams = sorted(msiinfo("streams", path).split("\n")[:-1])
    signature = [s for s in streams if s in policy.MSI_SIGNATURE_STREAMS]
    want = sorted(policy.MSI_STREAMS + tuple(signature))
    check(f"{what}: its streams, the cabinet, the summary and a signature alone "
          f"({' '.join(s.lstrip(chr(5)) for s in streams)})", streams == want,
          f"{streams}\n  expected {want}")


def check_summary(what, path, target, version, epoch, members):
    """The summary, every line msiinfo prints of it."""
    info = subprocess.run(["msiinfo", "suminfo", path], check=False, capture_output=True,
                          text=True, env=dict(os.environ, TZ="UTC")).stdout
    arch = next(row["msi"] for row in model.rows("windows") if row["target"] == target)
    with tempfile.TemporaryDirectory() as folder:
        # The files the installer holds, by the names the model gives them:
        # a member's own name, which may climb out of FOLDER, is never a path.
        for name in msi.files():
            if name in members:
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(members[name])
        try:
            package = msi.package_code(version, target, folder)
        except OSError:
            package = "(the zip lacks a file)"
    when = time.asctime(time.gmtime(epoch))
    want = [f"Title: {policy.MSI_SUMMARY_TITLE}", f"Subject: veko {version}",
            f"Author: {msi.PUBLISHER}", f"Keywords: {policy.MSI_SUMMARY_KEYWORDS}",
            f"Comments: {model.description()}",
            f"Template: {policy.MSI_TEMPLATES[arch]};1033",
            f"Revision number (UUID): {{{package}}}", f"Created: {when}",
            f"Last saved: {when}", *policy.MSI_SUMMARY_FIXED]
    have = [line for line in info.splitlines() if not line.startswith("Application: ")]
    check(f"{what}: its summary, every line (for {policy.MSI_TEMPLATES[arch]}, saved at the "
          "release's time, its package code its files')", have == want, diff(have, want))
    check(f"{what}: its summary names msitools as what wrote it",
          re.search(r"^Application: msitools \S+$", info, re.M), info)


def main(argv):
    if len(argv) != 3:
        print(__doc__.rsplit("\n\n", 1)[-1].strip(), file=sys.stderr)
        return 2
    installer, zip_path, buildinfo = argv
    version = model.version()
    target = next((a["target"] for a in model.target_artifacts(version)
                   if a["name"] == os.path.basename(zip_path)), None)
    if target is None:
        print(f"check_msi.py: {zip_path} is not a zip of the release", file=sys.stderr)
        return 2
    settings = dict(record.environment(record.read(buildinfo)))
    with zipfile.ZipFile(zip_path) as z:
        top = os.path.basename(zip_path)[:-len(".zip")] + "/"
        members = {i.filename[len(top):]: z.read(i) for i in z.infolist()
                   if i.filename.startswith(top) and not i.is_dir()}
    check_installer(installer, target, version, model.maintainer(settings),
                    settings.get("VEKO_HOMEPAGE", ""), int(settings.get("SOURCE_DATE_EPOCH", 0)),
                    members)
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
