# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the package repositories that release publish wrote in REPO_DIR,
read whole against the model's targets and the repositories' rules
(release/policy.py), with the release key (KEY, its public key file) as the
only one trusted:
- apt/: InRelease and Release.gpg verified by the key (gpgv, with a keyring
  of that key alone), InRelease's text the Release file's; Release's fields
  and architectures the rules'; every index file under dists/ listed in
  Release, and each with the size and every checksum Release lists; each
  architecture's Packages the same in every form, naming that
  architecture's debs alone (read from the debs' own control files), each
  under the pool and present with its size and checksums; every deb of the
  pool listed; the keyring exactly the key; the sources file the rules';
- rpm/: repomd.xml.asc verified by the key; every file repomd.xml names
  present with its size and checksums (and open ones); every package of
  primary.xml present in packages/ with its checksum and size, of the
  architecture it says (its header's) and one of the model's, signed by the
  key (rpmkeys, with that key alone); every rpm of packages/ in the index;
  every index repomd.xml names, opened, what createrepo_c makes of
  packages/ alone at repomd.xml's revision (every element and attribute of
  primary.xml, filelists.xml and other.xml, every row of their databases);
  the key file exactly the key; the repo file the rules';
- the site around them: nothing at its top but the repositories, the key
  (KEY.asc, exactly the key), scoop's veko.json (the newest version's own,
  of those that have one)
  and a folder for each version, a release signed by the key holding
  exactly what its SHA256SUMS lists;
- with --earlier EARLIER (a copy of REPO_DIR as it was before a
  publication), every package and version's file published then still
  there, the same, and still indexed.

Usage: check_repository.py REPO_DIR --key KEY [--earlier EARLIER]
"""

import bz2
import email.utils
import gzip
import hashlib
import lzma
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from debian import deb822, debfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from checking import check, read_bytes, read_whole, status  # noqa: E402
from release import policy  # noqa: E402

REPO = "{http://linux.duke.edu/metadata/repo}"
COMMON = "{http://linux.duke.edu/metadata/common}"
RPM_NS = "{http://linux.duke.edu/metadata/rpm}"
# primary.xml's dependency lists, by rpm's query option for each, and its
# flags as rpm prints them.
RPM_DEPENDENCIES = ("provides", "requires", "conflicts", "obsoletes", "recommends",
                    "suggests", "supplements", "enhances")
RPM_FLAGS = {"EQ": "=", "LT": "<", "LE": "<=", "GT": ">", "GE": ">="}
# How far ahead of this machine's clock the publishing machine's may be.
CLOCK_SKEW = 300
OPEN = {".gz": gzip.decompress, ".bz2": bz2.decompress, ".xz": lzma.decompress}


def digest(data, name):
    """Returns the hex digest of the bytes DATA by hashlib's NAME."""
    return hashlib.new(name, data).hexdigest()


def files_under(top):
    """Returns the files under the folder TOP, as paths relative to it."""
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, _, names in os.walk(top) for name in names)


