#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the release's package-manager manifests whole, against what the
release declares: its build record's release URL (the version's own
folder, BASE followed by VERSION/) and home page, the model's names,
version and description, its SBOM's licence of the zips, the zips and the
installers themselves.

Each manifest holds the fields listed here for it and no other, each with
the value it must have: winget's three (ManifestVersion 1.6.0, also kept to
its schema's patterns and lengths) and scoop's; the installers' publisher,
name and ProductCode are their Property tables'. Every address in them is
https (or http on this machine, where the tests serve a release) and names
a file the release publishes, the home page, or BASE/veko.json, where the
latest release's scoop manifest is published.

scoop's checkver and autoupdate are checked by doing what scoop does with
them (its documented rules for $version, $matchN, $url, $baseurl,
$basename and the hash's url and regex), against the files as published:
the checkver finds the latest version at BASE/veko.json; autoupdate for
this version gives this very manifest, and for a later one that version's
names and the sums its SHA256SUMS gives. With LATER_DIR, a later release
of LATER_VERSION published at BASE/LATER_VERSION/: checkver finds it once
its veko.json is the latest, and autoupdate gives its own veko.json, whose
hashes are its zips'.

Usage: check_manifests.py OUTDIR VERSION [LATER_DIR LATER_VERSION]
"""

import copy
import datetime
import json
import os
import re
import sys
import urllib.parse
import zipfile

import yaml
from debian import deb822

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
from release import msi as installers  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checking  # noqa: E402

SCOOP = "veko.json"
LICENSE, LICENSES = "LICENSE", "LICENSES.txt"
WINGET = {"version": "", "defaultLocale": ".locale.en-US", "installer": ".installer"}


def check(what, good, detail=""):
    return checking.check(f"manifests: {what}", good, detail)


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
    """The manifest at PATH, YAML or JSON, each key once; {} where not."""
    try:
        with open(path, encoding="utf-8") as f:
            if path.endswith(".yaml"):
                return yaml.load(f, Loader=UniqueKeys) or {}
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


def differences(have, want, where=""):
    """Where HAVE differs from WANT, field by field, lists item by item: a
    line for each field missing, unknown or of another value."""
    if isinstance(have, dict) and isinstance(want, dict):
        lines = [f"{where}{k}: unknown field" for k in sorted(set(have) - set(want))]
        lines += [f"{where}{k}: missing" for k in sorted(set(want) - set(have))]
        for k in sorted(set(have) & set(want)):
            lines += differences(have[k], want[k], f"{where}{k}.")
        return lines
    if isinstance(have, list) and isinstance(want, list) and len(have) == len(want):
        return [line for i, (h, w) in enumerate(zip(have, want))
                for line in differences(h, w, f"{where}{i}.")]
    return [] if have == want else [f"{where.rstrip('.')}: {have!r}, not {want!r}"]


def same(what, have, want):
    """Checks that manifest HAVE is WANT, every field."""
    lines = differences(have, want)
    return check(f"{what}: every field as declared, no other", not lines, "\n".join(lines))


class Release:
    """What a release folder declares: its settings (from its build record),
    its files and their sums, and its zips' licence (from its SBOM)."""

    def __init__(self, out, version):
        self.out, self.version = out, version
        with open(os.path.join(out, model.record_name(version)), encoding="utf-8") as f:
            record = deb822.Deb822(f)
        settings = dict(line.strip().split("=", 1) for line in
                        record.get("Environment", "").splitlines() if "=" in line)
        settings = {k: v.strip('"') for k, v in settings.items()}
        self.url = settings.get("VEKO_RELEASE_URL", "")
        self.home = settings.get("VEKO_HOMEPAGE", "")
        self.epoch = int(settings.get("SOURCE_DATE_EPOCH", "0"))
        self.base = self.url[:-len(version) - 1] if self.url.endswith(f"/{version}/") else ""
        check(f"the release URL, {self.url}, is the version's own folder, BASE{version}/",
              bool(self.base))
        self.sums = sums(out)
        with open(os.path.join(out, model.sbom_name(version)), encoding="utf-8") as f:
            declared = {e.get("packageFileName"): e.get("licenseDeclared")
                        for e in json.load(f).get("packages", [])}
        self.zips = [a for a in model.target_artifacts(version) if a["container"] == "zip"]
        licenses = {declared.get(a["name"]) for a in self.zips}
        check(f"the SBOM declares one licence of the zips ({licenses})", len(licenses) == 1)
        self.license = licenses.pop()

    def sha256(self, name):
        """The SHA-256 of the release's file NAME, as it is."""
        return model.sha256(os.path.join(self.out, name))

    def artifact(self, target, container):
        """The name of TARGET's artifact in CONTAINER."""
        return next(a["name"] for a in model.target_artifacts(self.version)
                    if a["target"] == target and a["container"] == container)


def sums(folder):
    """FOLDER's SHA256SUMS, a dict from each name to its sum."""
    with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as f:
        return {line.split()[1].lstrip("*"): line.split()[0] for line in f if line.strip()}


def expected_winget(r):
    """The three winget manifests release R must have, every field."""
    head = {"PackageIdentifier": model.WINGET_PACKAGE, "PackageVersion": r.version,
            "ManifestVersion": "1.6.0"}
    rows = model.rows("windows")
    first = installers.properties(os.path.join(r.out, r.artifact(rows[0]["target"], "msi")))
    locale = dict(head, PackageLocale="en-US", Publisher=first.get("Manufacturer"),
                  PublisherUrl=r.home, PackageName=first.get("ProductName"),
                  PackageUrl=r.home, License=r.license, LicenseUrl=r.url + LICENSES,
                  ShortDescription=model.description(), Moniker="veko",
                  ManifestType="defaultLocale")
    each = []
    for row in rows:
        zip_name, msi_name = r.artifact(row["target"], "zip"), r.artifact(row["target"], "msi")
        product = installers.properties(os.path.join(r.out, msi_name)).get("ProductCode")
        each += [{"Architecture": row["winget"], "InstallerType": "zip",
                  "NestedInstallerType": "portable", "InstallerUrl": r.url + zip_name,
                  "InstallerSha256": r.sha256(zip_name).upper(),
                  "NestedInstallerFiles": [{
                      "RelativeFilePath": zip_name[:-len(".zip")] + "\\veko.exe",
                      "PortableCommandAlias": "veko"}]},
                 {"Architecture": row["winget"], "InstallerType": "wix", "Scope": "machine",
                  "InstallerUrl": r.url + msi_name,
                  "InstallerSha256": r.sha256(msi_name).upper(),
                  "ProductCode": product, "UpgradeBehavior": "install"}]
    released = datetime.datetime.fromtimestamp(r.epoch, datetime.timezone.utc).date()
    return {"version": dict(head, DefaultLocale="en-US", ManifestType="version"),
            "defaultLocale": locale,
            "installer": dict(head, Commands=["veko"], ReleaseDate=released,
                              Installers=each, ManifestType="installer")}


def expected_scoop(r):
    """scoop's manifest release R must have, every field but checkver's regex
    and autoupdate, which are checked by what they do."""
    identifiers = [i for i in r.license.split(" AND ") if not i.startswith("LicenseRef-")]
    return {"version": r.version, "description": model.description(), "homepage": r.home,
            "license": ",".join(identifiers), "bin": "veko.exe",
            "architecture": {row["scoop"]: {
                "url": r.url + r.artifact(row["target"], "zip"),
                "hash": r.sha256(r.artifact(row["target"], "zip")),
                "extract_dir": r.artifact(row["target"], "zip")[:-len(".zip")]}
                for row in model.rows("windows")}}


class Published:
    """The files a web server serves, by their URL; what was asked of it."""

    def __init__(self):
        self.files, self.asked = {}, []

    def folder(self, url, folder):
        """Serves every file of FOLDER under URL."""
        for name in os.listdir(folder):
            self.files[url + name] = os.path.join(folder, name)

    def fetch(self, url):
        """The text at URL, as scoop fetches it; fails where nothing is."""
        self.asked.append(url)
        if url not in self.files:
            check(f"scoop fetches {url}, which is published", False)
            return ""
        if isinstance(self.files[url], bytes):
            return self.files[url].decode()
        with open(self.files[url], encoding="utf-8") as f:
            return f.read()


# The variables of scoop's hash regex, each the pattern it stands for.
HASH_PATTERNS = {"$md5": r"([a-fA-F0-9]{32})", "$sha1": r"([a-fA-F0-9]{40})",
                 "$sha256": r"([a-fA-F0-9]{64})", "$sha512": r"([a-fA-F0-9]{128})",
                 "$checksum": r"([a-fA-F0-9]{32,128})", "$base64": r"([a-zA-Z0-9+\/=]{24,88})"}


def substitute(text, variables):
    """TEXT with each of scoop's VARIABLES put in, the longest names first,
    so that $matchHead is not taken for $match."""
    for name in sorted(variables, key=len, reverse=True):
        text = text.replace(name, variables[name])
    return text


def unknown_variables(what, text):
    """What TEXT's variables that scoop's rules do not know say of WHAT."""
    left = re.findall(r"\$[A-Za-z]\w*", text)
    return [f"{what} has variables scoop does not know: {left}"] if left else []


def checkver(manifest, published):
    """What scoop's checkver of MANIFEST finds in PUBLISHED: the version (the
    regex's group named version, else its first) and the match, or Nones and
    why."""
    rule = manifest.get("checkver", {})
    if not isinstance(rule, dict) or sorted(rule) != ["regex", "url"]:
        return None, None, [f"checkver is not a url and a regex: {rule}"]
    found = re.search(rule["regex"], published.fetch(rule["url"]))
    if not found:
        return None, None, [f"checkver's regex finds nothing at {rule['url']}"]
    return found.groupdict().get("version") or found.group(1), found, []


def version_variables(version, found):
    """scoop's variables of VERSION, and of the checkver match FOUND."""
    parts = (version.split(".") + [""] * 4)[:4]
    result = {"$version": version, "$underscoreVersion": version.replace(".", "_"),
              "$dashVersion": version.replace(".", "-"),
              "$cleanVersion": re.sub(r"[.-]", "", version),
              "$majorVersion": parts[0], "$minorVersion": parts[1],
              "$patchVersion": parts[2], "$buildVersion": parts[3]}
    if found:
        result.update({f"$match{i}": g or "" for i, g in enumerate(found.groups(), 1)})
        result.update({f"$match{k[0].upper()}{k[1:]}": g or ""
                       for k, g in found.groupdict().items()})
    return result


def url_variables(url):
    """scoop's variables of an autoupdate URL, for its hash's url and regex."""
    url = url.split("#", 1)[0]
    baseurl, basename = url.rsplit("/", 1)
    return {"$url": url, "$baseurl": baseurl, "$basename": basename,
            "$urlNoExt": os.path.splitext(url)[0],
            "$basenameNoExt": os.path.splitext(basename)[0]}


def updated_entry(arch, props, variables, published):
    """Architecture ARCH's url, extract_dir and hash as scoop's autoupdate
    makes them from PROPS with VARIABLES, from what is PUBLISHED; and what
    went wrong."""
    problems = [] if set(props) <= {"url", "extract_dir", "hash"} else [
        f"{arch}: properties scoop's autoupdate is not given here: {sorted(props)}"]
    entry = {"url": substitute(props.get("url", ""), variables)}
    if "extract_dir" in props:
        entry["extract_dir"] = substitute(props["extract_dir"], variables)
    for key, value in entry.items():
        problems += unknown_variables(f"{arch}'s {key}", value)
    here = dict(variables, **url_variables(entry["url"]))
    rule = props.get("hash", {})
    if not isinstance(rule, dict) or sorted(rule) != ["regex", "url"]:
        return entry, problems + [f"{arch}: the hash is not read with a url and a regex: {rule}"]
    hash_url = substitute(rule["url"], here)
    regex = substitute(rule["regex"], dict(
        HASH_PATTERNS, **{k: re.escape(v) for k, v in here.items()}))
    problems += unknown_variables(f"{arch}'s hash url and regex", hash_url + regex.rstrip("$"))
    found = re.search(regex, published.fetch(hash_url))
    if found:
        entry["hash"] = found.group(1).lower()
    else:
        problems.append(f"{arch}: the hash's regex {regex} finds nothing at {hash_url}")
    return entry, problems


def autoupdate(manifest, version, found, published):
    """MANIFEST as scoop's autoupdate makes it for VERSION, found by checkver
    as FOUND, from what is PUBLISHED: each architecture's url, extract_dir
    and hash (its own properties over the autoupdate's own); and what went
    wrong."""
    rule = manifest.get("autoupdate", {})
    problems = [] if sorted(rule) == ["architecture", "hash"] else [
        f"autoupdate has other than architecture and hash: {sorted(rule)}"]
    result = copy.deepcopy(manifest)
    result["version"] = version
    variables = version_variables(version, found)
    for arch, own in rule.get("architecture", {}).items():
        props = dict({k: v for k, v in rule.items() if k != "architecture"}, **own)
        entry, wrong = updated_entry(arch, props, variables, published)
        problems += wrong
        result.setdefault("architecture", {}).setdefault(arch, {}).update(entry)
    return result, problems


def applied(what, have, problems, want):
    """Checks that scoop's rules, applied, went right (no PROBLEMS) and gave
    HAVE, which is WANT."""
    lines = problems + differences(have, want)
    return check(f"scoop: {what}", not lines, "\n".join(lines))


def addresses(value):
    """Every string in VALUE, a manifest or a part of one, that is a URL."""
    if isinstance(value, dict):
        return [u for v in value.values() for u in addresses(v)]
    if isinstance(value, list):
        return [u for v in value for u in addresses(v)]
    return [value] if isinstance(value, str) and "://" in value else []


def address_published(url, r):
    """Whether URL is https (or http on this machine) and names a file of
    release R, its home page or BASE/veko.json; a template's ($version)
    scheme and host alone."""
    parts = urllib.parse.urlsplit(url)
    secure = parts.scheme == "https" or (parts.scheme == "http" and
                                         parts.hostname in ("127.0.0.1", "localhost"))
    if "$" in url:
        return secure and url.startswith(r.base)
    return secure and url in ([r.url + name for name in r.sums] + [r.home, r.base + SCOOP])


def check_scoop_updates(r, scoop):
    """scoop's checkver and autoupdate, applied to the release R as published
    (its folder, and its veko.json as the latest): they give this release's
    manifest; for a later version, that version's names and sums."""
    published = Published()
    published.folder(r.url, r.out)
    published.files[r.base + SCOOP] = os.path.join(r.out, SCOOP)
    check(f"scoop: checkver reads BASE/{SCOOP}, the same for every version "
          f"({scoop.get('checkver', {}).get('url')})",
          scoop.get("checkver", {}).get("url") == r.base + SCOOP)
    version, found, problems = checkver(scoop, published)
    applied(f"checkver finds {r.version} when it is the latest ({version})", version,
            problems, r.version)
    applied("autoupdate to its own version gives this manifest",
            *autoupdate(scoop, r.version, found, published), scoop)
    # A later patch, minor and major version, each the latest in its turn:
    # its veko.json at BASE, its folder as the model names its zips, with
    # its own sums.
    major, minor, patch = (int(part) for part in r.version.split("."))
    for later in (f"{major}.{minor}.{patch + 1}", f"{major}.{minor + 1}.0", f"{major + 1}.0.0"):
        zips = {a["target"]: a["name"] for a in model.target_artifacts(later)
                if a["container"] == "zip"}
        fake = {name: f"{i:064x}" for i, name in enumerate(zips.values(), 1)}
        published.files[r.base + later + "/SHA256SUMS"] = "".join(
            f"{s}  {n}\n" for n, s in fake.items()).encode()
        published.files[r.base + SCOOP] = json.dumps(
            dict(scoop, version=later), indent=4).encode()
        version, found, problems = checkver(scoop, published)
        applied(f"checkver finds {later} when it is the latest ({version})", version,
                problems, later)
        updated, problems = autoupdate(scoop, later, found, published)
        want = {row["scoop"]: {"url": f"{r.base}{later}/{zips[row['target']]}",
                               "hash": fake[zips[row["target"]]],
                               "extract_dir": zips[row["target"]][:-len(".zip")]}
                for row in model.rows("windows")}
        applied(f"autoupdate to {later} gives its folder's zips and their sums there",
                updated.get("architecture"), problems, want)


def check_later(r, scoop, later_dir, later_version):
    """scoop's update from release R's manifest to the later release in
    LATER_DIR, published beside it with its veko.json the latest: the one
    the later release has, whose hashes are its zips'."""
    published = Published()
    published.folder(r.url, r.out)
    later_url = f"{r.base}{later_version}/"
    published.folder(later_url, later_dir)
    published.files[r.base + SCOOP] = os.path.join(later_dir, SCOOP)
    own = load(os.path.join(later_dir, SCOOP))
    version, found, problems = checkver(scoop, published)
    applied(f"checkver finds {later_version}, the latest ({version})", version,
            problems, later_version)
    applied(f"autoupdate from {r.version} to {later_version} gives {later_version}'s own "
            f"{SCOOP}", *autoupdate(scoop, later_version, found, published), own)
    later_sums = {name: model.sha256(os.path.join(later_dir, name))
                  for name in os.listdir(later_dir) if name.endswith(".zip")}
    have = {a.get("url", "").rsplit("/", 1)[-1]: a.get("hash")
            for a in own.get("architecture", {}).values()}
    check(f"scoop: {later_version}'s manifest gives its zips' own sums", have == later_sums,
          f"{have} for {later_sums}")


def check_licences(r):
    """LICENSES.txt, which winget's LicenseUrl names, holds every licence
    its License field names: veko's LICENSE, then the NOTICE of the zip of
    the first Windows target, which names each library's licences (and
    holds their texts, as the NOTICE's own check says), every term of the
    field among them."""
    with open(os.path.join(r.out, LICENSE), "rb") as f:
        licence = f.read()
    first = r.artifact(model.rows("windows")[0]["target"], "zip")
    with zipfile.ZipFile(os.path.join(r.out, first)) as archive:
        notice = archive.read(f"{first[:-len('.zip')]}/NOTICE")
    held = checking.read_bytes(os.path.join(r.out, LICENSES)) or b""
    text = held.decode(errors="replace")
    terms = [t for t in re.split(r" AND ", r.license) if t != "MIT"]
    missing = [t for t in terms if t not in text]
    check(f"{LICENSES}: {LICENSE}, then {first}'s NOTICE, naming every licence of winget's "
          f"License ({r.license})", held == licence + b"\n" + notice and not missing and
          "MIT" in r.license, f"not named: {missing}")


def check_zips(r):
    """Each zip holds veko.exe in its folder, and the LICENSE the release
    publishes beside the manifests."""
    with open(os.path.join(r.out, LICENSE), "rb") as f:
        published = f.read()
    for a in r.zips:
        folder = a["name"][:-len(".zip")]
        with zipfile.ZipFile(os.path.join(r.out, a["name"])) as archive:
            names = set(archive.namelist())
            licence = archive.read(f"{folder}/LICENSE") if f"{folder}/LICENSE" in names else b""
        check(f"{a['name']}: {folder}/veko.exe, and the {LICENSE} published beside it",
              f"{folder}/veko.exe" in names and licence == published)


def read_manifests(r, winget, scoop):
    """Reads the manifests WINGET (by kind) and SCOOP whole against the
    release R: their fields, addresses, zips, licences and scoop's updates."""
    for kind, want in expected_winget(r).items():
        keeps_schema(kind, winget[kind])
        same(f"winget {kind}", winget[kind], want)
    same("scoop", {k: v for k, v in scoop.items() if k not in ("checkver", "autoupdate")},
         expected_scoop(r))
    urls = [u for m in [*winget.values(), scoop] for u in addresses(m)]
    wrong = [u for u in urls if not address_published(u, r)]
    check(f"every address is https and names what the release publishes "
          f"({len(urls)} addresses)", urls and not wrong, "\n".join(wrong))
    check_zips(r)
    check_licences(r)
    check_scoop_updates(r, scoop)
    if len(sys.argv) == 5:
        check_later(r, scoop, *sys.argv[3:5])


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    out, version = sys.argv[1:3]
    r = Release(out, version)
    winget = {kind: load(os.path.join(out, f"{model.WINGET_PACKAGE}{suffix}.yaml"))
              for kind, suffix in WINGET.items()}
    scoop = load(os.path.join(out, SCOOP))
    # What could not be read (a pattern that is no regular expression, say)
    # fails as one more check.
    checking.read_whole("the manifests", read_manifests, r, winget, scoop)
    sys.exit(checking.status())


if __name__ == "__main__":
    main()
