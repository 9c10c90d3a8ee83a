#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes the package managers' manifests for the release's Windows zips
and installers.

A release for a URL is published in its version's own folder, URL, which
is BASE followed by the version and / (https://example.org/veko/3.1.0/ for
3.1.0 under https://example.org/veko/); BASE/veko.json is the latest
release's scoop manifest, the one address that stays the same from one
version to the next.

In OUTDIR, beside them: winget's multi-file manifests (ManifestVersion
1.6.0: PACKAGE.yaml, PACKAGE.locale.en-US.yaml and PACKAGE.installer.yaml,
as winget's community repository takes them), each zip a portable program
installed under the command alias veko and each installer a machine-wide
one that a later version's replaces; scoop's manifest (of the zips),
veko.json; LICENSE, veko's licence; and LICENSES.txt, every licence of
the Windows packages in one text (LICENSE, then the NOTICE of the first
Windows target's build, whose libraries' licences winget's License names),
which winget's LicenseUrl names.
Every file they name is fetched from URL plus its name. HOMEPAGE, the
project's home page, is winget's PackageUrl and PublisherUrl and scoop's
homepage. winget's ReleaseDate is SOURCE_DATE_EPOCH's day. scoop's
manifest finds a later version in BASE/veko.json, and makes that
version's addresses by the same pattern, with each zip's SHA-256 read
from the later release's SHA256SUMS. Prints the names of the files it
wrote, a line each.

With --refresh, OUTDIR's manifests take each zip's and installer's
SHA-256 afresh (release/sign.py, once it has signed them): nothing else
changes.

With --check, says whether URL and HOMEPAGE are ones a release may be
made for (either may be empty): one line on standard error and status 1
where not.

The zips are the Windows targets' (release/model.py), their licence that
of the first target's build in SOURCE_DIR, where the release built it.

Usage: python3 -m release manifests OUTDIR SOURCE_DIR URL HOMEPAGE
       python3 -m release manifests --refresh OUTDIR
       python3 -m release manifests --check URL HOMEPAGE
"""

import json
import os
import re
import shutil
import sys
import time
import urllib.parse

from release import model

PACKAGE = model.WINGET_PACKAGE
PUBLISHER = "the Veko developers"
MANIFEST_VERSION = "1.6.0"
# scoop's manifest, which BASE has of the latest release too, and the
# licence beside the manifests, as the source has it.
SCOOP, LICENSE, LICENSES = (next(m["name"] for m in model.manifests()
                                  if m["container"] == kind)
                             for kind in ("scoop", "licence", "licences"))
# The hosts a release may be fetched from over plain http: this machine's,
# where the release check serves it.
LOCAL_HOSTS = ("127.0.0.1", "localhost")
# The characters of a URL that the packages' fields and the manual page
# take as they are.
PLAIN = re.compile(r"[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+")


def address_error(what, url):
    """Returns why URL may not be WHAT's address, or None where it may: an
    https URL of plain characters, or an http one of this machine's."""
    parts = urllib.parse.urlsplit(url)
    if not PLAIN.fullmatch(url) or not parts.hostname:
        return f"{what} must be a plain https URL"
    if parts.scheme == "https" or (parts.scheme == "http" and
                                   parts.hostname in LOCAL_HOSTS):
        return None
    return f"{what} must be an https URL, not {parts.scheme}"


def settings_error(url, homepage, version):
    """Returns why a release of VERSION may not be made for the release URL
    URL and the home page HOMEPAGE (each may be empty), or None."""
    if homepage and address_error("VEKO_HOMEPAGE", homepage):
        return address_error("VEKO_HOMEPAGE", homepage)
    if not url:
        return None
    if address_error("VEKO_RELEASE_URL", url):
        return address_error("VEKO_RELEASE_URL", url)
    if not url.endswith(f"/{version}/"):
        return f"VEKO_RELEASE_URL must be the version's own folder, ending in /{version}/"
    if not homepage:
        return "VEKO_RELEASE_URL needs VEKO_HOMEPAGE, the home page its manifests name"
    return None


def base_of(url, version):
    """Returns the folder of every version's folder: URL, VERSION's,
    without VERSION/."""
    return url[:-len(version) - 1]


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
    """Writes the YAML manifest of LINES at PATH and prints its name."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Made by veko's release/manifests.py.\n")
        f.write("\n".join(lines) + "\n")
    print(os.path.basename(path))


def refresh(out):
    """Gives each zip's and each installer's new SHA-256 to OUTDIR's
    manifests, where they name its old one, SHA256SUMS's (which the signing
    has not written again yet): as winget writes a sum (in capitals) and as
    scoop does."""
    present = [os.path.join(out, m["name"]) for m in model.manifests()
               if m["container"] not in ("licence", "licences") and
               os.path.exists(os.path.join(out, m["name"]))]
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


def scoop_manifest(version, description, homepage, license_, url, zips):
    """Returns scoop's manifest of VERSION's ZIPS (as [name, scoop
    architecture, SHA-256]) at URL, whose checkver and autoupdate make a
    later version's from BASE/veko.json and that version's SHA256SUMS."""
    base = base_of(url, version)
    # The model's names for any version, with scoop's $version for it.
    later = {a["target"]: a["name"] for a in model.target_artifacts("$version")
             if a["container"] == "zip"}
    architecture, autoupdate = {}, {}
    for name, scoop_arch, target, checksum in zips:
        architecture[scoop_arch] = {"url": url + name, "hash": checksum,
                                    "extract_dir": name[:-len(".zip")]}
        autoupdate[scoop_arch] = {"url": base + "$version/" + later[target],
                                  "extract_dir": later[target][:-len(".zip")]}
    return {"version": version, "description": description,
            "homepage": homepage, "license": scoop_license(license_),
            "architecture": architecture, "bin": "veko.exe",
            # The latest release's manifest gives its version.
            "checkver": {"url": base + SCOOP,
                         "regex": r'"version":\s*"([0-9][0-9.]*)"'},
            # Each zip's sum is its line of the version's SHA256SUMS, as
            # sha256sum writes it: the sum, a space, a space or *, the name.
            "autoupdate": {"architecture": autoupdate,
                           "hash": {"url": "$baseurl/SHA256SUMS",
                                    "regex": "(?m)^$sha256 [ *]$basename$"}}}


def check_settings(url, homepage):
    """The --check command: the release's URL and home page, or one line
    on standard error and status 1."""
    error = settings_error(url, homepage, model.version())
    if error:
        print(f"release make: {error}", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 2 and argv[0] == "--refresh":
        refresh(argv[1])
        return 0
    if len(argv) == 3 and argv[0] == "--check":
        return check_settings(argv[1], argv[2])
    if len(argv) != 4:
        sys.exit(__doc__)
    out, source_dir, url, homepage = argv[0:4]
    version, description = model.version(), model.description()
    error = settings_error(url, homepage, version) if url else "no release URL"
    if error:
        sys.exit(f"manifests.py: {error}")
    pipelines = {p["target"]: p for p in model.pipelines("")}
    windows = {row["target"]: row for row in model.rows("windows")}
    zips = [(a["name"], windows[a["target"]]["winget"], windows[a["target"]]["scoop"],
             a["target"])
            for a in model.target_artifacts(version) if a["container"] == "zip"]
    first = pipelines[model.rows("windows")[0]["target"]]["dir"]
    license_ = model.license_of(model.read_components(
        os.path.join(source_dir, first, "components.json")))
    head = [f"PackageIdentifier: {PACKAGE}",
            f"PackageVersion: {quoted(version)}"]
    released = time.strftime(
        "%Y-%m-%d", time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"])))
    tail = [f"ManifestVersion: {MANIFEST_VERSION}"]

    shutil.copyfile(os.path.join(source_dir, LICENSE), os.path.join(out, LICENSE))
    print(LICENSE)
    # Every licence the License field names, in one text: veko's, then the
    # NOTICE of the build it is read from, with the libraries' licences.
    with open(os.path.join(source_dir, LICENSE), "rb") as f:
        licences = f.read()
    with open(os.path.join(source_dir, first, "NOTICE"), "rb") as f:
        licences += b"\n" + f.read()
    with open(os.path.join(out, LICENSES), "wb") as f:
        f.write(licences)
    print(LICENSES)
    write(os.path.join(out, f"{PACKAGE}.yaml"), head + [
        "DefaultLocale: en-US", "ManifestType: version"] + tail)
    write(os.path.join(out, f"{PACKAGE}.locale.en-US.yaml"), head + [
        "PackageLocale: en-US",
        f"Publisher: {quoted(PUBLISHER)}",
        f"PublisherUrl: {quoted(homepage)}",
        "PackageName: veko",
        f"PackageUrl: {quoted(homepage)}",
        f"License: {quoted(license_)}",
        f"LicenseUrl: {quoted(url + LICENSES)}",
        f"ShortDescription: {quoted(description)}",
        "Moniker: veko",
        "ManifestType: defaultLocale"] + tail)
    installers = ["Commands:", "- veko", f"ReleaseDate: {released}",
                  "Installers:"]
    scoop_zips = []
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
        scoop_zips.append((name, scoop_arch, target, checksum))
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

    manifest = scoop_manifest(version, description, homepage, license_, url,
                              scoop_zips)
    with open(os.path.join(out, SCOOP), "w", encoding="utf-8", newline="\n") as f:
        json.dump(manifest, f, indent=4, sort_keys=True)
        f.write("\n")
    print(SCOOP)
    return 0