class Key:
    """The release key, from its public key file: its fingerprint, its
    subkeys' and a keyring of it alone."""

    def __init__(self, path, work):
        self.keyring = os.path.join(work, "release-key.gpg")
        data = read_bytes(path) or b""
        if data.lstrip().startswith(b"-----BEGIN"):
            data = subprocess.run(["gpg", "--dearmor"], input=data, capture_output=True,
                                  check=True).stdout
        with open(self.keyring, "wb") as f:
            f.write(data)
        self.primary, self.subkeys = shown(data, work)
        if len(self.primary) != 1:
            raise SystemExit(f"check_repository.py: {path} is not one public key")
        self.fingerprint = self.primary[0]

    def verifies(self, signature, signed=None):
        """Returns whether the file SIGNATURE (detached, of the file SIGNED,
        or clear-signed) verifies with the key alone, and the text it
        signs where it is clear-signed."""
        with tempfile.TemporaryDirectory() as work:
            output = os.path.join(work, "signed")
            args = ["gpgv", "--status-fd", "1", "--keyring", self.keyring]
            args += [signature, signed] if signed else ["--output", output, signature]
            done = subprocess.run(args, capture_output=True, text=True, check=False)
            valid = done.returncode == 0 and any(
                line.split()[1:2] == ["VALIDSIG"] and line.split()[-1] == self.fingerprint
                for line in done.stdout.splitlines())
            return valid, read_bytes(output)

    def is_exactly(self, what, data, work):
        """Checks that the bytes DATA (a binary or armoured key file) are
        the key and nothing more: one primary key, its fingerprint, its
        subkeys, and no packet but a key's, a user ID's and a signature."""
        if data and data.lstrip().startswith(b"-----BEGIN"):
            data = subprocess.run(["gpg", "--dearmor"], input=data, capture_output=True,
                                  check=False).stdout
        primary, subkeys = shown(data or b"", work)
        packets = subprocess.run(["gpg", "--homedir", work, "--batch", "--list-packets"],
                                 input=data or b"", capture_output=True, check=False).stdout
        kinds = set(re.findall(rb"^:([A-Za-z ]+) packet:", packets, re.M))
        check(f"{what}: exactly the release key {self.fingerprint} (primary keys "
              f"{' '.join(primary) or 'none'}, subkeys {' '.join(subkeys) or 'none'}, "
              f"packets {b', '.join(sorted(kinds)).decode()})",
              primary == self.primary and subkeys == self.subkeys and
              kinds <= {b"public key", b"public sub key", b"user ID", b"signature"})


def shown(data, work):
    """Returns the primary keys' and the subkeys' fingerprints in the key
    file DATA (bytes), as gpg shows them."""
    listed = subprocess.run(["gpg", "--homedir", work, "--batch", "--with-colons",
                             "--show-keys"], input=data, capture_output=True,
                            check=False).stdout.decode(errors="replace").splitlines()
    primary, subkeys, last = [], [], None
    for line in listed:
        fields = line.split(":")
        if fields[0] in ("pub", "sub"):
            last = fields[0]
        elif fields[0] == "fpr":
            (primary if last == "pub" else subkeys).append(fields[9])
    return primary, subkeys


