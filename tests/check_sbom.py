#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks a release's SBOM (veko-VERSION.spdx.json) against its files.

- SPDX 2.3 in JSON, with the document's required fields;
- every other file that SHA256SUMS names (but the SBOM itself) described
  exactly once, as a package whose packageFileName is the file's name and
  whose SHA-256 is the file's, and nothing described that is not there;
- every licence a valid SPDX expression (python3-license-expression), with
  each LicenseRef defined in the document;
- every relationship between elements the document defines; each binary
  package CONTAINS veko, and a deb CONTAINS exactly the libraries its
  Built-Using field names, at those versions, and the glibc it contains is
  GENERATED_FROM a glibc source tar in the release; a portable tarball and
  a zip CONTAIN exactly the libraries their NOTICE lists, at those
  versions, and every artifact of a target the same as the others;
- what the elements mean: each SPDXID once; the namespace an absolute URI
  and the creation time an ISO 8601 UTC time; each library an element of
  its artifact's own architecture (named in its SPDXID), contained by that
  architecture's artifacts alone, its licence the library's own, its purl
  at the version of the source package it names, with the distribution;
  each artifact's licence veko's and its libraries', no fewer; each glibc
  source tar at glibc's version, supplied by Debian;
- every element whole: the document's fields, and each artifact's, the
  declared ones alone; each artifact of veko at the release's version,
  its download location the release's URL (as its record names it) and its
  file name, over https, or NOASSERTION for a release made for no URL; and
  every element's concluded licence its declared one.

