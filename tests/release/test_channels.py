# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Installing, updating and removing veko as users do: from the signed
release published to an APT and an RPM repository, with its Windows
installer under wine, and scoop's update of its manifest, each to the
later version."""

import contextlib
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

from debian import deb822

from checking import check as report
from release import msi, policy
from release_check import (
    HERE, HOMEPAGE, MAINTAINER, PYTHON, artifact_names, clean_environment,
    expected_report, flip_byte, host, host_rpm, host_sources, installer_target, is_root,
    model, out_of, q, ran, refuses, run, same_bytes, skip, version_of)
import wine_prefix


def test_apt_repository(signed, later, checks):
    """apt installs from the published repository, upgrades to the later
    version, and refuses what was changed or signed by another key."""
    checks(apt_repository, signed | later)


def test_rpm_repository(signed, later, checks):
    """dnf installs from the published repository, upgrades to the later
    version, and refuses what was changed or is unsigned."""
    checks(rpm_repository, signed | later)


def test_msi_installer(signed, later, checks):
    """The signed win64 installer installs, upgrades and uninstalls under
    wine."""
    checks(msi_installer, signed | later)


def test_scoop_update(made, later, checks):
    """The release's scoop manifest updates to the later version's."""
    checks(scoop_update, made | later)


def scoop_update(state):
    """scoop's update of the release's manifest to the later version's,
    as check_manifests.py does what scoop does."""
    ran("scoop: the release's veko.json updated to the later version's",
        [PYTHON, os.path.join(HERE, "check_manifests.py"), out_of(state), version_of(state),
         state["later_windows"], state["later_version"]], stdout=None, stderr=None)


def publish_call(state, release, repository, url):
    """The command and environment of release publish publishing RELEASE
    to REPOSITORY for URL with the release's key."""
    keys = state["keys"]
    return ([PYTHON, "-I", os.path.join(state["a"], "release"), "publish", release, repository,
             url],
            dict(clean_environment(), GNUPGHOME=os.path.join(keys, "gnupg"),
                 VEKO_GPG_KEY=state["key"],
                 VEKO_GPG_PASSPHRASE_FILE=os.path.join(keys, "passphrase")))


def publish(state, release, repository, url):
    """Publishes RELEASE to REPOSITORY for URL; returns whether release publish
    passed."""
    args, env = publish_call(state, release, repository, url)
    return ran(f"release publish {os.path.basename(release)}", args, env=env)


@contextlib.contextmanager
def served(folder):
    """FOLDER served over HTTP from 127.0.0.1 while the with-block runs;
    gives its URL, ending in /."""
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind",
                               "127.0.0.1", "--directory", folder, "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = re.search(r" port (\d+) ", server.stdout.readline()).group(1)
        yield f"http://127.0.0.1:{port}/"
    finally:
        server.kill()
        server.wait()


def other_key(state):
    """A second throwaway key, in a keyring of its own: its GNUPGHOME."""
    gnupg = os.path.join(state["work"], "other-gnupg")
    if not os.path.isdir(gnupg):
        os.makedirs(gnupg, mode=0o700)
        subprocess.run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
                        "someone else <else@example.org>", "rsa2048", "sign", "1d"],
                       env=dict(os.environ, GNUPGHOME=gnupg), check=True,
                       stderr=subprocess.DEVNULL)
    return gnupg


def resign(signed, output, gnupg, clear, passphrase=None):
    """Writes OUTPUT, a signature of the file SIGNED by GNUPGHOME's key (its
    passphrase in the file PASSPHRASE, if it has one): SIGNED clear-signed
    where CLEAR, else an armoured detached signature."""
    how = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
    if passphrase:
        how = ["--pinentry-mode", "loopback", "--passphrase-file", passphrase, *how]
    subprocess.run(["gpg", "--batch", "--yes", "--quiet", *how, "--output", output, signed],
                   env=dict(os.environ, GNUPGHOME=gnupg), check=True)


def update_afresh(root):
    """apt-get update in ROOT with none of the indexes it had, failing on any
    error or warning; returns the completed process."""
    lists = os.path.join(root, "var", "lib", "apt", "lists")
    for name in os.listdir(lists):
        if os.path.isfile(os.path.join(lists, name)):
            os.remove(os.path.join(lists, name))
    return run(["chroot", root, "apt-get", "update", "-q", "--error-on=any"])


def sign_sums(state, folder):
    """Signs FOLDER's SHA256SUMS with the release key, as release sign
    does."""
    keys = state["keys"]
    resign(os.path.join(folder, "SHA256SUMS"), os.path.join(folder, "SHA256SUMS.asc"),
           os.path.join(keys, "gnupg"), clear=False,
           passphrase=os.path.join(keys, "passphrase"))


def signed_later(state, name):
    """The later version's packages, copied to the work folder's NAME and
    signed by the release key, as a release is before it is published;
    returns the copy's path."""
    copy = os.path.join(state["work"], name)
    shutil.copytree(state["later"], copy)
    sign_sums(state, copy)
    return copy


def files_of(folder):
    """Every file under FOLDER, by its path, with the sum of its bytes."""
    return {os.path.relpath(os.path.join(top, n), folder): sha256_of(os.path.join(top, n))
            for top, _, names in os.walk(folder) for n in names}