def check_apt(apt, key, earlier, work):
    """Checks the APT repository in the folder APT (and against EARLIER's,
    where given)."""
    dists = os.path.join(apt, "dists", policy.APT_SUITE)
    release_bytes = read_bytes(os.path.join(dists, "Release"))
    valid, signed = key.verifies(os.path.join(dists, "InRelease"))
    check("apt: InRelease verifies with the release key alone, and signs Release as it is",
          valid and release_bytes is not None and signed == release_bytes)
    valid, _ = key.verifies(os.path.join(dists, "Release.gpg"), os.path.join(dists, "Release"))
    check("apt: Release.gpg verifies Release with the release key alone", valid)
    release = deb822.Release(release_bytes or b"")
    architectures = policy.apt_architectures()
    check(f"apt: Release's fields, and its architectures the model's "
          f"({release.get('Architectures', '')})",
          all(release.get(k) == v for k, v in policy.APT_RELEASE_FIELDS.items()) and
          release.get("Architectures", "").split() == architectures and "Date" in release)
    declared = {*policy.APT_RELEASE_FIELDS, "Date", "Architectures", *policy.APT_HASHES}
    check(f"apt: Release has the declared fields alone ({len(release)} fields)",
          set(release) == declared and len(release) == len(declared),
          f"not declared: {sorted(set(release) - declared)}; "
          f"missing: {sorted(declared - set(release))}")
    date_is(release.get("Date", ""), newest_deb(os.path.join(apt, policy.APT_POOL)))
    present = [p for p in files_under(dists) if p not in ("Release", "InRelease", "Release.gpg")]
    for field in policy.APT_HASHES:
        listed = {entry["name"]: entry for entry in release.get(field, [])}
        name = field.lower() if field != "MD5Sum" else "md5"
        wrong = [n for n, entry in listed.items()
                 if (data := read_bytes(os.path.join(dists, n))) is None or
                 len(data) != int(entry["size"]) or digest(data, name) != entry[field.lower()]]
        check(f"apt: Release's {field}: every index file present with its size and sum, "
              f"and every one listed ({len(listed)} files)",
              listed and not wrong and sorted(listed) == present,
              f"wrong or missing: {wrong}; present but not listed: "
              f"{sorted(set(present) - set(listed))}")
    pool = os.path.join(apt, policy.APT_POOL)
    indexed = set()
    for arch in architectures:
        folder = os.path.join(dists, policy.APT_COMPONENT, f"binary-{arch}")
        forms = {name: read_bytes(os.path.join(folder, name)) for name in policy.APT_INDEXES}
        plain = forms["Packages"]
        check(f"apt: binary-{arch}: Packages in every form, the same text",
              plain is not None and all(
                  data is not None and OPEN.get(os.path.splitext(name)[1], bytes)(data) == plain
                  for name, data in forms.items()))
        for paragraph in deb822.Packages.iter_paragraphs(plain or b"", use_apt_pkg=False):
            indexed.add(check_deb_entry(apt, arch, paragraph))
    debs = [os.path.join(policy.APT_POOL, n) for n in files_under(pool)]
    check(f"apt: every file of the pool a deb the indexes list ({len(debs)} files)",
          debs and set(debs) == indexed,
          f"not listed: {sorted(set(debs) - indexed)}; listed, not in the pool: "
          f"{sorted(indexed - set(debs))}")
    key.is_exactly(f"apt: {policy.APT_KEYRING}", read_bytes(os.path.join(apt, policy.APT_KEYRING)),
                   work)
    if earlier:
        before = [os.path.join(policy.APT_POOL, n)
                  for n in files_under(os.path.join(earlier, policy.APT, policy.APT_POOL))]
        kept = [n for n in before if read_bytes(os.path.join(apt, n)) == read_bytes(
            os.path.join(earlier, policy.APT, n))]
        check(f"apt: every deb published before still there, the same, and indexed "
              f"({len(before)})", before and kept == before and set(before) <= indexed,
              f"gone or changed: {sorted(set(before) - set(kept))}; not indexed: "
              f"{sorted(set(before) - indexed)}")


def newest_deb(pool):
    """The time of the newest deb in POOL: the latest time of its
    data.tar's entries (SOURCE_DATE_EPOCH's of its release); 0 for none."""
    times = [0]
    for name in files_under(pool):
        try:
            times += [m.mtime for m in debfile.DebFile(os.path.join(pool, name))
                      .data.tgz().getmembers()]
        except Exception:  # an unreadable deb fails its entry's check
            continue
    return max(times)


def date_is(date, earliest):
    """Release's DATE is a time from EARLIEST, its newest deb's, to now: a
    Date later than now makes apt call the index not valid yet."""
    try:
        when = email.utils.parsedate_to_datetime(date).timestamp()
    except (TypeError, ValueError):
        when = None
    check(f"apt: Release's Date {date!r}, from its newest deb's time to now",
          when is not None and earliest <= when <= time.time() + CLOCK_SKEW)


