#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the release's package-manager manifests against its zips.

winget (ManifestVersion 1.6.0, the multi-file form): the fields each of the
version, defaultLocale and installer schemas requires, one
PackageIdentifier of the form Publisher.Package and one version throughout;
two installers for each Windows target's architecture: the zip, with a
portable nested installer whose file is veko.exe in the zip under the alias
veko, and the MSI (type wix, for the machine, upgraded by installing),
whose ProductCode is the one the MSI's own Property table has; each fetched
from the release's URL (the one all the manifests give, ending in /) plus
its name, with its SHA-256 in upper case.
scoop: version, description, homepage, license, bin veko.exe, and for each
target's architecture the zip's URL, SHA-256 and top folder.

Each winget manifest keeps to its schema's rules as far as they concern
these fields: only the fields the schema has, each key once, the schema's
patterns and lengths. The home pages (winget's PackageUrl, PublisherUrl and
LicenseUrl, scoop's homepage) are the same one and never a version's URL;
winget's ReleaseDate is a date and its Commands veko; scoop's license is
in scoop's form, and its checkver and autoupdate give this version's URLs
with $version put back.

Usage: check_manifests.py OUTDIR VERSION
(the targets are targets/windows.txt's)
"""

import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
from release import msi as installers  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checking  # noqa: E402

def check(what, good):
    return checking.check(f"manifests: {what}", good)


class UniqueKeys(yaml.SafeLoader):
    """A YAML loader that fails on a key given twice in one mapping."""


def unique_mapping(loader, node):
    keys = [loader.construct_object(k) for k, _ in node.value]
    duplicates = sorted({k for k in keys if keys.count(k) > 1})
    if duplicates:
        raise yaml.constructor.ConstructorError(
            None, None, f"keys given twice: {duplicates}", node.start_mark)
    return loader.construct_mapping(node)


UniqueKeys.add_constructor(
    yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, unique_mapping)


def unique_pairs(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError(f"keys given twice: {keys}")
    return dict(pairs)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            if path.endswith(".yaml"):
                return yaml.load(f, Loader=UniqueKeys)
            return json.load(f, object_pairs_hook=unique_pairs)
    except (OSError, ValueError, yaml.YAMLError) as error:
        check(f"{os.path.basename(path)}: read, each key once ({error})", False)
        return {}


# The fields of winget's 1.6.0 schemas that veko's manifests may use, with
# each one's pattern and greatest length where the schema gives them.
URL = (r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", 2048)
COMMON = {"PackageIdentifier": (r"^[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}"
                                r"(\.[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32})"
                                r"{1,7}$", 128),
          "PackageVersion": (r"^[^\\/:\*\?\"<>\|\x01-\x1f]+$", 128),
          "ManifestType": (None, None), "ManifestVersion":
              (r"^(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]"
               r"{2}|655[0-2][0-9]|6553[0-5])(\.(0|[1-9][0-9]{0,3}|[1-5][0-9]"
               r"{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]))"
               r"{2}$", None)}
SCHEMA = {
    "version": dict(COMMON, DefaultLocale=(r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|"
                                           r"[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]"
                                           r"{1,8})*$", 20)),
    "defaultLocale": dict(COMMON, PackageLocale=(None, 20),
                          Publisher=(None, 256), PublisherUrl=URL,
                          PackageName=(None, 256), PackageUrl=URL,
                          License=(None, 512), LicenseUrl=URL,
                          ShortDescription=(None, 256),
                          Moniker=(r"^\S+$", 40)),
    "installer": dict(COMMON, Commands=(None, None), ReleaseDate=(None, None),
                      Installers=(None, None)),
}


def keeps_schema(kind, manifest):
    """Every field the schema's, each within its pattern and length."""
    fields = SCHEMA[kind]
    unknown = sorted(set(manifest) - set(fields))
    check(f"winget {kind}: only the schema's fields ({unknown or 'none else'})",
          not unknown)
    for field, (pattern, length) in fields.items():
        if field not in manifest or not isinstance(manifest[field], str) or \
                (pattern, length) == (None, None):
            continue
        value = manifest[field]
        check(f"winget {kind}: {field} within its pattern and "
              f"{length or 'any number of'} characters ({len(value)})",
              (pattern is None or re.search(pattern, value) is not None) and
              (length is None or len(value) <= length))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, version = sys.argv[1:]
    rows = model.rows("windows")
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
        keeps_schema(kind, manifest)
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
    by_arch = {(i.get("Architecture"), i.get("InstallerType")): i
               for i in installer.get("Installers", [])}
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
          sorted(by_arch) == sorted((t["winget"], kind) for t in rows
                                    for kind in ("wix", "zip")) and
          sorted(scoop.get("architecture", {})) ==
          sorted(t["scoop"] for t in rows))
    locale = winget["defaultLocale"]
    pages = [locale.get(f) for f in ("PackageUrl", "PublisherUrl",
                                     "LicenseUrl") if f in locale]
    homepage = scoop.get("homepage", "")
    check(f"winget: PackageUrl, PublisherUrl and LicenseUrl one home page, "
          f"scoop's, or none ({pages})",
          pages in ([], [homepage] * 3))
    check(f"winget and scoop: no home page is a version's URL ({homepage})",
          version not in homepage and not any(version in p for p in pages))
    check("winget installer: ReleaseDate a date, Commands veko",
          re.fullmatch(r"\d{4}-\d\d-\d\d", str(installer.get("ReleaseDate")))
          is not None and installer.get("Commands") == ["veko"])
    check(f"scoop: license in scoop's form ({scoop.get('license')})",
          isinstance(scoop.get("license"), str) and
          " AND " not in scoop["license"] and
          "LicenseRef" not in scoop["license"])
    checkver = scoop.get("checkver", {})
    check("scoop: checkver reads the release's listing for versions",
          checkver.get("url") == url and "regex" in checkver)
    updated = scoop.get("autoupdate", {}).get("architecture", {})
    check("scoop: autoupdate gives this version's URLs with $version",
          sorted(updated) == sorted(scoop.get("architecture", {})) and all(
              {k: v.replace("$version", version) for k, v in entry.items()} ==
              {k: scoop["architecture"][arch][k] for k in entry}
              and "$version" in entry.get("url", "")
              for arch, entry in updated.items()))
    # Nothing runs when they install, and nothing is asked of Windows: each
    # manifest holds these fields and no other (no scripts, switches,
    # scope, elevation, dependencies or environment), and winget's licence
    # is the zips' as the SBOM declares it.
    fields = {
        "installer": {"PackageIdentifier", "PackageVersion", "Commands", "ReleaseDate",
                      "Installers", "ManifestType", "ManifestVersion"},
        "each zip installer": {"Architecture", "InstallerType", "NestedInstallerType",
                               "InstallerUrl", "InstallerSha256", "NestedInstallerFiles"},
        "each MSI installer": {"Architecture", "InstallerType", "Scope", "InstallerUrl",
                               "InstallerSha256", "ProductCode", "UpgradeBehavior"},
        "scoop": {"version", "description", "homepage", "license", "architecture", "bin",
                  "checkver", "autoupdate"},
        "each scoop architecture": {"url", "hash", "extract_dir"},
    }
    have = {"installer": [set(installer)],
            "each zip installer": [set(i) for i in installer.get("Installers", [])
                                   if i.get("InstallerType") == "zip"],
            "each MSI installer": [set(i) for i in installer.get("Installers", [])
                                   if i.get("InstallerType") == "wix"],
            "scoop": [set(scoop)],
            "each scoop architecture": [set(a) for a in scoop.get("architecture", {}).values()]}
    for kind, allowed in fields.items():
        extra = sorted(set().union(*have[kind]) - allowed) if have[kind] else ["(none)"]
        check(f"{kind}: these fields alone ({', '.join(extra) or 'nothing else'})",
              have[kind] and not extra)
    zips = [a for a in model.target_artifacts(version) if a["container"] == "zip"]
    with open(os.path.join(out, f"veko-{version}.spdx.json"), encoding="utf-8") as f:
        declared = {e.get("packageFileName"): e.get("licenseDeclared")
                    for e in json.load(f).get("packages", [])}
    licenses = {declared.get(a["name"]) for a in zips}
    check(f"winget: License is the zips' as the SBOM declares it ({locale.get('License')})",
          len(licenses) == 1 and locale.get("License") in licenses)
    for row in rows:
        target, winget_arch, scoop_arch = (row["target"], row["winget"],
                                           row["scoop"])
        name = next(a["name"] for a in zips if a["target"] == target)
        path = os.path.join(out, name)
        with open(path, "rb") as f:
            checksum = hashlib.sha256(f.read()).hexdigest()
        with zipfile.ZipFile(path) as archive:
            files = set(archive.namelist())
        entry = by_arch.get((winget_arch, "zip"), {})
        check(f"winget {winget_arch}: the zip holds a portable program",
              entry.get("NestedInstallerType") == "portable")
        nested = entry.get("NestedInstallerFiles", [{}])
        exe = nested[0].get("RelativeFilePath", "")
        check(f"winget {winget_arch}: {url}{name}, its SHA-256 in upper case",
              (entry.get("InstallerUrl"), entry.get("InstallerSha256")) ==
              (url + name, checksum.upper()))
        check(f"winget {winget_arch}: {exe} is in the zip, alias veko",
              exe.replace("\\", "/") in files and len(nested) == 1 and
              nested[0].get("PortableCommandAlias") == "veko" and
              exe.endswith("\\veko.exe"))
        msi = next(a["name"] for a in model.target_artifacts(version)
                   if a["target"] == target and a["container"] == "msi")
        entry = by_arch.get((winget_arch, "wix"), {})
        product = installers.properties(os.path.join(out, msi)).get("ProductCode", "(none)")
        check(f"winget {winget_arch}: {url}{msi}, its SHA-256 in upper case, for the "
              f"machine, upgraded by installing, ProductCode the MSI's "
              f"({entry.get('ProductCode')})",
              (entry.get("InstallerUrl"), entry.get("InstallerSha256"), entry.get("Scope"),
               entry.get("UpgradeBehavior"), entry.get("ProductCode")) ==
              (url + msi, model.sha256(os.path.join(out, msi)).upper(), "machine", "install",
               product))
        arch = scoop.get("architecture", {}).get(scoop_arch, {})
        folder = arch.get("extract_dir", "")
        check(f"scoop {scoop_arch}: {url}{name}, its SHA-256, and "
              f"{folder}/veko.exe in the zip",
              (arch.get("url"), arch.get("hash")) == (url + name, checksum)
              and f"{folder}/veko.exe" in files)
    sys.exit(checking.status())


if __name__ == "__main__":
    main()