def sha256_of(path):
    """The SHA-256 of the file at PATH."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def publish_refusals(state, release, repository, url):
    """release publish refuses, in one line and with REPOSITORY left as it
    is, a release with a file changed since SHA256SUMS, one that would
    change a published deb, and one whose SHA256SUMS.asc is gone or by
    another key (RELEASE, a signed release published already, gives
    them)."""
    work = state["work"]
    changed = os.path.join(work, "publish-refused")
    shutil.copytree(release, changed)
    deb = next(n for n in sorted(os.listdir(changed)) if n.endswith(".deb"))
    sums = os.path.join(changed, "SHA256SUMS")

    def resummed():
        with open(sums, "w", encoding="utf-8") as f:
            subprocess.run(["sha256sum", *sorted(n for n in os.listdir(changed)
                                                 if not n.startswith("SHA256SUMS"))],
                           cwd=changed, stdout=f, check=True)

    def other_signature():
        resign(sums, sums + ".asc", other_key(state), clear=False)

    def no_signature():
        os.remove(sums + ".asc")
    flip_byte(os.path.join(changed, deb), 200)
    args, env = publish_call(state, changed, repository, url)
    for what, change, says in (
            ("a file changed since SHA256SUMS", None, "does not hold"),
            ("a published version's deb changed", lambda: (resummed(), sign_sums(state, changed)),
             "published already"),
            ("SHA256SUMS.asc by another key", other_signature, "does not verify"),
            ("no SHA256SUMS.asc", no_signature, "not signed")):
        if change:
            change()
        before = files_of(repository)
        refuses(f"release publish with {what}", os.path.join(work, "none"), says, args, env)
        report(f"release publish with {what}: the repository as it was",
               files_of(repository) == before)
    report(f"release publish: the published {deb} kept",
           same_bytes(os.path.join(repository, policy.APT, policy.APT_POOL, deb),
                      os.path.join(release, deb)))


def repository_checked(state, what, repository, earlier=None):
    """check_repository.py over REPOSITORY (against EARLIER, its state
    before, where given), reported as WHAT; returns whether it passed."""
    return ran(f"{what}: check_repository.py reads the repositories whole",
               repository_check(state, repository, earlier), stdout=None, stderr=None)


def repository_check(state, repository, earlier=None):
    """The command of check_repository.py over REPOSITORY (against EARLIER
    where given)."""
    return [PYTHON, os.path.join(HERE, "check_repository.py"), repository, "--key",
            os.path.join(state["keys"], "public.asc"),
            *(["--earlier", earlier] if earlier else [])]


def planted_faults(state, repository, earlier, faults, kind):
    """check_repository.py passes on a copy of REPOSITORY (EARLIER its state
    before) and fails on each of FAULTS, (WHAT, PLANT, SAYS): PLANT(copy)
    plants WHAT in a fresh copy, and a FAIL line of the check must say SAYS.
    KIND names the copies."""
    copy = os.path.join(state["work"], f"planted-{kind}")
    shutil.copytree(repository, copy)
    if not report(f"{kind}: check_repository.py passes on the copy faults are planted in",
                  run(repository_check(state, copy, earlier)).returncode == 0):
        return
    for what, plant, says in faults:
        shutil.rmtree(copy)
        shutil.copytree(repository, copy)
        plant(copy)
        done = run(repository_check(state, copy, earlier))
        failed = [line for line in done.stdout.splitlines() if line.startswith("FAIL")]
        report(f"{kind}: check_repository.py fails on {what}",
               done.returncode != 0 and any(says in line for line in failed),
               "\n".join(failed) or done.stdout)
    shutil.rmtree(copy)


def resigned_apt(state, apt, **fields_):
    """Writes APT's compressed indexes again from each Packages, and its
    Release (with FIELDS_ too, or in place of its own), signed by the
    release key: what a fault planted in an index needs for only the check
    that looks for it to tell."""
    dists = os.path.join(apt, "dists", policy.APT_SUITE)
    for arch in policy.apt_architectures():
        packages = os.path.join(dists, policy.APT_COMPONENT, f"binary-{arch}", "Packages")
        with open(packages, "rb") as f:
            data = f.read()
        for suffix, compress in ((".gz", ["gzip", "-9n"]), (".xz", ["xz", "-9"])):
            with open(packages + suffix, "wb") as f:
                f.write(subprocess.run(compress, input=data, capture_output=True,
                                       check=True).stdout)
    with open(os.path.join(dists, "Release"), "rb") as f:
        old = deb822.Release(f)
    fields = {**policy.APT_RELEASE_FIELDS, "Architectures": old["Architectures"],
              "Date": old["Date"]}
    text = subprocess.run(["apt-ftparchive",
                           *(f"-oAPT::FTPArchive::Release::{k}={v}" for k, v in fields.items()),
                           "release", "."], cwd=dists, capture_output=True, text=True,
                          check=True).stdout
    for name, value in fields_.items():
        name = name.replace("_", "-")
        line = f"{name}: {value}\n"
        text, count = re.subn(rf"^{name}: .*\n", line, text, flags=re.M)
        if not count:
            text = text.replace("\nMD5Sum:", f"\n{line}MD5Sum:", 1)
    with open(os.path.join(dists, "Release"), "w", encoding="utf-8") as f:
        f.write(text)
    for name, clear in (("InRelease", True), ("Release.gpg", False)):
        resign(os.path.join(dists, "Release"), os.path.join(dists, name),
               os.path.join(state["keys"], "gnupg"), clear=clear,
               passphrase=os.path.join(state["keys"], "passphrase"))


def packages_path(apt, arch):
    """The path of binary-ARCH's Packages in the APT repository APT."""
    return os.path.join(apt, "dists", policy.APT_SUITE, policy.APT_COMPONENT,
                        f"binary-{arch}", "Packages")


