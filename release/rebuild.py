# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Makes a release again from its build record and compares every checksum.

It reads RELEASE_DIR's veko-VERSION.buildinfo (release/record.py), makes a
fresh Debian 12 root with mmdebstrap, installs there exactly the packages
the record names at their versions (and checks that dpkg has each one),
and makes the release inside it with `release make` from RELEASE_DIR's
own source tarball, with the record's SOURCE_DATE_EPOCH and settings; each
sysroot takes the C library's packages at the record's versions, which
`release make --sysroot-versions` reads from a JSON file. The tests
are built, as they were for the release, but not run
(VEKO_RELEASE_TESTS=off): they ran when the release was made, and their
emulators change no byte. Then the new SHA256SUMS must equal RELEASE_DIR's,
line for line. SHA256SUMS.asc, a signature with its own time, is left out,
and so is a signed release's Authenticode, which needs the signer's key: a
signed release's zips differ.

The packages come from the mirrors given (as mmdebstrap takes them: a
"deb ..." line, a URL or a sources file), by default this machine's apt
sources. Before any root is made, the mirrors' indexes are read for every
recorded version; where some have left the archive, the rebuild stops and
names them. They are in a snapshot of the archive from a time they were in
it: VEKO_SNAPSHOT=YYYYMMDDTHHMMSSZ takes snapshot.debian.org's archive and
security archive at that time in place of this machine's sources (any
MIRROR given is added to them), or give such a mirror yourself.

A local repository, named as a "deb [trusted=yes] file:/DIR ./" mirror, is
copied into the rebuild's own folder, which mmdebstrap's unshare mode can
read, and from there into the root at that same path, so that the
release's own apt reads it there too.

The packages downloaded are kept for the next run in VEKO_REBUILD_CACHE
(by default ~/.cache/veko/debs), and taken from there first; the mirrors'
indexes, beside it in rebuild-apt, are fetched again only where changed.

Runs as root in mmdebstrap's root mode, or as another user in its unshare
mode, which needs user namespaces, newuidmap and newgidmap of Debian's
uidmap and ranges of one's own in /etc/subuid and /etc/subgid; --mode asks
for one of them (unshare as root too). Where the mode cannot be had here,
the rebuild stops at once, saying why. The root is made in a temporary
folder and removed at the end; the new release is left in VEKO_REBUILD_OUT
where that is set.

Usage: python3 -m release rebuild [--mode root|unshare] RELEASE_DIR [MIRROR...]
"""

import fcntl
import getpass
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from release import model
from release import record as records
from release import sysroot

SNAPSHOT = "http://snapshot.debian.org/archive"
# The suites a release's build machine has, by the archive that holds them.
SNAPSHOT_SUITES = (("debian", "bookworm"), ("debian", "bookworm-updates"),
                   ("debian-security", "bookworm-security"))

# Inside the fresh root, where nothing but the record's packages and the
# release's tarball is: this tree's package is not there, so what runs there
# is a script of its own. The tarball is unpacked as a commit of its own
# (`release make` makes a release of a commit, whose files the tarball is),
# and the release made with nothing but the record's settings in the
# environment. Any package that apt chose to meet a dependency another way
# than the recording machine had it (usrmerge for usr-is-merged, say) goes
# again.
INSIDE = """\
set -euo pipefail
cd /root
cut -d= -f1 recorded | sort >recorded-names
dpkg-query -W -f='${Package}\\n' | sort -u | comm -23 - recorded-names >extra
if [ -s extra ]; then
  echo "rebuild: removing what the record does not name: $(tr '\\n' ' ' <extra)"
  xargs apt-get purge -y -q <extra >/dev/null
