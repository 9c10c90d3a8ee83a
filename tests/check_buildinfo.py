#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks a release's build record (veko-VERSION.buildinfo) against the
release's files and its targets, as deb-buildinfo(5) describes the format.

The record is one paragraph naming veko at the version, every target's
architecture, the source tarball with its size and sums, the date of the
tarball's files (SOURCE_DATE_EPOCH) and that date in its Environment. Its
Installed-Build-Depends names each package once at an exact version, and
among them what each target's build could not have done without: the
compiler of the build machine for its own target, each cross compiler, and
for each statically linked cross target the C library at the version its
deb was built with.

Usage: check_buildinfo.py OUTDIR VERSION
(the targets are release/veko.toml's linux and windows tables')
"""

import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import time

from debian import deb822

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
from release import record as records  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

# The record's fields.
RECORD_FIELDS = {"Format", "Source", "Binary", "Architecture", "Version", "Checksums-Md5",
                 "Checksums-Sha1", "Checksums-Sha256", "Build-Origin", "Build-Architecture",
                 "Build-Date", "Installed-Build-Depends", "Environment"}


def lines(record, field):
    """A multi-line field's lines, without the empty first one."""
    return [line.strip() for line in record.get(field, "").split("\n")[1:]]


def deb_field(path, field):
    return subprocess.run(["dpkg-deb", "-f", path, field], text=True,
                          stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.strip()


def main():
    out, version = sys.argv[1:3]
    path = os.path.join(out, model.record_name(version))
    what = os.path.basename(path)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        check(f"{what}: present", False)
        return
    paragraphs = list(deb822.Deb822.iter_paragraphs(text))
    check(f"{what}: one deb822 paragraph", len(paragraphs) == 1)
    record = paragraphs[0] if paragraphs else {}
    for field, value in (("Format", "1.0"), ("Source", "veko"),
                         ("Binary", "veko"), ("Version", version),
                         ("Build-Origin", "Debian")):
        check(f"{what}: {field}: {value}", record.get(field) == value)

    linux_rows = model.rows("linux")
    windows_rows = model.rows("windows")
    architectures = ["source"] + sorted(
        [row["debian"] for row in linux_rows] +
        [row["target"] for row in windows_rows])
    check(f"{what}: Architecture: {' '.join(architectures)}",
          sorted(record.get("Architecture", "").split()) ==
          sorted(architectures))
    build_arch = record.get("Build-Architecture", "")
    check(f"{what}: Build-Architecture is a Linux target ({build_arch})",
          build_arch in [row["debian"] for row in linux_rows])

    tarball = os.path.join(out, model.source_tarball(version))
    with open(tarball, "rb") as f:
        data = f.read()
    for field, algorithm in (("Checksums-Md5", "md5"),
                             ("Checksums-Sha1", "sha1"),
                             ("Checksums-Sha256", "sha256")):
        want = f"{hashlib.new(algorithm, data).hexdigest()} {len(data)} " + \
               model.source_tarball(version)
        check(f"{what}: {field} names the source tarball with its sum",
              lines(record, field) == [want])

    with tarfile.open(tarball) as source:
        epoch = max(member.mtime for member in source.getmembers())
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch))
    check(f"{what}: Build-Date {date}, the source's time",
          record.get("Build-Date") == date)
    environment = lines(record, "Environment")
    check(f"{what}: Environment has SOURCE_DATE_EPOCH=\"{epoch}\"",
          f'SOURCE_DATE_EPOCH="{epoch}"' in environment)
    # Whole: the fields deb-buildinfo(5) gives a binary build, and in its
    # Environment the settings a release honours and the fixed ones alone,
    # so that no variable the build does not take (CXXFLAGS, say) is named.
    check(f"{what}: its fields the declared ones alone ({len(record)} fields)",
          set(record) == RECORD_FIELDS and len(record) == len(RECORD_FIELDS),
          f"not declared: {sorted(set(record) - RECORD_FIELDS)}; "
          f"missing: {sorted(RECORD_FIELDS - set(record))}")
    named = dict(re.fullmatch(r'([A-Za-z_][A-Za-z0-9_]*)="(.*)"', line).groups()
                 for line in environment
                 if re.fullmatch(r'([A-Za-z_][A-Za-z0-9_]*)="(.*)"', line))
    wrong = sorted(name for name, value in named.items()
                   if name not in model.SETTINGS and
                   model.FIXED_ENVIRONMENT.get(name) != value)
    fixed = {name: named.get(name) for name in model.FIXED_ENVIRONMENT}
    check(f"{what}: Environment names the settings a release honours and "
          f"{', '.join(f'{k}={v}' for k, v in model.FIXED_ENVIRONMENT.items())} alone",
          named and not wrong and fixed == model.FIXED_ENVIRONMENT and
          len(named) == len(environment), f"not honoured or not as fixed: {wrong}")

    # The packages, read as a deb822 relation field: each exactly
    # "name[:arch] (= version)".
    try:
        parsed = records.packages(record)
    except ValueError as error:
        parsed = []
        print(error)
    check(f"{what}: Installed-Build-Depends: {len(parsed)} packages, each "
          f"\"name[:arch] (= version)\"", len(parsed) > 1)
    versions = {}
    for package_name, arch, ver in parsed:
        versions.setdefault((package_name, arch or build_arch), []).append(ver)
    check(f"{what}: each package named once",
          all(len(v) == 1 for v in versions.values()))

    def has(package, arch=build_arch, version=None):
        found = versions.get((package, arch), [])
        return bool(found) and (version is None or version in found)

    debs = {a["target"]: a["name"] for a in model.target_artifacts(version)
            if a["container"] == "deb"}
    for row in linux_rows:
        debian, triple = row["debian"], row["triple"]
        linkage = row["linkage"]
        built = deb_field(os.path.join(out, debs[debian]), "Built-Using")
        # The compiler of the GCC whose runtime the deb says it holds.
        gcc = re.search(r"\bgcc-([0-9]+) \(=", built)
        gcc = gcc[1] if gcc else "?"
        compiler = f"g++-{gcc}" if debian == build_arch else f"g++-{gcc}-{triple}"
        check(f"{what}: {debian}'s compiler, {compiler}", has(compiler))
        if debian == build_arch or not linkage.startswith("static"):
            continue
        glibc = re.search(r"glibc \(= ([^)]+)\)", built)
        glibc = glibc[1] if glibc else "?"
        check(f"{what}: {debian}'s C library, libc6-dev:{debian} (= {glibc})",
              has("libc6-dev", debian, glibc))
    for row in windows_rows:
        target, package = row["target"], row["package"]
        check(f"{what}: {target}'s compiler, {package}-win32",
              has(f"{package}-win32"))

    # The libraries the SBOM says each target holds are the record's
    # packages at the versions the SBOM names (a sysroot's C library with
    # its architecture): the record, the SBOM and through it NOTICE and
    # Built-Using name the same versions.
    try:
        with open(os.path.join(out, model.sbom_name(version)), encoding="utf-8") as f:
            elements = json.load(f).get("packages", [])
    except (OSError, ValueError):
        elements = []
    unrecorded = []
    named = 0
    for element in elements:
        found = re.fullmatch(r"built from Debian's source package \S+ \S+, as its package (\S+)",
                             element.get("sourceInfo", ""))
        if not found:
            continue
        named += 1
        arch = element["SPDXID"].rsplit("-", 1)[-1]
        package, ver = found.group(1), element.get("versionInfo")
        if not (has(package, build_arch, ver) or has(package, arch, ver)):
            unrecorded.append(f"{package} {ver} ({arch})")
    check(f"{what}: the {named} libraries of the SBOM are its packages, at the SBOM's versions",
          named and not unrecorded)
    if unrecorded:
        print("not in the record: " + ", ".join(unrecorded))


if __name__ == "__main__":
    main()
    sys.exit(status())