def check_deb_entry(apt, arch, paragraph):
    """Checks one entry of binary-ARCH's Packages against its deb; returns
    its Filename."""
    name = paragraph.get("Filename", "")
    path = os.path.normpath(os.path.join(apt, name))
    data = read_bytes(path) if path.startswith(os.path.join(apt, policy.APT_POOL) + os.sep) else None
    control = {}
    if data is not None:
        control = debfile.DebFile(path).debcontrol()
    sums = [k for k, h in policy.APT_PACKAGE_HASHES.items()
            if data is None or paragraph.get(k) != digest(data, h)]
    check(f"apt: binary-{arch}: {name} in the pool, of {arch} (its control and the "
          f"index say), with its size and sums",
          data is not None and len(data) == int(paragraph.get("Size", -1)) and not sums and
          control.get("Architecture") == arch == paragraph.get("Architecture") and
          all(control.get(k) == paragraph.get(k) for k in ("Package", "Version")),
          f"wrong sums: {sums}; control says {control.get('Architecture')}")
    # Whole: every field of the deb's control as it has it, and the index's
    # own, and nothing else (no Depends, Conflicts or Essential the deb does
    # not say).
    declared = {*control, *policy.APT_PACKAGE_FIELDS}
    differ = sorted(k for k in control if paragraph.get(k) != control[k])
    check(f"apt: binary-{arch}: {name}'s entry is its control's fields as the deb has them "
          f"and the index's own alone ({len(paragraph)} fields)",
          control and set(paragraph) == declared and len(paragraph) == len(declared) and
          not differ,
          f"not declared: {sorted(set(paragraph) - declared)}; "
          f"missing: {sorted(declared - set(paragraph))}; not as the deb has them: {differ}")
    return name


def check_rpm(rpm, key, earlier, work):
    """Checks the RPM repository in the folder RPM (and against EARLIER's,
    where given)."""
    repomd = os.path.join(rpm, "repodata", "repomd.xml")
    valid, _ = key.verifies(repomd + ".asc", repomd)
    check("rpm: repomd.xml.asc verifies repomd.xml with the release key alone", valid)
    try:
        root = ET.fromstring(read_bytes(repomd) or b"")
    except ET.ParseError:
        root = ET.Element("none")
    primary = None
    for data in root.iter(f"{REPO}data"):
        href = data.find(f"{REPO}location").get("href")
        raw = read_bytes(os.path.join(rpm, href))
        opened = OPEN.get(os.path.splitext(href)[1], bytes)(raw) if raw else None
        good = raw is not None and opened is not None
        for tag, form in (("checksum", raw), ("open-checksum", opened)):
            sum_ = data.find(f"{REPO}{tag}")
            good = good and sum_ is not None and digest(form, sum_.get("type")) == sum_.text
        for tag, form in (("size", raw), ("open-size", opened)):
            good = good and int(data.findtext(f"{REPO}{tag}", "-1")) == len(form or b"")
        check(f"rpm: repomd.xml's {data.get('type')}: {href} present, with its checksums "
              f"and sizes", good)
        if data.get("type") == "primary" and good:
            primary = ET.fromstring(opened)
    check("rpm: repomd.xml names a primary index", primary is not None)
    repomd_whole(rpm, root)
    indexes_whole(rpm, root, work)
    keyring = os.path.join(work, "rpmdb")
    subprocess.run(["rpmkeys", "--dbpath", keyring, "--import", key.keyring + ".asc"],
                   check=True)
    indexed = set()
    for package in (primary if primary is not None else []).iter(f"{COMMON}package"):
        indexed.add(check_rpm_entry(rpm, package, keyring))
    present = {os.path.join(policy.RPM_PACKAGES, n)
               for n in files_under(os.path.join(rpm, policy.RPM_PACKAGES))}
    check(f"rpm: every file of packages/ an rpm the index lists ({len(present)} files)",
          present and present == indexed,
          f"not listed: {sorted(present - indexed)}; listed, not there: "
          f"{sorted(indexed - present)}")
    key.is_exactly(f"rpm: {policy.RPM_KEY}", read_bytes(os.path.join(rpm, policy.RPM_KEY)), work)
    if earlier:
        before = {os.path.join(policy.RPM_PACKAGES, n) for n in
                  files_under(os.path.join(earlier, policy.RPM, policy.RPM_PACKAGES))}
        kept = {n for n in before
                if read_bytes(os.path.join(rpm, n)) == read_bytes(os.path.join(earlier, policy.RPM, n))}
        check(f"rpm: every rpm published before still there, the same, and indexed "
              f"({len(before)})", before and kept == before and before <= indexed,
              f"gone or changed: {sorted(before - kept)}; not indexed: "
              f"{sorted(before - indexed)}")


