#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes the package managers' manifests for the release's Windows zips
and installers.

In OUTDIR, beside them: winget's multi-file manifests (ManifestVersion
1.6.0: PACKAGE.yaml, PACKAGE.locale.en-US.yaml and PACKAGE.installer.yaml,
as winget's community repository takes them), each zip a portable program
installed under the command alias veko and each installer a machine-wide
one that a later version's replaces, and scoop's manifest (of the zips),
veko.json. They are fetched from URL (which ends in /) plus their names. HOMEPAGE,
the project's home page, is winget's PackageUrl, PublisherUrl and
LicenseUrl and scoop's homepage; where it is empty winget's manifests name
none and scoop's, which must have one, names URL. winget's ReleaseDate is
SOURCE_DATE_EPOCH's day. scoop's manifest finds new versions in URL's
listing and makes their URLs by the same pattern. Prints the names of the
files it wrote, a line each.

With --refresh, OUTDIR's manifests take each zip's and installer's
SHA-256 afresh (release/sign.py, once it has signed them): nothing else
changes.

The zips are the Windows targets' (release/model.py), their licence that
of the first target's build in SOURCE_DIR, where the release built it.

Usage: manifests.py OUTDIR SOURCE_DIR URL HOMEPAGE
       manifests.py --refresh OUTDIR
"""

import json
import os
import sys
import time

from release import model

PACKAGE = model.WINGET_PACKAGE
PUBLISHER = "the Veko developers"
MANIFEST_VERSION = "1.6.0"


def quoted(text):
    """A YAML double-quoted scalar."""
    return json.dumps(text)


def scoop_license(expression):
    """scoop's form of the zip's licences: SPDX identifiers, separated by
    commas, the different files' different licences (veko's LICENSE, the
    runtimes' in NOTICE); a licence without an SPDX identifier is in the
    NOTICE beside them."""
    identifiers = [part.strip() for part in expression.split(" AND ")]
    return ",".join(i for i in identifiers if not i.startswith("LicenseRef-"))


def write(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Made by veko's scripts/manifests.py.\n")
        f.write("\n".join(lines) + "\n")
    print(os.path.basename(path))


def refresh(out):
    """Gives each zip's and each installer's new SHA-256 to OUTDIR's
    manifests, where they name its old one, SHA256SUMS's (which the signing
    has not written again yet): as winget writes a sum (in capitals) and as
    scoop does."""
    present = [os.path.join(out, m["name"]) for m in model.manifests()
               if os.path.exists(os.path.join(out, m["name"]))]
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as f:
        old_sums = {line.split()[1]: line.split()[0] for line in f if line.strip()}
    for package in model.target_artifacts(model.version()):
        name = package["name"]
        if package["container"] not in ("zip", "msi"):
            continue
        old, new = old_sums[name], model.sha256(os.path.join(out, name))
        for path in present:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            text = text.replace(old, new).replace(old.upper(), new.upper())
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--refresh":
        refresh(sys.argv[2])
        return
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out, source_dir, url, homepage = sys.argv[1:5]
    version, description = model.version(), model.description()
    pipelines = {p["target"]: p for p in model.pipelines("")}
    windows = {row["target"]: row for row in model.rows("windows")}
    zips = [(a["name"], windows[a["target"]]["winget"], windows[a["target"]]["scoop"],
             a["target"])
            for a in model.target_artifacts(version) if a["container"] == "zip"]
    first = pipelines[model.rows("windows")[0]["target"]]["dir"]
    license_ = model.license_of(model.read_components(
        os.path.join(source_dir, first, "components.txt")))
    if not url.endswith("/"):
        sys.exit("manifests.py: the release URL must end in /")
    head = [f"PackageIdentifier: {PACKAGE}",
            f"PackageVersion: {quoted(version)}"]
    released = time.strftime(
        "%Y-%m-%d", time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"])))
    urls = [f"{field}: {quoted(homepage)}" for field in
            ("PublisherUrl", "PackageUrl", "LicenseUrl")] if homepage else []
    tail = [f"ManifestVersion: {MANIFEST_VERSION}"]

    write(os.path.join(out, f"{PACKAGE}.yaml"), head + [
        "DefaultLocale: en-US", "ManifestType: version"] + tail)
    write(os.path.join(out, f"{PACKAGE}.locale.en-US.yaml"), head + [
        "PackageLocale: en-US",
        f"Publisher: {quoted(PUBLISHER)}",
        "PackageName: veko"] + urls + [
        f"License: {quoted(license_)}",
        f"ShortDescription: {quoted(description)}",
        "Moniker: veko",
        "ManifestType: defaultLocale"] + tail)
    installers = ["Commands:", "- veko", f"ReleaseDate: {released}",
                  "Installers:"]
    scoop = {}
    for name, winget_arch, scoop_arch, target in zips:
        folder = name[:-len(".zip")]
        checksum = model.sha256(os.path.join(out, name))
        installers += [
            f"- Architecture: {winget_arch}",
            "  InstallerType: zip",
            "  NestedInstallerType: portable",
            f"  InstallerUrl: {quoted(url + name)}",
            f"  InstallerSha256: {checksum.upper()}",
            "  NestedInstallerFiles:",
            f"  - RelativeFilePath: {quoted(folder + chr(92) + 'veko.exe')}",
            "    PortableCommandAlias: veko"]
        scoop[scoop_arch] = {"url": url + name, "hash": checksum,
                             "extract_dir": folder}
        # The installer of the same folder, for every user, which a later
        # version's replaces.
        msi = next(a["name"] for a in model.target_artifacts(version)
                   if a["target"] == target and a["container"] == "msi")
        installers += [
            f"- Architecture: {winget_arch}",
            "  InstallerType: wix",
            "  Scope: machine",
            f"  InstallerUrl: {quoted(url + msi)}",
            f"  InstallerSha256: {model.sha256(os.path.join(out, msi)).upper()}",
            f"  ProductCode: {quoted('{' + model.msi_codes(version, target)['product'] + '}')}",
            "  UpgradeBehavior: install"]
    write(os.path.join(out, f"{PACKAGE}.installer.yaml"),
          head + installers + ["ManifestType: installer"] + tail)

    # scoop finds a new version in the release URL's listing, and its zips
    # where this version's are, with $version for the version.
    autoupdate = {arch: {"url": entry["url"].replace(version, "$version"),
                         "extract_dir":
                             entry["extract_dir"].replace(version, "$version")}
                  for arch, entry in scoop.items()}
    manifest = {"version": version, "description": description,
                "homepage": homepage or url, "license": scoop_license(license_),
                "architecture": scoop, "bin": "veko.exe",
                "checkver": {"url": url.replace(version, "$version")
                             if version in url else url,
                             # A zip's name with any version in it.
                             "regex": zips[-1][0].replace(version, "\0").replace(
                                 ".", "\\.").replace("\0", "([\\d.]+)")},
                "autoupdate": {"architecture": autoupdate}}
    with open(os.path.join(out, "veko.json"), "w", encoding="utf-8",
              newline="\n") as f:
        json.dump(manifest, f, indent=4, sort_keys=True)
        f.write("\n")
    print("veko.json")

