#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes the release's SBOM, OUTDIR/veko-VERSION.spdx.json (SPDX 2.3, JSON).

It describes every artifact of the release (release/model.py names them),
with its SHA-256, and what is inside each: veko itself and, for a binary package, the
libraries linked into its executable, as the build's components file lists
them ("name|version|licence|source package|source version|Debian package" a
line). A source artifact of a library (the C library's source tar) is named
as what that library is generated from. The document's time is
SOURCE_DATE_EPOCH's and its namespace is made from the artifacts' sums, so
that the same release gives the same bytes.

Each library is one element for each architecture it is built for (its
SPDXID names the architecture), naming the Debian package of that
architecture's build; its purl names Debian's source package with the
distribution. Where VEKO_RELEASE_URL is set, each artifact's
downloadLocation is its address there.

With --refresh, OUTDIR's SBOM takes each artifact's checksum afresh, and
the namespace that follows from them (release/sign.py, once it has changed
the zips and the manifests): nothing else changes.

Usage: python3 -m release sbom OUTDIR SOURCE_DIR [GLIBC_VERSION...]
       python3 -m release sbom --refresh OUTDIR VERSION
SOURCE_DIR is the unpacked source the targets were built in, each in the
build directory its pipeline names, with its components file; the C
library's sources are those of the GLIBC_VERSIONs linked in.
"""

import datetime
import hashlib
import json
import os
import sys

from release.model import (artifacts, host_architecture, license_of,  # noqa: E402
                   read_components, sbom_name, sha256, source_folder,
                   version as project_version)

SUPPLIER = "Organization: the Veko developers"
DEBIAN = "Organization: Debian"
# The distribution whose packages the release is built from, as purl's
# distro qualifier names it.
DISTRO = "debian-12"


def ref(*parts):
    text = "-".join(parts)
    return "SPDXRef-" + "".join(c if c.isalnum() or c in ".-" else "-"
                                for c in text)


def package(spdx_id, name, version, license_, **extra):
    entry = {"SPDXID": spdx_id, "name": name, "versionInfo": version,
             "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
             "licenseConcluded": license_, "licenseDeclared": license_,
             "copyrightText": "NOASSERTION"}
    entry.update(extra)
    return entry


def namespace(version, sums):
    """The document's namespace: a URI unique to the release's bytes, from
    the artifacts' "SHA256  NAME" lines."""
    digest = hashlib.sha256("\n".join(sorted(sums)).encode()).hexdigest()
    return f"https://example.org/veko/spdx/veko-{version}-{digest}"


def write(out, version, document):
    with open(os.path.join(out, sbom_name(version)), "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2, sort_keys=True)
        f.write("\n")


def refresh(out, version):
    """Takes every artifact's checksum in OUTDIR's SBOM afresh."""
    with open(os.path.join(out, sbom_name(version)), encoding="utf-8") as f:
        document = json.load(f)
    sums = []
    for entry in document["packages"]:
        name = entry.get("packageFileName")
        if name is None:
            continue
        checksum = sha256(os.path.join(out, name))
        entry["checksums"] = [{"algorithm": "SHA256",
                               "checksumValue": checksum}]
        sums.append(f"{checksum}  {name}")
    document["documentNamespace"] = namespace(version, sums)
    write(out, version, document)


def main(argv):
    if len(argv) == 3 and argv[0] == "--refresh":
        refresh(argv[1], argv[2])
        return
    if len(argv) < 2:
        sys.exit(__doc__)
    out, source_dir = argv[0], argv[1]
    version = project_version()
    release_url = os.environ.get("VEKO_RELEASE_URL", "")
    described = [a for a in artifacts(version, host_architecture(), argv[2:],
                                      bool(release_url))
                 if a["kind"] != "sbom"]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    created = datetime.datetime.fromtimestamp(
        epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    veko_id = ref("veko", version)
    packages = [package(veko_id, "veko", version, "MIT", supplier=SUPPLIER,
                        primaryPackagePurpose="APPLICATION")]
    relationships = []
    components = {}
    sums = []
    mingw_copyright = None
    for described_artifact in described:
        name, kind = described_artifact["name"], described_artifact["kind"]
        path = os.path.join(out, name)
        checksum = sha256(path)
        sums.append(f"{checksum}  {name}")
        artifact_id = ref("Artifact", name)
        inside = []
        license_ = "MIT"
        extra = {}
        if kind == "binary":
            listed = read_components(os.path.join(
                source_dir, described_artifact["dir"], "components.json"))
            arch = described_artifact["target"]
            license_ = license_of(listed)
            for (cname, cversion, clicense, source, source_version,
                 deb) in listed:
                cid = ref(cname, cversion, arch)
                if cid not in components:
                    components[cid] = package(
                        cid, cname, cversion, clicense,
                        sourceInfo=f"built from Debian's source package "
                                   f"{source} {source_version}, as its "
                                   f"package {deb}",
                        externalRefs=[{
                            "referenceCategory": "PACKAGE-MANAGER",
                            "referenceType": "purl",
                            "referenceLocator":
                                f"pkg:deb/debian/{source}@"
                                f"{source_version.replace('+', '%2B')}"
                                f"?arch=source&distro={DISTRO}"}])
                    if cname == "mingw-w64-runtime":
                        with open(f"/usr/share/doc/{deb}/copyright",
                                  encoding="utf-8") as f:
                            mingw_copyright = f.read()
                inside.append(cid)
            relationships.append((artifact_id, "CONTAINS", veko_id))
        elif kind in ("manifest", "record"):
            pass
        elif kind == "source":
            relationships.append((veko_id, "GENERATED_FROM", artifact_id))
        elif kind == "library-source":
            # Debian's source package, as Debian ships it: its version, and
            # the many licences of its parts, which the tar's own files say.
            lname, lversion = described_artifact["target"].split(":", 1)
            license_ = "NOASSERTION"
            extra = {"versionInfo": lversion, "supplier": DEBIAN,
                     "externalRefs": [{
                         "referenceCategory": "PACKAGE-MANAGER",
                         "referenceType": "purl",
                         "referenceLocator":
                             f"pkg:deb/debian/{lname}@"
                             f"{lversion.replace('+', '%2B')}"
                             f"?arch=source&distro={DISTRO}"}]}
            relationships += [(cid, "GENERATED_FROM", artifact_id)
                              for cid, c in components.items()
                              if c["name"] == lname and
                              c["versionInfo"] == lversion]
        else:
            sys.exit(f"sbom.py: {name}: unknown kind {kind}")
        entry = package(
            artifact_id, name, version, license_, packageFileName=name,
            supplier=SUPPLIER,
            checksums=[{"algorithm": "SHA256", "checksumValue": checksum}],
            primaryPackagePurpose={"binary": "INSTALL", "manifest": "OTHER",
                                   "record": "OTHER"}
            .get(kind, "SOURCE"))
        entry.update(extra)
        if release_url:
            entry["downloadLocation"] = release_url + name
        packages.append(entry)
        relationships.append(("SPDXRef-DOCUMENT", "DESCRIBES", artifact_id))
        relationships += [(artifact_id, "CONTAINS", cid) for cid in inside]
    packages += components.values()
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": source_folder(version),
        "documentNamespace": namespace(version, sums),
        "creationInfo": {"created": created,
                         "creators": ["Tool: veko-release-sbom.py",
                                      SUPPLIER]},
        "packages": packages,
        "relationships": [{"spdxElementId": a, "relationshipType": t,
                           "relatedSpdxElement": b}
                          for a, t, b in relationships],
    }
    if mingw_copyright is not None:
        document["hasExtractedLicensingInfos"] = [{
            "licenseId": "LicenseRef-MinGW-w64",
            "name": "The licences of the MinGW-w64 runtime",
            "extractedText": mingw_copyright}]
    write(out, version, document)