def repomd_whole(rpm, root):
    """repomd.xml read whole: its revision, then a data element of each
    declared type alone, each with the declared fields alone and its
    timestamp the revision, a time from the newest package's build to now;
    and repodata/ holding what it names and nothing else."""
    tags = [child.tag.removeprefix(REPO) for child in root]
    types = [data.get("type") for data in root.iter(f"{REPO}data")]
    fields = {data.get("type"): [child.tag.removeprefix(REPO) for child in data]
              for data in root.iter(f"{REPO}data")}
    wrong = {kind: found for kind, found in fields.items()
             if found != list(policy.RPM_REPOMD_FIELDS) +
             (["database_version"] if kind.endswith("_db") else [])}
    check(f"rpm: repomd.xml holds its revision and the declared indexes alone, each with the "
          f"declared fields alone ({', '.join(types)})",
          tags == ["revision"] + ["data"] * len(types) and
          sorted(types) == sorted(policy.RPM_REPOMD_TYPES) and not wrong,
          f"elements: {tags}; types: {types}; fields not as declared: {wrong}")
    revision = root.findtext(f"{REPO}revision", "")
    stamps = {data.findtext(f"{REPO}timestamp") for data in root.iter(f"{REPO}data")}
    built = [int(subprocess.run(["rpm", "-qp", "--queryformat", "%{BUILDTIME}",
                                 os.path.join(rpm, policy.RPM_PACKAGES, name)],
                                capture_output=True, text=True, check=False).stdout or 0)
             for name in files_under(os.path.join(rpm, policy.RPM_PACKAGES))]
    check(f"rpm: repomd.xml's revision {revision}, every index's time, from its newest "
          f"package's build to now", revision.isdigit() and stamps == {revision} and
          max(built, default=0) <= int(revision) <= time.time() + CLOCK_SKEW)
    named = {data.find(f"{REPO}location").get("href") for data in root.iter(f"{REPO}data")
             if data.find(f"{REPO}location") is not None}
    present = {os.path.join("repodata", n) for n in files_under(os.path.join(rpm, "repodata"))}
    check("rpm: repodata/ holds what repomd.xml names, and itself signed, alone",
          present == named | {"repodata/repomd.xml", "repodata/repomd.xml.asc"},
          f"not named: {sorted(present - named)}")


def indexes_whole(rpm, root, work):
    """Each index that the repomd.xml ROOT names is, opened, what
    createrepo_c makes of a copy of packages/ alone at its revision: the
    XML indexes byte for byte, the databases row for row."""
    fresh = os.path.join(work, "createrepo")
    revision = root.findtext(f"{REPO}revision", "")
    shutil.copytree(os.path.join(rpm, policy.RPM_PACKAGES),
                    os.path.join(fresh, policy.RPM_PACKAGES))
    made = subprocess.run(["createrepo_c", "--quiet", "--revision", revision,
                           "--set-timestamp-to-revision", fresh], capture_output=True,
                          check=False)
    expected = index_contents(fresh, work) if made.returncode == 0 else {}
    for kind, contents in index_contents(rpm, work).items():
        check(f"rpm: repomd.xml's {kind}, opened, what createrepo_c makes of packages/ at "
              f"revision {revision}", contents is not None and contents == expected.get(kind),
              made.stderr.decode(errors="replace").strip())


def index_contents(rpm, work):
    """The indexes of the repository RPM by their type: each XML index's
    bytes, opened, and each database's SQL, as sqlite3 dumps it (None where
    an index cannot be read)."""
    try:
        root = ET.fromstring(read_bytes(os.path.join(rpm, "repodata", "repomd.xml")) or b"")
    except ET.ParseError:
        return {}
    contents = {}
    for data in root.iter(f"{REPO}data"):
        location = data.find(f"{REPO}location")
        href = location.get("href", "") if location is not None else ""
        raw = read_bytes(os.path.join(rpm, href)) if href else None
        opened = OPEN.get(os.path.splitext(href)[1], bytes)(raw) if raw else None
        if opened is not None and data.get("type", "").endswith("_db"):
            database = os.path.join(work, "index.sqlite")
            with open(database, "wb") as f:
                f.write(opened)
            connection = sqlite3.connect(database)
            try:
                opened = "\n".join(connection.iterdump())
            except sqlite3.DatabaseError:
                opened = None
            finally:
                connection.close()
                os.remove(database)
        contents[data.get("type")] = opened
    return contents