Usage: check_sbom.py OUTDIR VERSION
"""

import json
import os
import re
import subprocess
import sys
import tarfile
import time
import zipfile

from license_expression import get_spdx_licensing

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
from release import record as records  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checking  # noqa: E402

def check(what, good):
    return checking.check(f"SBOM: {what}", good)


def notice_of(path):
    """The NOTICE inside a portable tarball or a zip, or None."""
    try:
        if path.endswith(".zip"):
            with zipfile.ZipFile(path) as archive:
                names = [n for n in archive.namelist()
                         if n.endswith("/NOTICE")]
                return archive.read(names[0]).decode() if names else None
        with tarfile.open(path) as archive:
            members = [m for m in archive.getmembers()
                       if m.name.endswith("/NOTICE")]
            return archive.extractfile(members[0]).read().decode() \
                if members else None
    except (OSError, tarfile.TarError, zipfile.BadZipFile):
        return None


def listed_libraries(notice):
    """The libraries a NOTICE lists, "- NAME VERSION, from ...", by name."""
    return dict(re.findall(r"^- (\S+) (\S+), from ", notice or "", re.M))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, version = sys.argv[1], sys.argv[2]
    # Each library's own licence, as the release's model has it.
    licenses = model.libraries()
    name = model.sbom_name(version)
    try:
        with open(os.path.join(out, name), encoding="utf-8") as f:
            sbom = json.load(f)
    except (OSError, ValueError) as error:
        check(f"{name} reads as JSON ({error})", False)
        sys.exit(1)
    check("SPDX-2.3, CC0-1.0, SPDXRef-DOCUMENT",
          (sbom.get("spdxVersion"), sbom.get("dataLicense"),
           sbom.get("SPDXID")) == ("SPDX-2.3", "CC0-1.0", "SPDXRef-DOCUMENT"))
    check("name, namespace, creation time and creators",
          all([sbom.get("name"), sbom.get("documentNamespace"),
               sbom.get("creationInfo", {}).get("created"),
               sbom.get("creationInfo", {}).get("creators")]))

    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as f:
        listed = sorted(line.split("  ", 1)[1].rstrip("\n") for line in f
                        if line.strip())
    wanted = [file for file in listed if file != name]
    packages = sbom.get("packages", [])
    by_id = {p.get("SPDXID"): p for p in packages}
    artifacts = {p["packageFileName"]: p for p in packages
                 if "packageFileName" in p}
    described = sorted(p["packageFileName"] for p in packages
                       if "packageFileName" in p)
    check("describes exactly the release's other files, once each",
          described == wanted)
    for file in wanted:
        package = artifacts.get(file, {})
        sums = [c.get("checksumValue") for c in package.get("checksums", [])
                if c.get("algorithm") == "SHA256"]
        check(f"{file}: its SHA-256",
              os.path.exists(os.path.join(out, file)) and
              sums == [model.sha256(os.path.join(out, file))])

    ids = [p.get("SPDXID") for p in packages]
    check("each SPDXID names one element",
          len(ids) == len(set(ids)) and "SPDXRef-DOCUMENT" not in ids)
    check(f"the namespace is an absolute URI "
          f"({sbom.get('documentNamespace')})",
          re.fullmatch(r"https?://[^\s#]+", sbom.get("documentNamespace", ""))
          is not None)
    created = sbom.get("creationInfo", {}).get("created", "")
    check(f"the creation time is an ISO 8601 UTC time ({created})",
          re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", created) is not None)

    licensing = get_spdx_licensing()
    defined = {e.get("licenseId") for e in
               sbom.get("hasExtractedLicensingInfos", [])}
    for package in packages:
        for field in ("licenseDeclared", "licenseConcluded"):
            expression = package.get(field, "")
            refs = set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression))
            plain = re.sub(r"LicenseRef-[A-Za-z0-9.-]+", "MIT", expression)
            info = licensing.validate(plain)
            check(f"{package.get('name')}: {field} \"{expression}\" is a "
                  f"valid SPDX expression",
                  expression in ("NOASSERTION", "NONE") or
                  bool(expression) and not info.errors and
                  not info.invalid_symbols and refs <= defined)

    relations = [(r.get("spdxElementId"), r.get("relationshipType"),
                  r.get("relatedSpdxElement"))
                 for r in sbom.get("relationships", [])]
    known = set(by_id) | {"SPDXRef-DOCUMENT"}
    check("every relationship joins elements the document defines",
          all(a in known and b in known for a, _, b in relations))
    veko = [i for i, p in by_id.items()
            if p.get("name") == "veko" and p.get("versionInfo") == version]
    by_arch = {}
    for file, package in sorted(artifacts.items()):
        check(f"{file}: the document DESCRIBES it",
              ("SPDXRef-DOCUMENT", "DESCRIBES", package["SPDXID"])
              in relations)
        inside = {by_id[b]["name"]: by_id[b].get("versionInfo")
                  for a, t, b in relations
                  if a == package["SPDXID"] and t == "CONTAINS" and b in by_id}
        if file.endswith((".deb", ".rpm", ".zip")) and ".src." not in file \
                or "-linux-" in file:
            check(f"{file}: CONTAINS veko {version}",
                  any((package["SPDXID"], "CONTAINS", v) in relations
                      for v in veko))
        if file.endswith(".deb"):
            fields = subprocess.run(
                ["dpkg-deb", "-f", os.path.join(out, file), "Built-Using"],
                capture_output=True, text=True).stdout
            built = dict(re.findall(r"([a-z0-9.+-]+) \(= ([^)]+)\)", fields))
            sources = {}
            for b in (b for a, t, b in relations
                      if a == package["SPDXID"] and t == "CONTAINS"):
                info = by_id.get(b, {}).get("sourceInfo", "")
                match = re.search(r"source package (\S+) (\S+),", info)
                if match:
                    sources[match.group(1)] = match.group(2)
            check(f"{file}: the libraries inside are its Built-Using's "
                  f"({sources} against {built})", sources == built)
        contained = [b for a, t, b in relations
                     if a == package["SPDXID"] and t == "CONTAINS" and
                     b in by_id and by_id[b].get("name") != "veko"]
        if file.endswith(".zip") or file.endswith(".tar.gz") and \
                "-linux-" in file:
            listed = listed_libraries(notice_of(os.path.join(out, file)))
            named = {by_id[b].get("name"): by_id[b].get("versionInfo")
                     for b in contained}
            check(f"{file}: CONTAINS the libraries its NOTICE lists "
                  f"({sorted(named)} against {sorted(listed)})",
                  bool(listed) and named == listed)
        arch = arch_of(file)
        if arch != file and ".src." not in file:
            by_arch.setdefault(arch, {})[file] = sorted(contained)
        if arch != file and ".src." not in file:
            check(f"{file}: its libraries are {arch}'s elements, each with "
                  f"its own licence",
                  all(b.endswith("-" + arch) and
                      by_id[b].get("licenseDeclared") ==
                      licenses.get(by_id[b].get("name"), {}).get("license")
                      for b in contained))
            terms = {"MIT"} | {term for b in contained for term in
                               by_id[b].get("licenseDeclared", "")
                               .split(" AND ")}
            check(f"{file}: its licence is veko's and its libraries' "
                  f"({package.get('licenseDeclared')})",
                  set(package.get("licenseDeclared", "").split(" AND ")) ==
                  terms)
        if "glibc" in inside:
            glibc = [b for a, t, b in relations
                     if a == package["SPDXID"] and t == "CONTAINS" and
                     by_id.get(b, {}).get("name") == "glibc"][0]
            source = [artifacts_name for artifacts_name, p in artifacts.items()
                      if (glibc, "GENERATED_FROM", p["SPDXID"]) in relations]
            check(f"{file}: its glibc {inside['glibc']} is GENERATED_FROM "
                  f"the release's {source}",
                  source == [f"glibc-{inside['glibc']}-source.tar"])
    for arch, files in sorted(by_arch.items()):
        check(f"{arch}: its artifacts CONTAIN the same libraries "
              f"({', '.join(sorted(files))})",
              len({tuple(c) for c in files.values()}) == 1)
    owners = {}
    for a, t, b in relations:
        if t == "CONTAINS" and a in by_id and \
                by_id.get(b, {}).get("name") != "veko":
            name_ = by_id[a].get("packageFileName", "")
            owners.setdefault(b, set()).add(arch_of(name_))
    shared = sorted(b for b, archs in owners.items() if len(archs) > 1)
    check(f"no library element is contained by two architectures "
          f"({shared or 'none is'})", not shared)
    for package in packages:
        for ref in package.get("externalRefs", []):
            purl = ref.get("referenceLocator", "")
            match = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?(.*)", purl)
            info = package.get("sourceInfo", "")
            source = re.search(r"source package (\S+) (\S+),", info)
            tar = re.fullmatch(r"(.+)-[^-]+-[^-]+-source\.tar",
                               package.get("packageFileName", ""))
            want = (source.group(1), source.group(2)) if source else \
                (tar.group(1) if tar else package.get("name"),
                 package.get("versionInfo"))
            check(f"{package.get('SPDXID')}: purl {purl} names the source "
                  f"package at its version, with the distribution",
                  match is not None and
                  (match.group(1), match.group(2).replace("%2B", "+")) == want
                  and "distro=debian-" in match.group(3))
    for file, package in artifacts.items():
        tar = re.fullmatch(r"glibc-(.+)-source\.tar", file)
        if tar:
            check(f"{file}: glibc {tar.group(1)}, supplied by Debian",
                  (package.get("versionInfo"), package.get("supplier")) ==
                  (tar.group(1), "Organization: Debian"))
    whole(out, version, sbom, artifacts)
    sys.exit(checking.status())


# The SBOM's own fields, and each artifact's (externalRefs only where the
# artifact is a Debian source package's).
DOCUMENT_FIELDS = {"SPDXID", "creationInfo", "dataLicense", "documentNamespace",
                   "hasExtractedLicensingInfos", "name", "packages", "relationships",
                   "spdxVersion"}
ARTIFACT_FIELDS = {"SPDXID", "checksums", "copyrightText", "downloadLocation", "filesAnalyzed",
                   "licenseConcluded", "licenseDeclared", "name", "packageFileName",
                   "primaryPackagePurpose", "supplier", "versionInfo"}
# The fields of veko's own element, and of each library's.
VEKO_FIELDS = {"SPDXID", "copyrightText", "downloadLocation", "filesAnalyzed",
               "licenseConcluded", "licenseDeclared", "name", "primaryPackagePurpose",
               "supplier", "versionInfo"}
LIBRARY_FIELDS = {"SPDXID", "copyrightText", "downloadLocation", "externalRefs",
                  "filesAnalyzed", "licenseConcluded", "licenseDeclared", "name", "sourceInfo",
                  "versionInfo"}


def whole(out, version, sbom, artifacts):
    """Every element of SBOM read whole: the fields of the document and of
    each of ARTIFACTS (by file name) the declared ones alone, each of veko's
    artifacts at VERSION, downloaded from the release's URL, and every
    element's concluded licence its declared one."""
    check(f"the document's fields the declared ones alone ({len(sbom)} fields)",
          set(sbom) == DOCUMENT_FIELDS)
    try:
        recorded = dict(records.environment(records.read(
            os.path.join(out, model.record_name(version)))))
    except (OSError, ValueError):
        recorded = {}
    url = recorded.get("VEKO_RELEASE_URL", "")
    epoch = recorded.get("SOURCE_DATE_EPOCH", "")
    when = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch))) if epoch.isdigit() else ""
    info = sbom.get("creationInfo", {})
    check(f"created at the record's SOURCE_DATE_EPOCH ({when or 'none'}), with its creators "
          f"alone", sorted(info) == ["created", "creators"] and info["created"] == when)
    elements(sbom, artifacts, version)
    for file, package in sorted(artifacts.items()):
        source = re.fullmatch(r"glibc-(.+)-source\.tar", file)
        fields = ARTIFACT_FIELDS | ({"externalRefs"} if source else set())
        check(f"{file}: its fields the declared ones alone", set(package) == fields)
        check(f"{file}: version {version}",
              source or package.get("versionInfo") == version)
        where = f"{url}{file}" if url else "NOASSERTION"
        check(f"{file}: downloaded from {where}",
              package.get("downloadLocation") == where and
              (not url or where.startswith("https://")))
    for package in sbom.get("packages", []):
        check(f"{package.get('SPDXID')}: its concluded licence its declared one",
              package.get("licenseConcluded") == package.get("licenseDeclared"))