def write_text(path, text):
    """Writes TEXT to the file at PATH."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def edit_packages(apt, arch, edit):
    """Rewrites binary-ARCH's Packages as EDIT returns it from its
    paragraphs (a list of texts)."""
    path = packages_path(apt, arch)
    with open(path, encoding="utf-8") as f:
        paragraphs = [p for p in f.read().split("\n\n") if p.strip()]
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(p.strip("\n") + "\n\n" for p in edit(paragraphs)))


def apt_faults(state):
    """The faults planted in a copy of the APT repository, each with what
    check_repository.py must say of it: see planted_faults."""
    old = version_of(state)
    other, third = [a for a in policy.apt_architectures() if a != host()][:2]

    def at(copy):
        return os.path.join(copy, policy.APT)

    def changed_after_signing(copy):
        edit_packages(at(copy), other, lambda ps: [p.replace("Priority: optional",
                                                             "Priority: standard") for p in ps])

    def foreign_deb(copy):
        with open(packages_path(at(copy), third), encoding="utf-8") as f:
            extra = f.read().replace(f"Architecture: {third}\n", f"Architecture: {other}\n")
        edit_packages(at(copy), other, lambda ps: ps + [extra])
        resigned_apt(state, at(copy))

    def second_key(copy):
        key = subprocess.run(["gpg", "--batch", "--export"], capture_output=True,
                             env=dict(os.environ, GNUPGHOME=other_key(state)),
                             check=True).stdout
        with open(os.path.join(at(copy), policy.APT_KEYRING), "ab") as f:
            f.write(key)

    def outside_pool(copy):
        deb = artifact_names(state, "deb", host())[0]
        os.makedirs(os.path.join(at(copy), "elsewhere"))
        os.rename(os.path.join(at(copy), policy.APT_POOL, deb),
                  os.path.join(at(copy), "elsewhere", deb))
        edit_packages(at(copy), host(), lambda ps: [
            p.replace(f"Filename: {policy.APT_POOL}/{deb}", f"Filename: elsewhere/{deb}")
            for p in ps])
        resigned_apt(state, at(copy))

    def newest_only(copy):
        edit_packages(at(copy), host(), lambda ps: [p for p in ps
                                                    if f"\nVersion: {old}\n" not in p])
        resigned_apt(state, at(copy))

    def pruned(copy):
        for arch in policy.apt_architectures():
            os.remove(os.path.join(at(copy), policy.APT_POOL,
                                   artifact_names(state, "deb", arch)[0]))
            edit_packages(at(copy), arch, lambda ps: [p for p in ps
                                                      if f"\nVersion: {old}\n" not in p])
        resigned_apt(state, at(copy))

    def release_with(**fields):
        """A plant of Release with FIELDS, signed again."""
        return lambda copy: resigned_apt(state, at(copy), **fields)

    def entry_with(text):
        """A plant of the machine's entries with the field TEXT too."""
        def plant(copy):
            edit_packages(at(copy), host(), lambda ps: [p + f"\n{text}" for p in ps])
            resigned_apt(state, at(copy))
        return plant

    def release_gpg_by_another(copy):
        dists = os.path.join(at(copy), "dists", policy.APT_SUITE)
        resign(os.path.join(dists, "Release"), os.path.join(dists, "Release.gpg"),
               other_key(state), clear=False)
    return [
        (f"binary-{other}/Packages changed after signing", changed_after_signing,
         "Release's SHA256: every index file"),
        (f"binary-{other}/Packages listing the {third} deb", foreign_deb,
         f"_{third}.deb in the pool, of {other}"),
        (f"{policy.APT_KEYRING} holding a second key", second_key,
         f"{policy.APT_KEYRING}: exactly the release key"),
        ("a Filename outside the pool", outside_pool, f"binary-{host()}: elsewhere/"),
        ("an index listing only the newest version", newest_only,
         "every file of the pool a deb the indexes list"),
        ("a pool pruned of the earlier version, and its indexes", pruned,
         "every deb published before still there"),
        ("Release.gpg signed by another key", release_gpg_by_another,
         "Release.gpg verifies Release"),
        ("Release with a Valid-Until passed", release_with(Valid_Until="Sat, 01 Jan 2000 "
                                                           "00:00:00 UTC"),
         "Release has the declared fields alone"),
        ("Release with NotAutomatic: yes", release_with(NotAutomatic="yes"),
         "Release has the declared fields alone"),
        ("Release dated 2100", release_with(Date="Fri, 01 Jan 2100 00:00:00 UTC"),
         "Release's Date"),
        ("an entry depending on what nothing provides", entry_with("Depends: libnone9"),
         f"binary-{host()}: {policy.APT_POOL}/"),
        ("an entry with Conflicts: libc6 and Essential: yes",
         entry_with("Conflicts: libc6\nEssential: yes"), f"binary-{host()}: {policy.APT_POOL}/"),
        ("an entry whose Size is no number",
         lambda copy: (edit_packages(at(copy), host(), lambda ps: [
             re.sub(r"^Size: \d+", "Size: 12k", p, flags=re.M) for p in ps]),
             resigned_apt(state, at(copy))),
         "apt: read to the end without an error"),
        ("a file of no index in apt/",
         lambda copy: shutil.copy(os.path.join(at(copy), policy.APT_SOURCES),
                                  os.path.join(at(copy), "install.sh")),
         f"apt: dists/{policy.APT_SUITE}, {policy.APT_POOL}"),
        (f"{policy.APT_SOURCES} naming another site, as the rules write it",
         lambda copy: write_text(os.path.join(at(copy), policy.APT_SOURCES),
                                 policy.apt_sources("https://example.net/")),
         "name one site"),
        ("a site without veko.json",
         lambda copy: os.remove(os.path.join(copy, policy.SITE_SCOOP)),
         f"site: {policy.SITE_SCOOP}"),
        (f"a file in {old}/ that its SHA256SUMS does not list",
         lambda copy: shutil.copy(os.path.join(copy, policy.SITE_KEY), os.path.join(copy, old)),
         f"site: {old}/ signed by the key"),
    ]