def check_rpm_entry(rpm, package, keyring):
    """Checks one package of primary.xml against its rpm; returns its
    location."""
    href = package.find(f"{COMMON}location").get("href")
    path = os.path.normpath(os.path.join(rpm, href))
    inside = path.startswith(os.path.join(rpm, policy.RPM_PACKAGES) + os.sep)
    data = read_bytes(path) if inside else None
    sum_ = package.find(f"{COMMON}checksum")
    arch = package.findtext(f"{COMMON}arch")
    header = signature = ""
    if data is not None:
        header = subprocess.run(["rpm", "-qp", "--queryformat", "%{ARCH} %{NAME} %{VERSION}",
                                 path], capture_output=True, text=True, check=False).stdout
        signature = subprocess.run(["rpmkeys", "--dbpath", keyring, "--checksig", path],
                                   capture_output=True, text=True, check=False).stdout
    version = package.find(f"{COMMON}version")
    check(f"rpm: {href} in packages/, of {arch} (its header and the index say, one of the "
          f"model's), with its checksum and size, signed by the release key",
          data is not None and digest(data, sum_.get("type")) == sum_.text and
          int(package.find(f"{COMMON}size").get("package")) == len(data) and
          arch in policy.rpm_architectures() and
          header == f"{arch} {package.findtext(f'{COMMON}name')} {version.get('ver')}" and
          re.search(r": digests signatures OK$", signature, re.M),
          f"header: {header}; rpmkeys: {signature.strip()}")
    if data is not None:
        rpm_entry_whole(href, package, path)
    return os.path.relpath(path, rpm)


def dependency_text(entry):
    """An rpm:entry of primary.xml as rpm prints the dependency
    ("name OP [EPOCH:]VERSION-RELEASE")."""
    name, flags = entry.get("name", ""), entry.get("flags")
    if not flags:
        return name
    version = entry.get("ver", "")
    if entry.get("epoch") not in (None, "0"):
        version = f"{entry.get('epoch')}:{version}"
    if entry.get("rel"):
        version += f"-{entry.get('rel')}"
    return f"{name} {RPM_FLAGS.get(flags, flags)} {version}"


def rpm_entry_whole(href, package, path):
    """Reads primary.xml's PACKAGE whole against the rpm at PATH: its
    elements the declared ones alone; its name, arch, version (epoch 0, as
    no rpm of the project has one) and build time the header's; and each
    dependency list the header's, rpm's own features aside, none the header
    lacks."""
    def query(*args):
        return subprocess.run(["rpm", "-qp", *args, path], capture_output=True, text=True,
                              check=False).stdout
    children = [child.tag.removeprefix(COMMON) for child in package]
    version = package.find(f"{COMMON}version")
    fields = query("--queryformat", "%{NAME}|%{ARCH}|%{VERSION}|%{RELEASE}|%{BUILDTIME}")
    listed = "|".join([package.findtext(f"{COMMON}name", ""),
                       package.findtext(f"{COMMON}arch", ""),
                       version.get("ver", "") if version is not None else "",
                       version.get("rel", "") if version is not None else "",
                       package.find(f"{COMMON}time").get("build", "")
                       if package.find(f"{COMMON}time") is not None else ""])
    epoch = version.get("epoch") if version is not None else None
    check(f"rpm: {href}: primary.xml's elements the declared ones alone, its name, arch, "
          f"version and build time the header's, epoch 0",
          children == list(policy.RPM_PRIMARY_PACKAGE) and listed == fields and epoch == "0",
          f"elements: {children}; primary.xml: {listed}, epoch {epoch}; header: {fields}")
    form = package.find(f"{COMMON}format")
    lists = {child.tag.removeprefix(RPM_NS): sorted(dependency_text(entry) for entry in child)
             for child in (form if form is not None else [])
             if child.tag.removeprefix(RPM_NS) in RPM_DEPENDENCIES}
    others = [child.tag for child in (form if form is not None else [])
              if child.tag.removeprefix(RPM_NS) not in RPM_DEPENDENCIES and
              child.tag.removeprefix(RPM_NS) not in policy.RPM_PRIMARY_FORMAT and
              child.tag != f"{COMMON}file"]
    headers = {tag: sorted(line for line in query(f"--{tag}").splitlines()
                           if line and not line.startswith("rpmlib("))
               for tag in RPM_DEPENDENCIES}
    headers = {tag: found for tag, found in headers.items() if found}
    check(f"rpm: {href}: primary.xml's dependencies the header's, list for list "
          f"({', '.join(sorted(lists)) or 'none'})",
          lists == headers and not others,
          f"primary.xml: {lists}; header: {headers}; elements not declared: {others}")


