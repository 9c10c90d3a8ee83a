#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the release's package-manager manifests against its zips.

winget (ManifestVersion 1.6.0, the multi-file form): the fields each of the
version, defaultLocale and installer schemas requires, one
PackageIdentifier of the form Publisher.Package and one version throughout;
an installer for each Windows target's architecture, of type zip with a
portable nested installer whose file is veko.exe in the zip under the alias
veko, fetched from the release's URL (the one all the manifests give,
ending in /) plus the zip's name, with the zip's SHA-256 in upper case.
scoop: version, description, homepage, license, bin veko.exe, and for each
target's architecture the zip's URL, SHA-256 and top folder.

Usage: check_manifests.py OUTDIR VERSION WINDOWS_TARGETS
WINDOWS_TARGETS: the lines of scripts/windows_targets.sh.
"""

import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

failures = []


def check(what, good):
    print(f"{'ok  ' if good else 'FAIL'} manifests: {what}")
    if not good:
        failures.append(what)


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f) if path.endswith(".yaml") else json.load(f)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out, version, targets = sys.argv[1:]
    targets = [line.split() for line in targets.splitlines() if line]
    package = "VekoDevelopers.Veko"
    winget = {kind: load(os.path.join(out, f"{package}{suffix}.yaml"))
              for kind, suffix in (("version", ""),
                                   ("defaultLocale", ".locale.en-US"),
                                   ("installer", ".installer"))}
    required = {
        "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale",
                    "ManifestType", "ManifestVersion"],
        "defaultLocale": ["PackageIdentifier", "PackageVersion",
                          "PackageLocale", "Publisher", "PackageName",
                          "License", "ShortDescription", "ManifestType",
                          "ManifestVersion"],
        "installer": ["PackageIdentifier", "PackageVersion", "Installers",
                      "ManifestType", "ManifestVersion"],
    }
    for kind, manifest in winget.items():
        check(f"winget {kind}: its required fields",
              all(manifest.get(field) for field in required[kind]))
        check(f"winget {kind}: ManifestType {kind}, ManifestVersion 1.6.0, "
              f"{package} {version}",
              (manifest.get("ManifestType"), manifest.get("ManifestVersion"),
               manifest.get("PackageIdentifier"),
               str(manifest.get("PackageVersion"))) ==
              (kind, "1.6.0", package, version))
    check("winget: the PackageIdentifier is Publisher.Package",
          re.fullmatch(r"[^.\s]+\.[^.\s]+", package) is not None)
    check("winget: the default locale is en-US",
          winget["version"].get("DefaultLocale") == "en-US" ==
          winget["defaultLocale"].get("PackageLocale"))
    installer = winget["installer"]
    check("winget installer: zip holding a portable program",
          (installer.get("InstallerType"),
           installer.get("NestedInstallerType")) == ("zip", "portable"))
    by_arch = {i.get("Architecture"): i for i in installer.get("Installers", [])}
    scoop = load(os.path.join(out, "veko.json"))
    first = installer.get("Installers", [{}])[0].get("InstallerUrl", "")
    url = first[:first.rfind("/") + 1]
    check(f"the release's URL, {url}, ends in /", url.endswith("/"))
    check("scoop: version, description, homepage, license and bin veko.exe",
          str(scoop.get("version")) == version and all(
              scoop.get(field) for field in ("description", "homepage",
                                             "license")) and
          scoop.get("bin") == "veko.exe")
    check(f"winget and scoop: one installer a Windows target "
          f"(got {sorted(by_arch)}, {sorted(scoop.get('architecture', {}))})",
          sorted(by_arch) == sorted(t[5] for t in targets) and
          sorted(scoop.get("architecture", {})) == sorted(t[6] for t in targets))
    for target, *_, winget_arch, scoop_arch in targets:
        name = f"veko-{version}-{target}.zip"
        path = os.path.join(out, name)
        with open(path, "rb") as f:
            checksum = hashlib.sha256(f.read()).hexdigest()
        with zipfile.ZipFile(path) as archive:
            files = set(archive.namelist())
        entry = by_arch.get(winget_arch, {})
        nested = entry.get("NestedInstallerFiles", [{}])
        exe = nested[0].get("RelativeFilePath", "")
        check(f"winget {winget_arch}: {url}{name}, its SHA-256 in upper case",
              (entry.get("InstallerUrl"), entry.get("InstallerSha256")) ==
              (url + name, checksum.upper()))
        check(f"winget {winget_arch}: {exe} is in the zip, alias veko",
              exe.replace("\\", "/") in files and len(nested) == 1 and
              nested[0].get("PortableCommandAlias") == "veko" and
              exe.endswith("\\veko.exe"))
        arch = scoop.get("architecture", {}).get(scoop_arch, {})
        folder = arch.get("extract_dir", "")
        check(f"scoop {scoop_arch}: {url}{name}, its SHA-256, and "
              f"{folder}/veko.exe in the zip",
              (arch.get("url"), arch.get("hash")) == (url + name, checksum)
              and f"{folder}/veko.exe" in files)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