def elements(sbom, artifacts, version):
    """Every element but ARTIFACTS (by file name) read whole: veko's own
    element and each library with the declared fields alone, each contained
    by an artifact; and every relationship one of the declared kinds alone,
    once: the document DESCRIBES an artifact, an artifact CONTAINS veko or
    a library, and veko or a library is GENERATED_FROM a source artifact."""
    files = {p["SPDXID"] for p in artifacts.values()}
    relations = sbom.get("relationships", [])
    triples = [(r.get("spdxElementId"), r.get("relationshipType"), r.get("relatedSpdxElement"))
               for r in relations]
    contained = {b for a, t, b in triples if t == "CONTAINS"}
    others = [p for p in sbom.get("packages", []) if p.get("SPDXID") not in files]
    for element in others:
        fields = VEKO_FIELDS if element.get("name") == "veko" else LIBRARY_FIELDS
        check(f"{element.get('SPDXID')}: its fields the declared ones alone, and an artifact "
              f"CONTAINS it", set(element) == fields and element.get("SPDXID") in contained)
    inner = {p.get("SPDXID") for p in others}
    sources = {p["SPDXID"] for n, p in artifacts.items()
               if n in (model.source_tarball(version), model.source_rpm(version)) or
               re.fullmatch(r"glibc-.+-source\.tar", n)}
    kinds = {"DESCRIBES": ({"SPDXRef-DOCUMENT"}, files), "CONTAINS": (files, inner),
             "GENERATED_FROM": (inner, sources)}
    wrong = [t for r, t in zip(relations, triples)
             if sorted(r) != ["relatedSpdxElement", "relationshipType", "spdxElementId"] or
             t[1] not in kinds or t[0] not in kinds[t[1]][0] or t[2] not in kinds[t[1]][1]]
    check(f"every relationship one of the declared kinds, once ({len(triples)})",
          not wrong and len(set(triples)) == len(triples))
    for relation in wrong:
        print(f"     not declared: {relation}")


# What the rpms' architectures are called in Debian.


def arch_of(file):
    """The target of a binary artifact, as the release's model names it;
    FILE itself for any other file."""
    targets = {a["name"]: a["target"] for a in model.target_artifacts(model.version())}
    return targets.get(file, file)


if __name__ == "__main__":
    # An element of a form the checks do not expect (a field missing, say)
    # fails as one more check.
    checking.read_whole("SBOM", main)
    sys.exit(checking.status())