def check_pointers(repo):
    """Checks the sources and repo files against the rules, for the URL they
    name, which is one site's, over https (or plain http on this machine);
    and each repository's folder holding its indexes, its packages, its key
    and its pointer file alone."""
    sources = (read_bytes(os.path.join(repo, policy.APT, policy.APT_SOURCES)) or b"").decode()
    apt_url = re.search(r"^URIs: (.*/)apt$", sources, re.M)
    check(f"apt: {policy.APT_SOURCES} the rules' for its URL",
          apt_url and sources == policy.apt_sources(apt_url.group(1)), sources)
    repo_file = (read_bytes(os.path.join(repo, policy.RPM, policy.RPM_REPO_FILE)) or b"").decode()
    rpm_url = re.search(r"^baseurl=(.*/)rpm$", repo_file, re.M)
    check(f"rpm: {policy.RPM_REPO_FILE} the rules' for its URL, with metadata_expire="
          f"{policy.RPM_METADATA_EXPIRE}",
          rpm_url and repo_file == policy.rpm_repo(rpm_url.group(1)), repo_file)
    urls = {found.group(1) for found in (apt_url, rpm_url) if found}
    check(f"site: {policy.APT_SOURCES} and {policy.RPM_REPO_FILE} name one site, over https "
          f"(plain http for this machine alone): {' '.join(sorted(urls))}",
          len(urls) == 1 and all(re.match(r"https://|http://(127\.0\.0\.1|localhost)[:/]", u)
                                 for u in urls))
    for kind, files, folders in (
            (policy.APT, (policy.APT_KEYRING, policy.APT_SOURCES),
             (f"dists/{policy.APT_SUITE}", policy.APT_POOL)),
            (policy.RPM, (policy.RPM_KEY, policy.RPM_REPO_FILE),
             ("repodata", policy.RPM_PACKAGES))):
        others = [n for n in files_under(os.path.join(repo, kind))
                  if n not in files and not n.startswith(tuple(f + "/" for f in folders))]
        check(f"{kind}: {', '.join(folders)}, {' and '.join(files)} alone", not others,
              "\n".join(others))


def main(argv):
    """Checks as the module's usage says; returns the exit status."""
    options = dict(zip(argv[1::2], argv[2::2]))
    if len(argv) % 2 != 1 or "--key" not in options or set(options) - {"--key", "--earlier"}:
        print(__doc__.rsplit("Usage: ", 1)[1].strip(), file=sys.stderr)
        return 2
    repo = os.path.abspath(argv[0])
    earlier = options.get("--earlier")
    for option, path, isthere in (("--key", options["--key"], os.path.isfile),
                                  ("--earlier", earlier, os.path.isdir)):
        if path is not None and not isthere(path):
            print(f"check_repository.py: {option} {path}: no such "
                  f"{'file' if option == '--key' else 'folder'}", file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o700)
        key = Key(options["--key"], work)
        with open(key.keyring + ".asc", "wb") as f:
            f.write(armored(key.keyring, work))
        for kind, checker in ((policy.APT, check_apt), (policy.RPM, check_rpm)):
            if check(f"{kind}: the repository is there", os.path.isdir(os.path.join(repo, kind))):
                read_whole(kind, checker, os.path.join(repo, kind), key, earlier, work)
        read_whole("pointers", check_pointers, repo)
        read_whole("site", check_site, repo, key, earlier, work)
    return status()


