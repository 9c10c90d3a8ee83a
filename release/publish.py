# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Adds a release to the site in REPO_DIR, its every file to upload as it
is to URL (ending in /), the address the release was made for less its
version: the release's files in REPO_DIR/VERSION/, the repositories' key as
REPO_DIR/KEY.asc, scoop's veko.json of the latest version published at
REPO_DIR/veko.json (where scoop's checkver reads it), and the release's
packages in the package repositories, made where they are new; every
version published before is kept. The repositories' layout and the files
that point apt and dnf at them are release/policy.py's:
- REPO_DIR/apt, an APT repository: the debs of every Linux target in the
  pool, each architecture's Packages (and .gz, .xz), and the suite's
  Release, signed as InRelease and Release.gpg;
- REPO_DIR/rpm, an RPM repository (createrepo_c) of the rpms, each signed
  with rpmsign, and repodata/repomd.xml signed as repomd.xml.asc;
with the repositories' public key as apt reads it and as rpm does, and the
sources and repo files, which name URL and the key.

Only a signed release is published: its SHA256SUMS must hold for every file
it lists, and SHA256SUMS.asc must verify with the key that signs the
repositories. What is published is what SHA256SUMS lists (all of a release,
or the packages of one target). A package the repository has already is
left as it is if it is the same, and refused if not, and so is a version's
folder: a version, once published, never changes. Every refusal comes
before anything in REPO_DIR changes, as one line on standard error. Release's Date is
SOURCE_DATE_EPOCH's time, or now where it is not set.

From the environment: VEKO_GPG_KEY, the key of the releaser's keyring
(GNUPGHOME) that signs, and VEKO_GPG_PASSPHRASE_FILE, the file of its
passphrase if it needs one, as release sign reads them.

Usage: python3 -m release publish RELEASE_DIR REPO_DIR URL"""

import email.utils
import gzip
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from release import model, policy

TOOLS = ("apt-ftparchive", "createrepo_c", "rpmsign", "rpm", "gpg", "gpgv")
# What the URL may hold, written as it is into the sources and repo files.
URL = re.compile(r"https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+/")
SUM_LINE = re.compile(r"([0-9a-f]{64}) [ *]([^/\s][^/]*)")


class Refused(Exception):
    """What publish will not do, said in one line."""


def run(args, what, **options):
    """Runs ARGS in the C locale and UTC; returns its standard output as
    bytes; raises Refused, saying WHAT failed, where it fails."""
    env = dict(options.pop("env", os.environ), LC_ALL="C", TZ="UTC")
    done = subprocess.run(args, env=env, capture_output=True, check=False, **options)
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace").strip().splitlines()
        raise Refused(f"{what}" + (f": {said[-1]}" if said else ""))
    return done.stdout


class Signer:
    """The releaser's key, VEKO_GPG_KEY of GNUPGHOME, which signs the
    repositories and must have signed the release."""

    def __init__(self, environment):
        self.key = environment.get("VEKO_GPG_KEY", "")
        if not self.key:
            raise Refused("VEKO_GPG_KEY names no key to sign with")
        listed = subprocess.run(["gpg", "--batch", "--with-colons", "--list-secret-keys",
                                 self.key], capture_output=True, text=True, check=False)
        fingerprints = [line.split(":")[9] for line in listed.stdout.splitlines()
                        if line.startswith("fpr:")][:1]
        primaries = [line for line in listed.stdout.splitlines() if line.startswith("sec:")]
        if listed.returncode != 0 or len(primaries) != 1:
            raise Refused(f"VEKO_GPG_KEY {self.key} is not one secret key of the keyring")
        self.fingerprint = fingerprints[0]
        passphrase = environment.get("VEKO_GPG_PASSPHRASE_FILE", "")
        self.passphrase = (["--pinentry-mode", "loopback", "--passphrase-file", passphrase]
                           if passphrase else [])

    def sign(self, path, output, clear):
        """Writes OUTPUT, PATH clear-signed where CLEAR, else an armoured
        detached signature of it."""
        how = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
        run(["gpg", "--batch", "--yes", "--quiet", "--local-user", self.fingerprint,
             *self.passphrase, *how, "--output", output, path], f"gpg could not sign {path}")

    def public_key(self, armor):
        """Returns the public key alone, as bytes, armoured where ARMOR."""
        return run(["gpg", "--batch", "--export", "--export-options", "export-minimal",
                    *(["--armor"] if armor else []), self.fingerprint],
                   "gpg could not export the key")

    def verifies(self, signature, signed, keyring):
        """Whether SIGNATURE (of the file SIGNED) verifies with the key alone,
        written to the file KEYRING."""
        with open(keyring, "wb") as f:
            f.write(self.public_key(armor=False))
        done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, signature,
                               signed], capture_output=True, text=True, check=False)
        return done.returncode == 0 and any(
            line.split()[1:2] == ["VALIDSIG"] and line.split()[-1] == self.fingerprint
            for line in done.stdout.splitlines())


def listed_files(release):
    """Returns the files RELEASE's SHA256SUMS lists, once it holds for each;
    raises Refused where it does not."""
    sums = os.path.join(release, "SHA256SUMS")
    if not os.path.isfile(sums):
        raise Refused(f"{release} has no SHA256SUMS")
    with open(sums, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    names = []
    for line in lines:
        found = SUM_LINE.fullmatch(line)
        if not found or found.group(2).startswith("."):
            raise Refused(f"SHA256SUMS has a line that names no file of the release: {line!r}")
        path = os.path.join(release, found.group(2))
        if not os.path.isfile(path) or model.sha256(path) != found.group(1):
            raise Refused(f"{release}/SHA256SUMS does not hold for {found.group(2)}")
        names.append(found.group(2))
    if not names:
        raise Refused(f"{release}/SHA256SUMS lists no file")
    return names


def header_digest(path):
    """Returns an rpm's header digest, which a signature leaves as it is."""
    return run(["rpm", "-qp", "--queryformat", "%{SHA256HEADER}", path],
               f"rpm could not read {path}")


def same_bytes(one, two):
    """Whether the files ONE and TWO hold the same bytes."""
    return model.sha256(one) == model.sha256(two)


def refuse_changes(release, debs, rpms, repo):
    """Raises Refused where a package of the release is published already
    with other contents."""
    for name in debs:
        there = os.path.join(repo, policy.APT, policy.APT_POOL, name)
        if os.path.exists(there) and not same_bytes(there, os.path.join(release, name)):
            raise Refused(f"{there} is published already, with other bytes")
    for name in rpms:
        there = os.path.join(repo, policy.RPM, policy.RPM_PACKAGES, name)
        if os.path.exists(there) and (header_digest(there) !=
                                      header_digest(os.path.join(release, name))):
            raise Refused(f"{there} is published already, with other contents")


def version_of(names):
    """The version a release's file NAMES are of."""
    for name in names:
        found = re.fullmatch(r"veko[-_]([0-9]+\.[0-9]+\.[0-9]+)[-_.].*", name)
        if found:
            return found.group(1)
    raise Refused("the release names no file of a veko version")


def refuse_other_folder(release, names, repo):
    """Raises Refused where REPO_DIR has the release's version folder
    already, with files other than the release's NAMES and sums."""
    folder = os.path.join(repo, version_of(names))
    if not os.path.isdir(folder):
        return
    ours = sorted([*names, "SHA256SUMS", "SHA256SUMS.asc"])
    if sorted(os.listdir(folder)) != ours or not all(
            same_bytes(os.path.join(folder, n), os.path.join(release, n)) for n in ours):
        raise Refused(f"{folder} is published already, with other files")


def as_numbers(version):
    """VERSION, MAJOR.MINOR.PATCH, as numbers that order as versions do."""
    return tuple(int(part) for part in version.split("."))


def publish_site(signer, release, names, repo):
    """The release's files in REPO_DIR/VERSION/, the key as KEY.asc, and the
    release's veko.json at REPO_DIR/veko.json where no later version with
    one is published."""
    version = version_of(names)
    folder = os.path.join(repo, version)
    for name in [*names, "SHA256SUMS", "SHA256SUMS.asc"]:
        put(os.path.join(release, name), folder, name)
    write(os.path.join(repo, policy.SITE_KEY), signer.public_key(armor=True))
    published = [n for n in os.listdir(repo) if re.fullmatch(policy.SITE_VERSION, n) and
                 os.path.exists(os.path.join(repo, n, policy.SITE_SCOOP))]
    if policy.SITE_SCOOP in names and max(published, key=as_numbers) == version:
        put(os.path.join(release, policy.SITE_SCOOP), repo, policy.SITE_SCOOP)


def signed_rpm(signer, release, name, into):
    """Returns the path of a copy of the release's rpm NAME in the folder
    INTO, signed with rpmsign."""
    path = os.path.join(into, name)
    shutil.copyfile(os.path.join(release, name), path)
    run(["rpmsign", "--addsign", "--define", f"__gpg {shutil.which('gpg')}",
         "--define", f"_gpg_name {signer.fingerprint}",
         "--define", f"_gpg_sign_cmd_extra_args --batch {' '.join(signer.passphrase)}", path],
        f"rpmsign could not sign {name}")
    return path


def put(source, folder, name):
    """Copies the file SOURCE to FOLDER/NAME, whole or not at all."""
    os.makedirs(folder, exist_ok=True)
    part = os.path.join(folder, f".{name}.part")
    shutil.copyfile(source, part)
    os.replace(part, os.path.join(folder, name))


def write(path, data):
    """Writes the bytes DATA to PATH, whole or not at all."""
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def publish_apt(signer, release, debs, apt, url, epoch):
    """Adds DEBS to the APT repository APT, then indexes and signs it
    afresh."""
    pool = os.path.join(apt, policy.APT_POOL)
    for name in debs:
        if not os.path.exists(os.path.join(pool, name)):
            put(os.path.join(release, name), pool, name)
            print(f"publish: apt: {name}")
    if not os.path.isdir(pool):
        return
    dists = os.path.join(apt, "dists", policy.APT_SUITE)
    architectures = policy.apt_architectures()
    for arch in architectures:
        folder = os.path.join(dists, policy.APT_COMPONENT, f"binary-{arch}")
        os.makedirs(folder, exist_ok=True)
        packages = run(["apt-ftparchive", "--arch", arch, "packages", policy.APT_POOL],
                       "apt-ftparchive could not index the pool", cwd=apt)
        forms = {"Packages": packages, "Packages.gz": gzip.compress(packages, 9, mtime=0),
                 "Packages.xz": lzma.compress(packages, preset=9)}
        for name in policy.APT_INDEXES:
            write(os.path.join(folder, name), forms[name])
    fields = {**policy.APT_RELEASE_FIELDS, "Architectures": " ".join(architectures),
              "Date": email.utils.formatdate(epoch, usegmt=True)}
    options = [f"-oAPT::FTPArchive::Release::{name}={value}" for name, value in fields.items()]
    # apt-ftparchive would list the Release there, which the new one replaces.
    for name in ("Release", "InRelease", "Release.gpg"):
        if os.path.exists(os.path.join(dists, name)):
            os.remove(os.path.join(dists, name))
    text = run(["apt-ftparchive", *options, "release", "."],
               "apt-ftparchive could not write Release", cwd=dists)
    with tempfile.TemporaryDirectory() as work:
        release_file = os.path.join(work, "Release")
        with open(release_file, "wb") as f:
            f.write(text)
        signer.sign(release_file, os.path.join(work, "InRelease"), clear=True)
        signer.sign(release_file, os.path.join(work, "Release.gpg"), clear=False)
        for name in ("Release", "Release.gpg", "InRelease"):
            put(os.path.join(work, name), dists, name)
    write(os.path.join(apt, policy.APT_KEYRING), signer.public_key(armor=False))
    write(os.path.join(apt, policy.APT_SOURCES), policy.apt_sources(url).encode())
    print(f"publish: apt: dists/{policy.APT_SUITE} signed")


def publish_rpm(signer, signed, rpm, url, epoch):
    """Adds the signed rpms SIGNED (paths) to the RPM repository RPM, then
    indexes and signs it afresh."""
    packages = os.path.join(rpm, policy.RPM_PACKAGES)
    for path in signed:
        put(path, packages, os.path.basename(path))
        print(f"publish: rpm: {os.path.basename(path)}, signed")
    if not os.path.isdir(packages):
        return
    repomd = os.path.join(rpm, "repodata", "repomd.xml")
    if os.path.exists(repomd + ".asc"):
        os.remove(repomd + ".asc")
    run(["createrepo_c", "--quiet", "--update", "--revision", str(epoch),
         "--set-timestamp-to-revision", rpm], f"createrepo_c could not index {rpm}")
    signer.sign(repomd, repomd + ".asc", clear=False)
    write(os.path.join(rpm, policy.RPM_KEY), signer.public_key(armor=True))
    write(os.path.join(rpm, policy.RPM_REPO_FILE), policy.rpm_repo(url).encode())
    print("publish: rpm: repodata signed")


def publish(release, repo, url, environment):
    """Publishes the release in the folder RELEASE to the repositories in
    REPO for URL; raises Refused, having changed nothing, where it may
    not."""
    if not os.path.isdir(release):
        raise Refused(f"no release directory {release}")
    if not URL.fullmatch(url):
        raise Refused("URL must be a plain http or https URL ending in /")
    for tool in TOOLS:
        if shutil.which(tool) is None:
            raise Refused(f"{tool} not found")
    signer = Signer(environment)
    names = listed_files(release)
    asc = os.path.join(release, "SHA256SUMS.asc")
    with tempfile.TemporaryDirectory() as work:
        if not os.path.isfile(asc):
            raise Refused(f"{release} is not signed: it has no SHA256SUMS.asc")
        if not signer.verifies(asc, os.path.join(release, "SHA256SUMS"),
                               os.path.join(work, "key.gpg")):
            raise Refused(f"{asc} does not verify with the key {signer.fingerprint}")
        debs = [n for n in names if n.endswith(".deb")]
        rpms = [n for n in names if n.endswith(".rpm") and not n.endswith(".src.rpm")]
        if not debs and not rpms:
            raise Refused(f"{release} has no deb or rpm")
        epoch = environment.get("SOURCE_DATE_EPOCH") or str(int(time.time()))
        if not epoch.isdigit():
            raise Refused("SOURCE_DATE_EPOCH must be in seconds")
        refuse_changes(release, debs, rpms, repo)
        refuse_other_folder(release, names, repo)
        # Signed before anything is added, so that a key rpmsign cannot use
        # leaves the repository as it was.
        new = [n for n in rpms
               if not os.path.exists(os.path.join(repo, policy.RPM, policy.RPM_PACKAGES, n))]
        signed = [signed_rpm(signer, release, n, work) for n in new]
        publish_apt(signer, release, debs, os.path.join(repo, policy.APT), url, int(epoch))
        publish_rpm(signer, signed, os.path.join(repo, policy.RPM), url, int(epoch))
        publish_site(signer, release, names, repo)


def main(argv):
    """Publishes as the module's usage says; returns the exit status."""
    if len(argv) != 3:
        print(f"publish: usage: {__doc__.rsplit('Usage: ', 1)[1]}", file=sys.stderr)
        return 2
    os.umask(0o022)
    try:
        publish(os.path.abspath(argv[0]), os.path.abspath(argv[1]), argv[2], os.environ)
    except (Refused, OSError) as error:
        print(f"publish: {error}", file=sys.stderr)
        return 1
    return 0
