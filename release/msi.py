#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Builds a Windows target's installer from the folder its zip holds.

The installer (packaging/msi/veko.wxs, built with msitools' wixl) installs
FOLDER's files (the windows component of release/veko.toml's packages.files) for every
user into Program Files\\veko, adds that folder to the system's PATH and
takes it off again when veko is removed (release/policy.py says how); a
later version's installer replaces it, keeping the system's PATH as it
was. Installed apps shows the publisher, CONTACT ("name <address>") and,
where one is given, HOMEPAGE.

The bytes depend on nothing but the files, TARGET, the version, the two
texts and SOURCE_DATE_EPOCH, which must be set: the installer's times are
that time, its GUIDs come from the release's model (release/model.py), and
its package code, which must change with the files, from their SHA-256s.

Usage: python3 -m release msi FOLDER TARGET OUT CONTACT [HOMEPAGE]
"""

import datetime
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid

from release import model, policy

PUBLISHER = "the Veko developers"
SOURCE = os.path.join(model.ROOT, "packaging", "msi", "veko.wxs")

# What wixl 0.101 cannot write: the system PATH's entry (the policy's
# Environment row), with the standard actions that write and remove it.
ENVIRONMENT = ("Environment\tName\tValue\tComponent_\n"
               "s72\tl255\tS255\ts72\n"
               "Environment\tEnvironment\n")


def files():
    """Returns the names of the files the installer holds, in its file
    table's order: the zip's folder's, as the description's windows files
    name them."""
    return [row["path"] for row in model.rows("files") if row["component"] == "windows"]


def source():
    """Returns the installer's WiX source with its files in place: a File
    element for each of files(), the executable (the build's, "veko") the
    component's key path."""
    rows = [row for row in model.rows("files") if row["component"] == "windows"]
    elements = "".join(
        f'            <File Id="{r["path"]}" Name="{r["path"]}" Source="{r["path"]}"'
        + (' KeyPath="yes"' if r["from"] == "veko" else "") + "/>\n" for r in rows)
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    marker = re.search(r"^ *<!-- @FILES@[^\n]*-->\n", text, re.M)
    if not marker or sum(r["from"] == "veko" for r in rows) != 1:
        raise ValueError(f"{SOURCE} has no @FILES@ comment, or the description no one executable "
                         "for the windows component")
    return text[:marker.start()] + elements + text[marker.end():]


def export(path, table):
    """Returns TABLE of the installer at PATH as msiinfo exports it, an
    imported table's text (its column names, types and keys, then a row a
    line); raises subprocess.CalledProcessError where msiinfo cannot read
    it."""
    return subprocess.run(["msiinfo", "export", path, table], check=True,
                          capture_output=True, text=True).stdout.replace("\r\n", "\n")


def table(path, name):
    """Returns the rows of the installer's table NAME, each a tuple of its
    fields, or none where it cannot be read."""
    try:
        lines = export(path, name).split("\n")[3:]
    except (OSError, subprocess.CalledProcessError):
        return []
    return [tuple(line.split("\t")) for line in lines if line]


def properties(path):
    """Returns the installer's Property table as a dict."""
    return {row[0]: row[1] for row in table(path, "Property") if len(row) == 2}


def package_code(version, target, folder):
    """Returns the package code of TARGET's installer of VERSION holding
    FOLDER's files (those files() names), in upper case: it changes with any
    of their bytes."""
    digest = hashlib.sha256()
    for name in sorted(files()):
        digest.update(f"{name} {model.sha256(os.path.join(folder, name))}\n".encode())
    upgrade = model.msi_codes(version, target)["upgrade"]
    return str(uuid.uuid5(uuid.UUID(upgrade), f"package {version} {digest.hexdigest()}")).upper()


def run(command, epoch, cwd):
    """Runs COMMAND in CWD with the clock at EPOCH (through faketime), so that
    every time the database records is the release's; raises
    subprocess.CalledProcessError, with its output, if it fails."""
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    subprocess.run(["faketime", "-f", when.strftime("@%Y-%m-%d %H:%M:%S")] + command,
                   cwd=cwd, env=env, check=True, capture_output=True, text=True)


def idt_row(*fields):
    """One row of an imported table, whose fields are separated by tabs."""
    for field in fields:
        if any(c in field for c in "\t\r\n"):
            raise ValueError(f"a tab or line break in {field!r}")
    return "\t".join(fields) + "\n"


def build(folder, target, out, contact, homepage, epoch):
    """Writes the installer of FOLDER's files for TARGET to OUT (see the
    module's description)."""
    row = next(r for r in model.rows("windows") if r["target"] == target)
    version = model.version()
    codes = model.msi_codes(version, target)
    work = tempfile.mkdtemp(prefix="veko-msi-")
    try:
        for name in files():
            shutil.copyfile(os.path.join(folder, name), os.path.join(work, name))
            os.utime(os.path.join(work, name), (epoch, epoch))
        package = package_code(version, target, work)
        x64 = row["msi"] == "x64"
        defines = {"Version": version, "ProductCode": codes["product"],
                   "UpgradeCode": codes["upgrade"], "ComponentCode": codes["component"],
                   "Manufacturer": PUBLISHER, "Description": model.description(),
                   "ProgramFiles": "ProgramFiles64Folder" if x64 else "ProgramFilesFolder"}
        command = ["wixl", "-a", row["msi"], "-o", "veko.msi"]
        for name, value in defines.items():
            command += ["-D", f"{name}={value}"]
        with open(os.path.join(work, "veko.wxs"), "w", encoding="utf-8") as f:
            f.write(source())
        run(command + ["veko.wxs"], epoch, work)

        properties = [("ARPCONTACT", contact)]
        if homepage:
            properties += [("ARPURLINFOABOUT", homepage), ("ARPHELPLINK", homepage)]
        with open(os.path.join(work, "Environment.idt"), "w", encoding="utf-8") as f:
            f.write(ENVIRONMENT + "".join(idt_row(*row) for row in policy.MSI_ENVIRONMENT))
        # The Property table as wixl wrote it, and these rows after it.
        with open(os.path.join(work, "Property.idt"), "w", encoding="utf-8") as f:
            f.write(export(os.path.join(work, "veko.msi"), "Property"))
            for name, value in properties:
                f.write(idt_row(name, value))
        command = ["msibuild", "veko.msi", "-i", "Environment.idt", "-i", "Property.idt"]
        for action, _, sequence in policy.MSI_ENVIRONMENT_ACTIONS:
            command += ["-q", "INSERT INTO InstallExecuteSequence (Action, Sequence) "
                        f"VALUES ('{action}', {sequence})"]
        command += ["-s", f"veko {version}", PUBLISHER,
                    f"{policy.MSI_TEMPLATES[row['msi']]};1033", "{" + package + "}"]
        run(command, epoch, work)
        shutil.move(os.path.join(work, "veko.msi"), out)
    finally:
        shutil.rmtree(work)


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__.split("Usage: ")[1].strip(), file=sys.stderr)
        return 2
    folder, target, out, contact = argv[:4]
    homepage = argv[4] if len(argv) == 5 else ""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        print("msi.py: SOURCE_DATE_EPOCH must be set, in seconds", file=sys.stderr)
        return 2
    try:
        build(folder, target, out, contact, homepage, int(epoch))
    except (OSError, ValueError, StopIteration) as error:
        print(f"msi.py: {error}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"msi.py: {' '.join(error.cmd)} failed:\n{error.stdout}{error.stderr}",
              file=sys.stderr)
        return 1
    return 0