def check_site(repo, key, earlier, work):
    """The site around the repositories, read whole: nothing at its top but
    the repositories, the key (exactly the key), scoop's manifest and the
    versions' folders; each version's folder a release signed by the key,
    holding exactly what its SHA256SUMS lists; veko.json the newest
    version's own of those that have one; and every version published before still there, the
    same."""
    versions = sorted((n for n in os.listdir(repo) if re.fullmatch(policy.SITE_VERSION, n)),
                      key=lambda v: tuple(int(p) for p in v.split(".")))
    top = {policy.APT, policy.RPM, policy.SITE_KEY, policy.SITE_SCOOP, *versions}
    others = sorted(set(os.listdir(repo)) - top)
    check(f"site: the repositories, {policy.SITE_KEY}, {policy.SITE_SCOOP} and the versions' "
          f"folders alone at its top ({', '.join(versions)})", versions and not others,
          f"not declared: {others}")
    key.is_exactly(f"site: {policy.SITE_KEY}", read_bytes(os.path.join(repo, policy.SITE_KEY)),
                   work)
    for version in versions:
        folder = os.path.join(repo, version)
        sums = os.path.join(folder, "SHA256SUMS")
        valid, _ = key.verifies(sums + ".asc", sums)
        listed = {}
        for line in (read_bytes(sums) or b"").decode(errors="replace").splitlines():
            found = re.fullmatch(r"([0-9a-f]{64})  ([^/\s]+)", line)
            listed[found.group(2) if found else line] = found.group(1) if found else ""
        present = sorted(set(os.listdir(folder)) - {"SHA256SUMS", "SHA256SUMS.asc"})
        wrong = [n for n in present if listed.get(n) != digest(
            read_bytes(os.path.join(folder, n)) or b"", "sha256")]
        check(f"site: {version}/ signed by the key, and exactly the files its SHA256SUMS lists",
              valid and sorted(listed) == present and not wrong,
              f"listed: {sorted(listed)}; present: {present}; wrong: {wrong}")
    newest = [v for v in versions if os.path.exists(os.path.join(repo, v, policy.SITE_SCOOP))]
    scoop = read_bytes(os.path.join(repo, policy.SITE_SCOOP))
    check(f"site: {policy.SITE_SCOOP} the newest version's own that has one "
          f"({newest[-1] if newest else 'none has one'})",
          (scoop is None and not newest) or (bool(newest) and scoop == read_bytes(
              os.path.join(repo, newest[-1], policy.SITE_SCOOP))))
    if earlier:
        gone = [os.path.join(v, n) for v in os.listdir(earlier)
                if re.fullmatch(policy.SITE_VERSION, v)
                for n in os.listdir(os.path.join(earlier, v))
                if read_bytes(os.path.join(repo, v, n)) != read_bytes(os.path.join(earlier, v, n))]
        check("site: every version's file published before still there, the same",
              not gone, f"gone or changed: {gone}")


def armored(keyring, work):
    """Returns the keys of the binary key file KEYRING armoured, as rpmkeys
    imports them."""
    home = os.path.join(work, "armour")
    os.makedirs(home, mode=0o700, exist_ok=True)
    subprocess.run(["gpg", "--homedir", home, "--batch", "--quiet", "--import", keyring],
                   check=True, capture_output=True)
    return subprocess.run(["gpg", "--homedir", home, "--batch", "--armor", "--export"],
                          check=True, capture_output=True).stdout


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
