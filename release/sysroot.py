# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Makes a sysroot that holds the C library Debian 12's archive ships for
the Debian architecture ARCH: libc6-dev, libc6 and linux-libc-dev, at apt's
candidate versions or at the versions given, downloaded by apt (which
checks them against the archive's signed indices) and unpacked. A cross
build links this C library instead of the older copy that Debian's cross
compilers come with, whose source the archive no longer has.

The sysroot is made once for each set of versions, under VEKO_SYSROOTS (by
default ~/.cache/veko/sysroots), and reused. Its packages.json (RECORD)
lists what it was made from: a list of objects with the keys "package",
"version", "source" and "source_version", in the packages' order.

apt reads the archive for ARCH with a state of its own beside the sysroots
(apt/ARCH: its lists, its cache and an empty status), from the system's
sources and keys, so that the system's dpkg gains no architecture and its
apt no lists. The lists are fetched when there are none or they are a day
old, by one run at a time.

The versions to take come as a JSON file (--versions), a list of objects
with the keys "package", "architecture" and "version", as a rebuild reads
them from a build record (versions_of()); those of other architectures are
left alone.

release make calls sysroot() for each statically linked cross target; a
contributor's cross build runs this and passes the path it prints to CMake
as VEKO_SYSROOT.

ARCH is the debian column of a Linux target (release/veko.toml's linux table).

Usage: python3 -m release sysroot ARCH [--versions FILE]   (prints its path)
"""

import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from release import model

# What a sysroot is made of, in the order its record lists them.
PACKAGES = ("libc6-dev", "libc6", "linux-libc-dev")
# The file in each sysroot that says what it was made from.
RECORD = "packages.json"
# Part of each sysroot's name, so that a sysroot of an older layout is not
# taken for one of this.
LAYOUT = "layout-3"
# How old the apt lists may be before they are fetched again, in seconds.
LISTS_AGE = 24 * 60 * 60


class Failed(Exception):
    """Why no sysroot was made, in one line."""


def sysroots():
    """Returns the folder that holds the sysroots and their apt states."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.environ.get("VEKO_SYSROOTS") or os.path.join(cache, "veko", "sysroots")


def apt_state(root, arch):
    """Makes the apt state for ARCH under ROOT, if it is not there yet;
    returns the environment that points apt at it."""
    state = os.path.join(root, "apt", arch)
    os.makedirs(os.path.join(state, "lists", "partial"), exist_ok=True)
    os.makedirs(os.path.join(state, "cache", "archives", "partial"), exist_ok=True)
    open(os.path.join(state, "status"), "a", encoding="utf-8").close()
    lines = [f'Dir::State::Lists "{state}/lists";', f'Dir::State::status "{state}/status";',
             f'Dir::Cache "{state}/cache";', f'APT::Architecture "{arch}";',
             f'APT::Architectures {{ "{arch}"; }};']
    # As root, apt's download sandbox user could not reach a private home.
    if os.getuid() == 0:
        lines.append('APT::Sandbox::User "root";')
    with open(os.path.join(state, "apt.conf"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    return dict(os.environ, APT_CONFIG=os.path.join(state, "apt.conf"))


def fresh_lists(lists):
    """Returns whether LISTS holds a Packages index less than a day old."""
    now = time.time()
    return any("_Packages" in name and now - os.path.getmtime(os.path.join(lists, name)) < LISTS_AGE
               for name in os.listdir(lists))


def update(root, arch, env):
    """Fetches ARCH's apt lists where they are missing or a day old, one run
    at a time; raises Failed, with apt's log on standard error, where apt
    fails."""
    state = os.path.join(root, "apt", arch)
    with open(os.path.join(state, "lock"), "w", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if fresh_lists(os.path.join(state, "lists")):
            return
        log = os.path.join(state, "update.log")
        with open(log, "wb") as f:
            done = subprocess.run(["apt-get", "update", "-q"], stdout=f, stderr=subprocess.STDOUT,
                                  env=env, check=False)
        if done.returncode != 0:
            with open(log, "rb") as f:
                sys.stderr.buffer.write(f.read())
            raise Failed(f"apt-get update for {arch} failed; its log is above")


def candidates(arch, env):
    """Returns apt's candidate version of each of PACKAGES for ARCH, as a
    dict from the package's name; "(none)" where the archive has none."""
    policy = subprocess.run(["apt-cache", "policy", *(f"{p}:{arch}" for p in PACKAGES)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            env=env, check=False).stdout
    result, name = {}, None
    for line in policy.splitlines():
        if line and not line[0].isspace():
            name = line.split(":", 1)[0]
        elif line.strip().startswith("Candidate: ") and name:
            result[name] = line.split(": ", 1)[1].strip()
    return result


def versions_of(recorded):
    """Returns the sysroots' packages of RECORDED, (name, arch, version)
    triples as release/record.py reads a build record, in the form
    --versions takes."""
    return [{"package": name, "architecture": arch, "version": version}
            for name, arch, version in recorded if arch is not None]


def read_versions(path):
    """Returns the versions of the JSON file at PATH (the module's
    --versions); raises Failed where it is not a list of such objects."""
    try:
        with open(path, encoding="utf-8") as f:
            versions = json.load(f)
    except (OSError, ValueError) as error:
        raise Failed(f"{path}: {error}") from error
    keys = {"package", "architecture", "version"}
    if not isinstance(versions, list) or not all(
            isinstance(v, dict) and set(v) == keys and all(isinstance(v[k], str) for k in keys)
            for v in versions):
        raise Failed(f"{path} is not a list of objects with the keys {', '.join(sorted(keys))}")
    return versions


def wanted(arch, versions, env):
    """Returns "package:ARCH=version" for each of PACKAGES: at the VERSIONS
    given for ARCH where VERSIONS is not None, else at apt's candidates;
    raises Failed where one has none."""
    if versions is None:
        chosen = candidates(arch, env)
    else:
        chosen = {v["package"]: v["version"] for v in versions if v["architecture"] == arch}
    result = []
    for package in PACKAGES:
        version = chosen.get(package)
        if not version or version == "(none)":
            where = "in the archive" if versions is None else "among the versions given"
            raise Failed(f"no {package} for {arch} {where}")
        result.append(f"{package}:{arch}={version}")
    return result


def entry(control):
    """Returns the record's entry for a package whose control fields
    Package, Version and Source (absent, "name" or "name (version)") are
    CONTROL's lines: its package, version, source package and source
    version."""
    fields = {}
    for line in control.splitlines():
        key, _, value = line.partition(": ")
        fields[key] = value.strip()
    source, _, source_version = (fields.get("Source") or fields["Package"]).partition(" ")
    return {"package": fields["Package"], "version": fields["Version"], "source": source,
            "source_version": source_version.strip("()") or fields["Version"]}


def describe(deb):
    """Returns the record's entry for the package file DEB."""
    return entry(subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Source"],
                                stdout=subprocess.PIPE, text=True, check=True).stdout)


def relative_links(root):
    """Makes the absolute links under ROOT (/lib64/ld.so.1, say) point
    within it; raises Failed for one whose target would be outside it."""
    root = os.path.normpath(root)
    for folder, dirs, files in os.walk(root):
        for name in sorted(dirs + files):
            link = os.path.join(folder, name)
            target = os.readlink(link) if os.path.islink(link) else ""
            if target.startswith("/"):
                # Resolved by name alone: following a link on the way could
                # lead out of the sysroot, into the build machine's files.
                inside = os.path.normpath(root + target)
                if os.path.commonpath([inside, root]) != root:
                    raise Failed(f"{link} points outside the sysroot, to {target}")
                os.remove(link)
                os.symlink(os.path.relpath(inside, folder), link)


def unpack(work, wanted_packages, env):
    """Makes WORK/root a sysroot of WANTED_PACKAGES ("package:arch=version"):
    downloaded by apt into WORK, unpacked, its record written."""
    done = subprocess.run(["apt-get", "download", "-q", *wanted_packages], cwd=work,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                          check=False)
    if done.returncode != 0:
        raise Failed(f"apt-get download {' '.join(wanted_packages)} failed")
    made = os.path.join(work, "root")
    os.mkdir(made)
    record = []
    for deb in sorted(f for f in os.listdir(work) if f.endswith(".deb")):
        subprocess.run(["dpkg-deb", "-x", os.path.join(work, deb), made], check=True)
        record.append(describe(os.path.join(work, deb)))
    record.sort(key=lambda entry: PACKAGES.index(entry["package"]))
    relative_links(made)
    with open(os.path.join(made, RECORD), "w", encoding="utf-8") as f:
        json.dump(record, f, indent=2)
        f.write("\n")


def check_arch(arch):
    """Raises Failed unless ARCH is a Linux target's Debian architecture,
    which names folders under the sysroots' one."""
    known = [debian for (debian,) in model.columns("linux", ["debian"])]
    if arch not in known:
        raise Failed(f"{arch!r} is not a Linux target's Debian architecture: {', '.join(known)}")


def sysroot(arch, versions=None):
    """Returns the folder of the sysroot of ARCH's C library, made where
    there is none yet: at VERSIONS (as read_versions() returns them) or
    apt's candidates; raises Failed where it cannot be made."""
    check_arch(arch)
    root = sysroots()
    env = apt_state(root, arch)
    update(root, arch, env)
    # The lists are read under a shared lock, so that another run's update
    # (which takes it alone) cannot replace them while apt reads them.
    with open(os.path.join(root, "apt", arch, "lock"), "w", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_SH)
        return made(root, arch, wanted(arch, versions, env), env)


def made(root, arch, packages, env):
    """Returns the folder of ARCH's sysroot of PACKAGES under ROOT, made
    where there is none yet."""
    digest = hashlib.sha256("".join(line + "\n" for line in (LAYOUT, *packages)).encode())
    # ARCH-DIGEST: cmake/toolchains/linux-cross.cmake relies on the name
    # beginning with the architecture to refuse another target's sysroot.
    folder = os.path.join(root, f"{arch}-{digest.hexdigest()[:16]}")
    if not os.path.isfile(os.path.join(folder, RECORD)):
        work = tempfile.mkdtemp(prefix=".new-", dir=root)
        # apt's download sandbox user may not write to a private directory.
        os.chmod(work, 0o755)
        try:
            unpack(work, packages, env)
            os.rename(os.path.join(work, "root"), folder)
        except OSError as error:
            # Another run may have made it meanwhile; either copy is the same.
            if not os.path.isfile(os.path.join(folder, RECORD)):
                raise Failed(f"{folder} could not be made: {error}") from error
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return folder


def main(argv):
    """Prints the sysroot's folder for ARGV (the module's usage); returns
    the status."""
    if len(argv) not in (1, 3) or argv[0].startswith("-") or (len(argv) == 3 and
                                                              argv[1] != "--versions"):
        print(__doc__.rsplit("\n\n", 1)[1], file=sys.stderr)
        return 2
    try:
        versions = read_versions(argv[2]) if len(argv) == 3 else None
        print(sysroot(argv[0], versions))
    except (Failed, OSError, subprocess.CalledProcessError) as error:
        print(f"release sysroot: {error}", file=sys.stderr)
        return 1
    return 0