fi
dpkg-query -W -f='${Package}=${Version}\\n' >installed
tar -xzf "$TARBALL"
cd "${TARBALL%.tar.gz}"
git init -q
git add -A -f
git -c user.name=rebuild -c user.email=rebuild@localhost commit -q -m rebuild
/usr/bin/python3 -I release make --sysroot-versions /root/sysroot-versions.json /root/out
"""

# apt's cache of the indexes, kept for the next run even where this
# machine's apt keeps none (as Debian's container images have it); given on
# the command line, which alone comes after apt.conf.d.
KEEP_CACHE = ("-o", "Dir::Cache::pkgcache=pkgcache.bin",
              "-o", "Dir::Cache::srcpkgcache=srcpkgcache.bin")


class Refused(Exception):
    """The rebuild cannot be made; the message says why, in one line."""


def default_mode(uid):
    """The mode a rebuild by UID takes where none is asked for."""
    return "root" if uid == 0 else "unshare"


def mode(uid, user, found, namespaces, subids, wanted=None):
    """Returns ("root" or "unshare", "") where mmdebstrap can make a root in
    the mode WANTED (by default default_mode's), or (None, why) where it
    cannot: UID and USER are the caller's, FOUND the set of the commands on
    PATH, NAMESPACES whether `unshare --user` works, SUBIDS the text of
    /etc/subuid and of /etc/subgid."""
    wanted = wanted or default_mode(uid)
    if "mmdebstrap" not in found:
        return None, "mmdebstrap is not installed"
    if wanted == "root":
        return ("root", "") if uid == 0 else (None, "not root, so no root mode")
    why = "not root, and" if uid else "in unshare mode,"
    if not namespaces:
        return None, f"{why} user namespaces are not allowed here"
    missing = [c for c in ("newuidmap", "newgidmap") if c not in found]
    if missing:
        return None, f"{why} {' and '.join(missing)} (Debian's uidmap) not found"
    for name, text in zip(("/etc/subuid", "/etc/subgid"), subids):
        owners = {line.split(":")[0] for line in text.splitlines() if ":" in line}
        if user not in owners and str(uid) not in owners:
            return None, f"{why} {name} gives {user} no range"
    return "unshare", ""


def read_text(path):
    """Returns the text of PATH, or "" where there is none."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def this_mode(wanted=None, uid=None, user=None, as_user=list):
    """Returns this machine's (mode, why) for the mode WANTED, as mode()
    says, for the user UID named USER (by default the caller), whose
    commands AS_USER(ARGS) runs as that user."""
    uid = os.getuid() if uid is None else uid
    user = user or getpass.getuser()
    found = {c for c in ("mmdebstrap", "newuidmap", "newgidmap") if shutil.which(c)}
    namespaces = (wanted or default_mode(uid)) == "unshare" and subprocess.run(
        as_user(["unshare", "--user", "true"]), check=False,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    return mode(uid, user, found, namespaces,
                (read_text("/etc/subuid"), read_text("/etc/subgid")), wanted)


def host_sources():
    """This machine's apt sources files, as mmdebstrap takes them."""
    folder = "/etc/apt/sources.list.d"
    names = ["/etc/apt/sources.list"]
    if os.path.isdir(folder):
        names += sorted(os.path.join(folder, n) for n in os.listdir(folder)
                        if n.endswith((".list", ".sources")))
    return [n for n in names if os.path.isfile(n) and os.path.getsize(n)]


def snapshot_mirrors(stamp):
    """Returns the mirrors of snapshot.debian.org's archives at STAMP
    (YYYYMMDDTHHMMSSZ); raises Refused on another form."""
    if not re.fullmatch(r"\d{8}T\d{6}Z", stamp):
        raise Refused(f"VEKO_SNAPSHOT={stamp} is not a time as YYYYMMDDTHHMMSSZ")
    return [f"deb [check-valid-until=no] {SNAPSHOT}/{archive}/{stamp}/ {suite} main"
            for archive, suite in SNAPSHOT_SUITES]


def mirrors_of(given, environ):
    """Returns the mirrors the rebuild takes: GIVEN, with the snapshot that
    ENVIRON's VEKO_SNAPSHOT names or, where neither is, this machine's."""
    stamp = environ.get("VEKO_SNAPSHOT", "")
    if stamp:
        return snapshot_mirrors(stamp) + list(given)
    return list(given) or host_sources()


def local_folder(mirror):
    """Returns the folder of MIRROR's file: URI, or None for another."""
    found = re.search(r"file:(?://)?(/[^ ]+)", mirror)
    return found.group(1).rstrip("/") if found else None


def readable_copy(source, into):
    """Copies the folder SOURCE to INTO, readable by everyone, as the
    namespace's root of mmdebstrap's unshare mode is nobody to this machine
    and reads only what everyone may."""
    shutil.copytree(source, into, symlinks=False)
    os.chmod(into, 0o755)
    for top, dirs, files in os.walk(into):
        for name in dirs:
            os.chmod(os.path.join(top, name), 0o755)
        for name in files:
            os.chmod(os.path.join(top, name), 0o644)


def apt_state(folder, mirrors, architectures):
    """Writes an apt configuration of its own in FOLDER, reading MIRRORS for
    ARCHITECTURES (this machine's first) with an empty status and no
    preferences; returns its path. What an earlier run wrote the same is
    left untouched, as apt keeps its cache only while they are."""
    for sub in ("lists/partial", "cache/archives/partial", "parts", "preferences"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    lines, parts = [], {}
    for number, mirror in enumerate(mirrors):
        if os.path.isfile(mirror):
            suffix = ".sources" if mirror.endswith(".sources") else ".list"
            parts[f"{number:02}{suffix}"] = read_text(mirror)
        elif mirror.startswith("deb "):
            lines.append(mirror)
        else:
            lines.append(f"deb {mirror} bookworm main")
    # The sources of an earlier run go: apt then drops their lists.
    for name in set(os.listdir(os.path.join(folder, "parts"))) - set(parts):
        os.remove(os.path.join(folder, "parts", name))
    for name, text in parts.items():
        write_changed(os.path.join(folder, "parts", name), text)
    write_changed(os.path.join(folder, "sources.list"), "".join(line + "\n" for line in lines))
    write_changed(os.path.join(folder, "status"), "")
    settings = {"Dir::State::Lists": "lists", "Dir::State::status": "status",
                "Dir::Cache": "cache", "Dir::Etc::SourceList": "sources.list",
                "Dir::Etc::SourceParts": "parts", "Dir::Etc::Preferences": "preferences/none",
                "Dir::Etc::PreferencesParts": "preferences"}
    config = [f'{key} "{os.path.join(folder, value)}";' for key, value in settings.items()]
    # Only the versions are read: no translations.
    config.append('Acquire::Languages "none";')
    config.append(f'APT::Architecture "{architectures[0]}";')
    config.append("APT::Architectures { " + " ".join(f'"{a}";' for a in architectures) + " };")
    if os.getuid() == 0:
        # apt's download sandbox user could not write to a private folder.
        config.append('APT::Sandbox::User "root";')
    path = os.path.join(folder, "apt.conf")
    write_changed(path, "\n".join(config) + "\n")
    return path


def write_changed(path, text):
    """Writes TEXT to PATH unless PATH already holds it."""
    if not os.path.isfile(path) or read_text(path) != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def absent(recorded, archive):
    """Returns "name[:arch]=version" for each of RECORDED's (name, arch,
    version) packages whose version ARCHIVE (a dict from "name" or
    "name:arch" to the set of versions the mirrors have) lacks."""
    result = []
    for name, arch, version in recorded:
        key = f"{name}:{arch}" if arch else name
        if version not in archive.get(key, set()):
            result.append(f"{key}={version}")
    return result


def check_available(state, mirrors, recorded, build_arch):
    """Reads MIRRORS' indexes into an apt state of its own in the folder
    STATE and raises Refused naming each of RECORDED's versions they lack."""
    arches = [build_arch] + sorted({a for _, a, _ in recorded if a and a != build_arch})
    with open(os.path.join(state, "lock"), "w", encoding="utf-8") as lock:
        # One rebuild at a time updates the indexes that the next reuses.
        fcntl.flock(lock, fcntl.LOCK_EX)
        env = dict(os.environ, APT_CONFIG=apt_state(state, mirrors, arches))
        done = subprocess.run(["apt-get", *KEEP_CACHE, "update", "-q", "--error-on=any"],
                              env=env, check=False, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout + done.stderr)
            raise Refused("the mirrors' indexes could not be read (above)")
        names = sorted({f"{n}:{a}" if a else n for n, a, _ in recorded})
        missing = absent(recorded, records.archive_versions(names, env, KEEP_CACHE))
    if missing:
        raise Refused(
            f"the archive lacks {len(missing)} of the record's package versions: "
            f"{' '.join(missing)}; they are in a snapshot of the archive from a time it "
            f"had them: set VEKO_SNAPSHOT=YYYYMMDDTHHMMSSZ for snapshot.debian.org's at "
            f"that time, or give a MIRROR that has them (RELEASING.md)")


def read_record(release):
    """Returns RELEASE's record path and paragraph, and its source tarball,
    checked against the record's checksum and size."""
    found = sorted(n for n in os.listdir(release)
                   if n.startswith("veko-") and n.endswith(".buildinfo"))
    if len(found) != 1:
        raise Refused(f"{release} has no single veko-VERSION.buildinfo")
    path = os.path.join(release, found[0])
    try:
        record = records.read(path)
    except (OSError, ValueError) as error:
        raise Refused(f"the record could not be read: {error}") from error
    build_arch = record.get("Build-Architecture", "")
    here = subprocess.run(["dpkg", "--print-architecture"], check=True,
                          capture_output=True, text=True).stdout.strip()
    if build_arch != here:
        raise Refused(f"the release was built on {build_arch}, this machine is {here}")
    name = model.source_tarball(record.get("Version", ""))
    tarball = os.path.join(release, name)
    lines = [line.split() for line in record.get("Checksums-Sha256", "").splitlines()
             if line.strip()]
    fields = lines[0] if lines else []
    if len(fields) != 3 or fields[2] != name or not os.path.isfile(tarball) or \
            os.path.getsize(tarball) != int(fields[1]) or model.sha256(tarball) != fields[0]:
        raise Refused(f"{name} is not the source the record names")
    return path, record, tarball


def make_root(how, work, mirrors, tarball, record, out, cache):
    """Makes the release again in a fresh root by mmdebstrap in mode HOW,
    from MIRRORS, into OUT; returns the root's "name=version" lines."""
    recorded = records.packages(record)
    install = [f"{n}={v}" for n, a, v in recorded if a is None]
    environment = [f"{n}={v}" for n, v in records.environment(record)]
    with open(os.path.join(work, "packages"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in install))
    with open(os.path.join(work, "sysroot-versions.json"), "w", encoding="utf-8") as f:
        json.dump(sysroot.versions_of(recorded), f, indent=2)
    with open(os.path.join(work, "inside.sh"), "w", encoding="utf-8") as f:
        f.write(INSIDE)
    hooks, local = [], []
    for number, mirror in enumerate(mirrors):
        folder = local_folder(mirror)
        if folder:
            copy = os.path.join(work, f"repository-{number}")
            readable_copy(folder, copy)
            mirror = mirror.replace(folder, copy, 1)
            hooks += [f'--setup-hook=mkdir -p "$1{copy}"', f"--setup-hook=sync-in {copy} {copy}"]
        local.append(mirror)
    name = os.path.basename(tarball)
    inside = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
              f"TARBALL={name}", "VEKO_RELEASE_TESTS=off", *environment, "bash", "/root/inside.sh"]
    print(f"rebuild: a Debian root with the record's {len(install)} packages", flush=True)
    command = [
        "mmdebstrap", f"--mode={how}", "--variant=apt", "--format=null", *hooks,
        "--skip=download/empty", '--setup-hook=mkdir -p "$1/var/cache/apt/archives"',
        f"--setup-hook=sync-in {cache} /var/cache/apt/archives",
        f"--customize-hook=sync-out /var/cache/apt/archives {cache}",
        '--aptopt=APT::Get::allow-downgrades "true"',
        f"--include={','.join(install)}",
        f"--customize-hook=upload {tarball} /root/{name}",
        f"--customize-hook=upload {os.path.join(work, 'packages')} /root/recorded",
        f"--customize-hook=upload {os.path.join(work, 'inside.sh')} /root/inside.sh",
        f"--customize-hook=upload {os.path.join(work, 'sysroot-versions.json')} "
        "/root/sysroot-versions.json",
        '--customize-hook=chroot "$1" ' + shlex.join(inside),
        f"--customize-hook=copy-out /root/installed {work}",
        f"--customize-hook=sync-out /root/out {out}",
        "bookworm", "/dev/null", *local]
    if subprocess.run(command, check=False).returncode != 0:
        raise Refused("the rebuild failed")
    with open(os.path.join(work, "installed"), encoding="utf-8") as f:
        return install, f.read().split()


def compare(release, out, install, installed):
    """Raises Refused unless the root had exactly INSTALL and OUT's
    SHA256SUMS is RELEASE's."""
    missing = sorted(set(install) - set(installed))
    if missing:
        raise Refused(f"the root lacks the record's {' '.join(missing)}")
    extra = sorted(set(installed) - set(install))
    if extra:
        raise Refused(f"the root has more than the record: {' '.join(extra)}")
    print("rebuild: the root had exactly the record's packages")
    with open(os.path.join(release, "SHA256SUMS"), encoding="utf-8") as f:
        want = f.read().splitlines()
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as f:
        have = f.read().splitlines()
    if want != have:
        for line in sorted(set(want) ^ set(have)):
            print(("- " if line in want else "+ ") + line, file=sys.stderr)
        # Signing changes the zips (and what names their bytes), which no
        # rebuild can sign again.
        signed = any(line.endswith(".zip") for line in set(want) ^ set(have))
        raise Refused("the rebuild's SHA256SUMS differs from the release's (above)" +
                      ("; a signed release's zips, installers, manifests and SBOM differ: "
                       "rebuild the release as release make wrote it, before signing"
                       if signed else ""))
    print(f"rebuild: the same {len(have)} checksums as {release}/SHA256SUMS")


def rebuild(release, given, wanted=None):
    """Makes RELEASE again from its record with the mirrors GIVEN, in the
    mode WANTED (by default this user's)."""
    how, why = this_mode(wanted)
    if how is None:
        raise Refused(f"no root can be made here: {why}")
    path, record, tarball = read_record(release)
    mirrors = mirrors_of(given, os.environ)
    try:
        recorded = records.packages(record)
        records.environment(record)
    except ValueError as error:
        raise Refused(f"the record's {os.path.basename(path)}: {error}") from error
    cache = os.environ.get("VEKO_REBUILD_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "veko", "debs")
    os.makedirs(cache, exist_ok=True)
    # Beside the debs, not among them, which go into the root.
    state = os.path.join(os.path.dirname(os.path.abspath(cache)), "rebuild-apt")
    os.makedirs(state, exist_ok=True)
    check_available(state, mirrors, recorded, record["Build-Architecture"])
    with tempfile.TemporaryDirectory(prefix="veko-rebuild-") as work:
        # mmdebstrap's unshare mode reads the local repositories' copies
        # here as nobody.
        os.chmod(work, 0o755)
        out = os.environ.get("VEKO_REBUILD_OUT") or os.path.join(work, "out")
        install, installed = make_root(how, work, mirrors, tarball, record, out, cache)
        compare(release, out, install, installed)


def main(argv):
    """Runs the rebuild ARGV asks for (the module's usage); returns the status."""
    wanted = None
    if argv[:1] == ["--mode"] and len(argv) > 1 and argv[1] in ("root", "unshare"):
        wanted, argv = argv[1], argv[2:]
    if not argv or argv[0].startswith("-"):
        print(__doc__.rsplit("\n\n", 1)[1], file=sys.stderr)
        return 2
    release = os.path.abspath(argv[0])
    try:
        if not os.path.isdir(release):
            raise Refused(f"no release folder {argv[0]}")
        rebuild(release, argv[1:], wanted)
    except Refused as error:
        print(f"rebuild: {error}", file=sys.stderr)
        return 1
    return 0