def apt_repository(state):
    """In a fresh Debian root, the README's commands install veko from the
    signed APT repository with its keyring and sources file; apt upgrades it to the later
    version once that is published, and refuses an index signed by another
    key or a Packages file changed after signing."""
    if not is_root():
        return skip("not root, so apt was not run in a Debian root")
    work = state["work"]
    repository = os.path.join(work, "apt-published")
    with served(repository) as url:
        if not publish(state, state["signed"], repository, url):
            return 1
        root = os.path.join(work, "apt-root")
        # A cache of its own: the rebuild, running beside, syncs its own in
        # and out.
        cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or
                             os.path.expanduser("~/.cache"), "veko", "apt-root-debs")
        os.makedirs(cache, exist_ok=True)
        if not ran("apt: a fresh Debian 12 root (mmdebstrap)",
                   ["mmdebstrap", "--mode=root", "--variant=apt", "--format=directory",
                    "--skip=download/empty", "--include=curl,gpg,sudo",
                    # The user's answers to apt's questions.
                    "--aptopt=APT::Get::Assume-Yes \"true\"",
                    "--setup-hook=mkdir -p \"$1/var/cache/apt/archives\"",
                    f"--setup-hook=sync-in {cache} /var/cache/apt/archives",
                    f"--customize-hook=sync-out /var/cache/apt/archives {cache}",
                    # Only veko's repository from now on.
                    "--customize-hook=rm -rf \"$1/etc/apt/sources.list\" "
                    "\"$1/etc/apt/sources.list.d\"/*",
                    "bookworm", root, *host_sources()]):
            return 1
        apt = os.path.join(repository, "apt")

        def inside(what, command):
            return ran(f"apt: {what}", ["chroot", root, "env", "-i",
                                        "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                                        "DEBIAN_FRONTEND=noninteractive", "bash", "-ec",
                                        command])

        # The README's commands, as a user runs them.
        with open(os.path.join(state["a"], "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme.split("\n### Debian, Ubuntu and other systems with APT\n")[1]
        commands = re.search(r"^```sh\n(.*?)^```$", section, re.M | re.S).group(1)
        expected = expected_report()
        home = os.path.join(root, "root")
        before = set(files_of(home))
        inside("README's commands install veko from the repository, then veko 377o prints "
               "the conversion",
               f"cd /root && repo={q(url)}\n{commands}"
               f"test \"$(veko 377o)\" = {q(expected.rstrip(chr(10)))}\n"
               f"test \"$(dpkg-query -W -f='${{Version}}' veko)\" = {q(version_of(state))}")
        # What they leave in the user's home, where they ran, is what the
        # README says they leave: gpg's keyring and the two downloads.
        left = sorted(set(files_of(home)) - before)
        words = section.split("\n### ")[0]
        said = [name for name in left if f"`{os.path.basename(name)}`" not in words]
        report(f"apt: README's commands leave in the home what README says they do "
               f"({', '.join(left)})", left and not said, f"not said: {said}")
        deb = artifact_names(state, "deb", host())[0]
        fetched = os.path.join(root, "var", "cache", "apt", "archives", deb)
        report(f"apt: the deb apt fetched is the signed release's {deb}, byte for byte",
               os.path.exists(fetched) and
               same_bytes(fetched, os.path.join(state["signed"], deb)))
        repository_checked(state, "apt: the signed release published", repository)
        earlier = os.path.join(work, "apt-published-first")
        shutil.copytree(repository, earlier)
        if not publish(state, signed_later(state, "later-signed-apt"), repository, url):
            return 1
        repository_checked(state, "apt: the later version published", repository, earlier)
        inside(f"the later version published: apt-get update && apt-get upgrade gives "
               f"{state['later_version']}",
               f"apt-get update -q && apt-get upgrade -y -q && "
               f"test \"$(dpkg-query -W -f='${{Version}}' veko)\" = "
               f"{q(state['later_version'])} && veko 377o >/dev/null")
        publish_refusals(state, os.path.join(work, "later-signed-apt"), repository, url)
        planted_faults(state, repository, earlier, apt_faults(state), "apt")
        dists = os.path.join(apt, "dists", "stable")
        saved = os.path.join(work, "apt-saved")
        shutil.copytree(dists, saved)
        release = os.path.join(dists, "Release")
        resign(release, os.path.join(dists, "InRelease"), other_key(state), clear=True)
        resign(release, release + ".gpg", other_key(state), clear=False)
        refused = update_afresh(root)
        report("apt: an index signed by another key is refused by apt-get update",
               refused.returncode != 0 and "NO_PUBKEY" in refused.stdout, refused.stdout)
        shutil.rmtree(dists)
        shutil.copytree(saved, dists)
        # One field of this machine's Packages changed, in every form of it.
        packages = os.path.join(dists, "main", f"binary-{host()}", "Packages")
        with open(packages, "rb") as f:
            # Of the same size, so that only its checksum tells.
            data = f.read().replace(b"\nPriority: optional\n", b"\nPriority: standard\n", 1)
        for name, compress in ((packages, None), (packages + ".gz", ["gzip", "-9n"]),
                               (packages + ".xz", ["xz", "-9"])):
            with open(name, "wb") as f:
                f.write(subprocess.run(compress, input=data, capture_output=True,
                                       check=True).stdout if compress else data)
        refused = update_afresh(root)
        # The checksums and sizes of the signed Release, which the
        # compressed forms' sizes may already fail.
        report("apt: a Packages file changed after signing is refused by apt-get update",
               refused.returncode != 0 and re.search(
                   r"Hash Sum mismatch|File has unexpected size", refused.stdout),
               refused.stdout)
        inside("apt-get remove --purge veko removes it",
               "apt-get remove --purge -y -q veko && ! command -v veko && "
               "! dpkg-query -W veko 2>/dev/null | grep -q .")
    return 0


def resigned_repomd(state, rpm):
    """Signs RPM's repomd.xml again with the release key."""
    repomd = os.path.join(rpm, "repodata", "repomd.xml")
    resign(repomd, repomd + ".asc", os.path.join(state["keys"], "gnupg"), clear=False,
           passphrase=os.path.join(state["keys"], "passphrase"))


def rpm_faults(state):
    """The faults planted in a copy of the RPM repository, each with what
    check_repository.py must say of it: see planted_faults."""
    name = next(n for n in artifact_names(state, "rpm") if n != host_rpm(state))
    entry = f"{policy.RPM_PACKAGES}/{name} in packages/"

    def at(copy):
        return os.path.join(copy, policy.RPM)

    def missing(copy):
        os.remove(os.path.join(at(copy), policy.RPM_PACKAGES, name))

    def wrong_checksum(copy):
        sum_ = sha256_of(os.path.join(at(copy), policy.RPM_PACKAGES, name))
        edit_primary(copy, lambda plain: plain.replace(sum_.encode(), sum_[::-1].encode()))

    def package_edited(edit):
        """A plant that applies EDIT to the text of NAME's package in
        primary.xml."""
        def plant(copy):
            def edited(plain):
                text = plain.decode()
                at_ = text.index(f'<location href="{policy.RPM_PACKAGES}/{name}"')
                start = text.rindex("<package ", 0, at_)
                end = text.index("</package>", at_)
                return (text[:start] + edit(text[start:end]) + text[end:]).encode()
            edit_primary(copy, edited)
        return plant

    def edit_primary(copy, edit, kind="primary"):
        """Rewrites the index KIND as EDIT returns it from its bytes, with
        repomd.xml's sums and sizes of it, signed again."""
        repomd = os.path.join(at(copy), "repodata", "repomd.xml")
        with open(repomd, encoding="utf-8") as f:
            text = f.read()
        href = re.search(rf'<data type="{kind}">.*?<location href="([^"]+)"', text,
                         re.S).group(1)
        with open(os.path.join(at(copy), href), "rb") as f:
            plain = gzip.decompress(f.read())
        wrong = edit(plain)
        packed = gzip.compress(wrong, mtime=0)
        with open(os.path.join(at(copy), href), "wb") as f:
            f.write(packed)
        block = re.search(rf'<data type="{kind}">.*?</data>', text, re.S).group(0)
        new = block
        for tag, data in (("checksum", packed), ("open-checksum", wrong)):
            new = re.sub(rf"(<{tag} type=\"sha256\">)[0-9a-f]+", rf"\g<1>"
                         f"{hashlib.sha256(data).hexdigest()}", new)
        for tag, data in (("size", packed), ("open-size", wrong)):
            new = re.sub(rf"<{tag}>\d+", f"<{tag}>{len(data)}", new)
        with open(repomd, "w", encoding="utf-8") as f:
            f.write(text.replace(block, new))
        resigned_repomd(state, at(copy))

    def by_another(copy):
        subprocess.run(["rpmsign", "--resign", "--define", f"__gpg {shutil.which('gpg')}",
                        "--define", "_gpg_name someone else",
                        os.path.join(at(copy), policy.RPM_PACKAGES, name)],
                       env=dict(os.environ, GNUPGHOME=other_key(state)), check=True,
                       capture_output=True)
        subprocess.run(["createrepo_c", "--quiet", "--update", at(copy)], check=True)
        resigned_repomd(state, at(copy))

    def repomd_in_2100(copy):
        repomd = os.path.join(at(copy), "repodata", "repomd.xml")
        with open(repomd, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"<(revision|timestamp)>\d+<", r"<\g<1>>4102444800<", text)
        with open(repomd, "w", encoding="utf-8") as f:
            f.write(text)
        resigned_repomd(state, at(copy))

    def second_key(copy):
        key = subprocess.run(["gpg", "--batch", "--armor", "--export"], capture_output=True,
                             env=dict(os.environ, GNUPGHOME=other_key(state)),
                             check=True).stdout
        with open(os.path.join(at(copy), policy.RPM_KEY), "ab") as f:
            f.write(key)
    return [
        (f"the index naming {name}, missing", missing, entry),
        (f"{name}'s checksum wrong in primary.xml", wrong_checksum, entry),
        (f"{name} signed by another key", by_another, entry),
        (f"{policy.RPM_KEY} holding a second key", second_key,
         f"{policy.RPM_KEY}: exactly the release key"),
        ("repomd.xml of a revision in 2100", repomd_in_2100, "rpm: repomd.xml's revision"),
        (f"{name} of epoch 7 in primary.xml",
         package_edited(lambda text: text.replace('epoch="0" ver=', 'epoch="7" ver=', 1)),
         f"{policy.RPM_PACKAGES}/{name}: primary.xml's elements"),
        (f"{name} obsoleting glibc and requiring what nothing provides, in primary.xml",
         package_edited(lambda text: text.replace(
             "</rpm:provides>", '</rpm:provides><rpm:requires><rpm:entry name="libnone.so.9"/>'
             '</rpm:requires><rpm:obsoletes><rpm:entry name="glibc"/></rpm:obsoletes>', 1)),
         f"{policy.RPM_PACKAGES}/{name}: primary.xml's dependencies"),
        (f"{name} providing /usr/bin/sudo, a licence and a home page of its own, in "
         f"primary.xml",
         package_edited(lambda text: re.sub(
             r"<url>[^<]*</url>", "<url>https://example.net/</url>",
             text.replace("<file>/usr/bin/veko</file>",
                          "<file>/usr/bin/veko</file><file>/usr/bin/sudo</file>", 1).replace(
                 "<rpm:license>", "<rpm:license>MIT OR ", 1), count=1)),
         "rpm: repomd.xml's primary, opened, what createrepo_c makes of packages/"),
        ("a file of no rpm's added to filelists.xml",
         lambda copy: edit_primary(copy, lambda plain: plain.replace(
             b"<file>/usr/bin/veko</file>",
             b"<file>/usr/bin/veko</file><file>/usr/sbin/sshd</file>", 1), "filelists"),
         "rpm: repomd.xml's filelists, opened, what createrepo_c makes of packages/"),
    ]


# Where dnf and rpm keep their own state in a root they install into.
DNF_STATE = ("etc/dnf", "root", "var")


def left_in_dnf_root(state, root):
    """What is in ROOT, a root dnf installed veko into and removed it from,
    but dnf's and rpm's own state and the folders of the system's layout
    that hold the rpm's files (a system's own package owns those), which the
    empty root lacked: none of them named after the package, whose own
    folders its rpm owns."""
    layout = set()
    for row in model(state, "table", "files", "component", "path"):
        if row["component"] in ("system", "licenses"):
            parts = row["path"].split("/")[:-1]
            layout |= {"/".join(parts[:n]) for n in range(1, len(parts) + 1)
                       if parts[n - 1] != "veko" and "veko" not in parts[:n]}
    left = []
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.relpath(os.path.join(top, name), root)
            if not path.startswith(tuple(f"{s}/" for s in DNF_STATE)) and \
                    path not in DNF_STATE and path not in layout and \
                    not any(s.startswith(f"{path}/") for s in DNF_STATE):
                left.append(path)
    return sorted(left)


def rpm_repository(state):
    """dnf installs veko into an empty root from the signed RPM repository
    with its repo file, asking for the release key twice (index, packages);
    once the later version is published and the repo file's metadata_expire
    has passed, a plain dnf upgrade takes it, asking for no key; dnf removes
    it, and refuses an unsigned package and a changed repomd.xml."""
    if not is_root():
        return skip("not root, so dnf did not install into a root")
    if host_rpm(state) is None:
        print(f"note: no rpm for {host()}, so dnf installed none")
        return 0
    work = state["work"]
    repository = os.path.join(work, "rpm-published")
    with served(repository) as url:
        if not publish(state, state["signed"], repository, url):
            return 1
        rpm_dir = os.path.join(repository, "rpm")
        root, repos = os.path.join(work, "dnf-root"), os.path.join(work, "dnf-repos")
        os.makedirs(repos)
        os.makedirs(os.path.join(work, "dnf-log"))
        shutil.copy(os.path.join(rpm_dir, "veko.repo"), repos)
        dnf = ["dnf", "-y", "--installroot", root, f"--setopt=reposdir={repos}",
               f"--setopt=cachedir={os.path.join(work, 'dnf-cache')}", "--releasever=12",
               "--setopt=logdir=" + os.path.join(work, "dnf-log")]

        def installed():
            return run(["rpm", "--root", root, "-q", "--queryformat", "%{VERSION}",
                        "veko"]).stdout.strip()

        expected = expected_report()
        veko = os.path.join(root, "usr", "bin", "veko")
        # What the repository serves is the release's rpm, signed: the same
        # header and payload, and a signature by the release's key.
        rpm_name = host_rpm(state)
        served_rpm = os.path.join(rpm_dir, "packages", rpm_name)

        def header(path):
            return run(["rpm", "-qp", "--queryformat", "%{SHA256HEADER} %{PAYLOADDIGEST}",
                        path], stderr=subprocess.DEVNULL).stdout
        keyring = os.path.join(work, "rpm-keyring")
        subprocess.run(["rpmkeys", "--dbpath", keyring, "--import",
                        os.path.join(rpm_dir, "RPM-GPG-KEY-veko")], check=True)
        checked = run(["rpmkeys", "--dbpath", keyring, "--checksig", served_rpm]).stdout
        report(f"rpm: the repository's {rpm_name} is the release's with a signature by "
               f"its key ({checked.strip()})",
               header(served_rpm) == header(os.path.join(state["signed"], rpm_name)) and
               header(served_rpm).strip() and
               re.search(r": digests signatures OK$", checked, re.M))
        repository_checked(state, "rpm: the signed release published", repository)
        earlier = os.path.join(work, "rpm-published-first")
        shutil.copytree(repository, earlier)

        def keys_imported(what, done, asked):
            # dnf 4 keeps the key of a repository's index in a keyring of
            # its own, apart from rpm's database, which checks the packages:
            # it asks for the one key once for each, the first time only.
            prompts = re.findall(r"^Importing GPG key .*\n.*\n Fingerprint: (.*)$",
                                 done.stdout, re.M)
            keys = run(["rpm", "--root", root, "-q", "gpg-pubkey"]).stdout.split()
            report(f"rpm: {what}: dnf asked for the release key {asked} times "
                   f"({len(prompts)}), and rpm's database holds it alone ({' '.join(keys)})",
                   done.returncode == 0 and len(prompts) == asked and
                   all(p.replace(" ", "") == state["key"] for p in prompts) and
                   len(keys) == 1 and
                   keys[0].startswith(f"gpg-pubkey-{state['key'][-8:].lower()}-"),
                   done.stdout)
        keys_imported("dnf install veko", run(dnf + ["install", "veko"]), 2)
        report(f"rpm: veko {version_of(state)} installed, and veko 377o prints the conversion",
               installed() == version_of(state) and
               run([veko, "377o"]).stdout == expected)
        if not publish(state, signed_later(state, "later-signed-rpm"), repository, url):
            return 1
        repository_checked(state, "rpm: the later version published", repository, earlier)
        planted_faults(state, repository, earlier, rpm_faults(state), "rpm")
        # dnf reads its cached index until the repo file's metadata_expire
        # has passed, then fetches it again: a plain dnf upgrade keeps the
        # version it has before then, and takes the later one after.
        run(dnf + ["upgrade"])
        report(f"rpm: a plain dnf upgrade before {policy.RPM_METADATA_EXPIRE} keeps "
               f"{version_of(state)}", installed() == version_of(state))
        later = ["faketime", "-f", f"+{policy.RPM_METADATA_EXPIRE_SECONDS + 60}s"]
        keys_imported(f"{policy.RPM_METADATA_EXPIRE} later, a plain dnf upgrade",
                      run(later + dnf + ["upgrade"]), 0)
        report(f"rpm: veko {state['later_version']} installed", installed() ==
               state["later_version"])
        ran("rpm: dnf remove veko", later + dnf + ["remove", "veko"])
        report("rpm: removed", installed() != state["later_version"] and
               not os.path.exists(veko))
        left = left_in_dnf_root(state, root)
        report("rpm: dnf remove veko leaves no file or folder of it in the root, which "
               "was empty", not left, "\n".join(left))
        # The later rpm as built, unsigned, in the signed one's place, in an
        # index signed again with the repository's key.
        later_rpm = next(n for n in os.listdir(state["later"]) if n.endswith(".rpm"))
        shutil.copy(os.path.join(state["later"], later_rpm),
                    os.path.join(rpm_dir, "packages", later_rpm))
        subprocess.run(["createrepo_c", "--quiet", "--update", rpm_dir], check=True)
        repomd = os.path.join(rpm_dir, "repodata", "repomd.xml")
        resign(repomd, repomd + ".asc", os.path.join(state["keys"], "gnupg"), clear=False,
               passphrase=os.path.join(state["keys"], "passphrase"))
        refused = run(dnf + ["--refresh", "install", "veko"])
        report("rpm: an unsigned package is refused by dnf install",
               refused.returncode != 0 and "is not signed" in refused.stdout and
               not os.path.exists(veko), refused.stdout)
        with open(os.path.join(rpm_dir, "repodata", "repomd.xml"), "a",
                  encoding="utf-8") as f:
            f.write("<!-- changed -->\n")
        refused = run(dnf + ["--refresh", "install", "veko"])
        report("rpm: a repomd.xml changed after signing is refused by dnf",
               refused.returncode != 0 and "GPG signature verification error" in refused.stdout
               and not os.path.exists(veko), refused.stdout)
    return 0


def msi_installer(state):
    """Under wine, as a user does it: msiexec installs the signed win64
    installer for the machine, a new console finds veko on the system's PATH
    and converts, Installed apps has it with its publisher and home page; the
    later version's installer replaces it, and a new console runs the later
    veko; msiexec /x removes every file. The system's PATH has one veko
    entry and no empty one while veko is installed, and is again, byte for
    byte, what it was before once it is removed. Whatever happens, the step
    ends in a verdict, with every wine process it started ended."""
    root = os.path.join(state["work"], "msi-wine")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "prefix"))
    os.makedirs(os.path.join(root, "tmp"))
    # A prefix and a server of the step's own (its socket under TMPDIR);
    # not persistent, so that wineserver -w returns once the last of the
    # prefix's processes, msiexec's service too, has ended.
    env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"),
               TMPDIR=os.path.join(root, "tmp"), WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8", DISPLAY="")
    env.pop("LD_PRELOAD", None)
    times = {}
    try:
        msi_sessions(state, env, root, times)
    except Exception as error:  # whatever failed, the step ends in a verdict
        report("msi: the installer's check ran to its end", False,
               f"{type(error).__name__}: {error}")
    finally:
        started = time.monotonic()
        for option in ("-k", "-w"):
            try:
                subprocess.run(["wineserver", option], env=env, check=False, timeout=120,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
        times["stopping wine"] = time.monotonic() - started
    left = [f"{pid} {command}"
            for pid, command in wine_prefix.processes(env["WINEPREFIX"]).items()]
    report(f"msi: no wine process of the step left ({len(left)})", not left, left)
    shutil.rmtree(root, ignore_errors=True)
    print("note: msi_installer took " +
          ", ".join(f"{what} {seconds:.0f} s" for what, seconds in times.items()))
    return 0


def msi_sessions(state, env, root, times):
    """msi_installer's installs, upgrade and removal in the prefix of ENV,
    each step's seconds added to TIMES."""
    drive = os.path.join(env["WINEPREFIX"], "drive_c")
    folder = os.path.join(drive, "Program Files", "veko")
    entry = "C:\\Program Files\\veko\\"
    installer = os.path.join(state["signed"],
                             artifact_names(state, "msi", installer_target(state))[0])
    later = os.path.join(state["later"], state["later_installer"])

    def wine(*args):
        # A new console each time (a process started from outside wine
        # reads the system's environment anew), and then waited for until
        # every process of the prefix has ended.
        done = run(["wine", *args], env=env, stderr=subprocess.DEVNULL, timeout=600)
        subprocess.run(["wineserver", "-w"], env=env, check=False, timeout=600)
        return done

    def timed(what, *args):
        started = time.monotonic()
        done = wine(*args)
        times[what] = time.monotonic() - started
        return done

    def system_path():
        # The value as the registry holds it, with its type.
        said = wine("reg", "query", r"HKLM\System\CurrentControlSet\Control"
                    r"\Session Manager\Environment", "/v", "PATH").stdout
        found = re.search(r"^ +PATH +(REG_\w+) +(.*?)\r?$", said, re.M)
        return (found.group(1), found.group(2)) if found else None

    def installed_apps():
        # What Windows keeps of each installed product, in the registry's
        # 64-bit view, where a win64 installer writes it.
        said = wine("reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion"
                    r"\Uninstall", "/s", "/reg:64").stdout.replace("\r", "")
        entries, key = {}, None
        for line in said.splitlines():
            if line.startswith("HKEY_"):
                key = line.rsplit("\\", 1)[-1]
                entries[key] = {}
            elif key and re.match(r"^    \S", line):
                fields = re.split(r"    ", line.strip(), maxsplit=2)
                entries[key][fields[0]] = fields[2] if len(fields) == 3 else ""
        return entries

    def path_sound(when, before):
        # One veko entry, no empty one, the others as they were.
        path = system_path()
        entries = path[1].split(";") if path else []
        others = [e for e in entries if "veko" not in e.lower()]
        return report(f"msi: {when}, the system's PATH has one veko entry, {entry}, no empty "
                      f"entry, and the others as before ({path})",
                      path is not None and path[0] == before[0] and
                      [e for e in entries if "veko" in e.lower()] == [entry] and
                      "" not in entries and others == before[1].split(";"))

    def holds(what, files):
        # Program Files\veko holds FILES (a folder's), byte for byte.
        names = sorted(os.listdir(files))
        return report(f"msi: {what}: Program Files\\veko holds {' '.join(names)}, byte for byte",
                      os.path.isdir(folder) and sorted(os.listdir(folder)) == names and
                      all(same_bytes(os.path.join(folder, n), os.path.join(files, n))
                          for n in names))

    def converts(when):
        converted = wine("cmd", "/c", "veko", "377o").stdout
        return report(f"msi: {when}, a new console finds veko on PATH, and veko 377o prints "
                      "the conversion", converted == expected_report(), repr(converted))

    if not report(f"msi: the installers, {os.path.basename(installer)} signed and "
                  f"{os.path.basename(later)} of the later step",
                  os.path.isfile(installer) and os.path.isfile(later)):
        return
    started = time.monotonic()
    wine("wineboot", "--init")
    times["wineboot"] = time.monotonic() - started
    before = system_path()
    if not report(f"msi: the system's PATH before, no empty entry in it ({before})",
                  before is not None and "" not in before[1].split(";")):
        return
    zipped = os.path.join(root, "zip")
    zip_name = artifact_names(state, "zip", installer_target(state))[0]
    subprocess.run(["unzip", "-q", os.path.join(state["signed"], zip_name), "-d", zipped],
                   check=True)
    good = report("msi: msiexec /i, for the machine, with no questions",
                  timed("install", "msiexec", "/i", installer, "/qn").returncode == 0)
    converts("installed")
    holds("installed", os.path.join(zipped, zip_name[:-len(".zip")]))
    path_sound("installed", before)
    product = msi.properties(installer).get("ProductCode")
    entry_of = installed_apps().get(product, {})
    report(f"msi: Installed apps lists veko {version_of(state)}, its publisher, contact "
           f"and home page ({entry_of.get('DisplayName')} {entry_of.get('DisplayVersion')})",
           (entry_of.get("DisplayName"), entry_of.get("DisplayVersion"),
            entry_of.get("Publisher"), entry_of.get("Contact"),
            entry_of.get("URLInfoAbout")) ==
           ("veko", version_of(state), "the Veko developers", MAINTAINER, HOMEPAGE))
    if not good:
        return
    later_files = os.path.join(root, "later")
    subprocess.run(["msiextract", "-C", later_files, later], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report(f"msi: msiexec /i of the later version {state['later_version']}",
           timed("upgrade", "msiexec", "/i", later, "/qn").returncode == 0)
    apps = installed_apps()
    new_product = msi.properties(later).get("ProductCode")
    report(f"msi: upgraded in place: Installed apps has {state['later_version']} alone",
           product not in apps and
           apps.get(new_product, {}).get("DisplayVersion") == state["later_version"])
    holds(f"upgraded to {state['later_version']}",
          next(d for d, _, names in os.walk(later_files) if "veko.exe" in names))
    path_sound("upgraded", before)
    converts("upgraded")
    report("msi: msiexec /x of the later version's installer removes it",
           timed("removal", "msiexec", "/x", later, "/qn").returncode == 0)
    left = [os.path.relpath(os.path.join(d, n), drive)
            for d, _, names in os.walk(drive) for n in names
            if "veko" in os.path.relpath(os.path.join(d, n), drive).lower()]
    report(f"msi: removed, no file of veko left ({left}), nor its entry in Installed apps",
           not left and not os.path.exists(folder) and new_product not in installed_apps())
    after = system_path()
    report(f"msi: removed, the system's PATH is byte for byte what it was before ({after})",
           after == before, f"before {before}")
