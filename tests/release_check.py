# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's steps and checks: the release of the work tree of
SOURCE_DIR as it stands, committed or not (as a commit of its own on top of
HEAD, made without touching SOURCE_DIR's branch or index), made by
python3 -m release make, read as published, built again from its source and its
record, and signed.

- setup: the commit of the work tree, and two clones of it, at different
  paths: the release is made from the one elsewhere, the checks run the
  other's scripts; the work folder, in the system's temporary folder, is
  named in the setup's state;
- made: the release, for a URL and a home page, two days later by its
  clock, from another folder, on two cores, with another umask, time zone
  and locale, with CXXFLAGS, LDFLAGS and the like set, and (as root) by
  nobody under another host name, to a relative OUTDIR, which is the
  caller's; every target tested before it was packaged, every deb naming
  the home page, and the manifests there;
- the release read as published by check_artifacts.py, a check a kind of
  thing published: the release whole (release_read), its debs, rpms,
  tarballs, zips and installers, record and SBOM, and manifests
  (debs_read and the others);
- without_settings: what a build and a release without the settings name:
  no home page, no manifests;
- what ships runs: each Linux target's executable the same in its deb, rpm
  and tarball, and passing the command-line tables under its qemu on its
  baseline model (shipped);
- the source tarball: the commit's files and nothing else, built with the
  README's Quick start command with no .git (tree), whose tests pass, whose
  amd64 executable is the release's (byte for byte once stripped), whose
  linked C library objects have the licences the notices name, whose
  install tree and the release's deb pass check_packages.py; the source rpm
  rebuilds the release's rpm; the tarball builds as distributions build it,
  with rpmbuild -ta --without static and with no dpkg-query on PATH; the
  release's rpm installs into an empty root;
- sign: the second release signed by release sign with throwaway keys;
  its checks: only the zips and what names their bytes change, the
  signatures verify and fail when tampered with, the signed executables
  pass the command-line tables under wine, and no secret is in a log, a
  process's command line or environment, or the release;
- installing as users do: a later version's deb and rpm for this machine
  and win64 installer, from a clone with the version raised (later); the
  signed release published by release publish to an APT repository
  served from 127.0.0.1, which the README's commands install from in a
  fresh Debian root, apt upgrades from once the later version is
  published, and apt refuses once signed by another key or changed after
  signing (apt_repository); the RPM repository the same way with dnf
  --installroot, the later version taken by a plain dnf upgrade once the
  repo file's metadata_expire has passed, the key asked for once for the
  index and once for the packages and never again, refusing an unsigned
  package and a changed index (rpm_repository); each repository read whole
  by check_repository.py after each publication, which fails on each fault
  planted in a copy, and release publish refusing, changing nothing, a
  release unsigned, signed by another key or changed; the signed win64 installer under wine: installed, on
  PATH, in Installed apps, upgraded in place and removed, with the system's
  PATH sound throughout and as it was after (msi_installer);
  the release's scoop manifest updated, as scoop's rules do it, to the
  later version's, whose zips, installers and manifests the later step
  makes too (scoop_update);
- rebuild: the second release made again by release rebuild from its
  record in a fresh Debian root, with the same checksums, as root by a
  user made for it with subordinate ID ranges, in mmdebstrap's unshare
  mode; and a record naming a version no mirror has refused at once;
- refusals: release make and release sign stop, leaving no SHA256SUMS (or
  signature), on a bad call.

The steps (setup, made, tree, sign, later, cleanup) and the checks are
functions of a state, a dict each step adds to, which pytest runs: the
steps as the session's fixtures, the checks as the tests of tests/release/
(conftest.py). Every check prints "ok   WHAT" or "FAIL WHAT"; a step or a
check fails when any of its checks does. One that cannot run here (a tool
missing, outside CI) returns SKIPPED, by the suite's rule (skip()).
"""

import contextlib
import ctypes
import difflib
import glob
import gzip
import hashlib
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from checking import check as report, note, read_bytes  # noqa: E402
import wine_prefix  # noqa: E402
from release import msi, processes  # noqa: E402
from release import policy  # noqa: E402
from debian import deb822  # noqa: E402
from release import rebuild as rebuilder  # noqa: E402
from release import record as records  # noqa: E402

# What a step or check returns where the suite's rule left it out.
SKIPPED = 77
# Every version's folder is under this one.
RELEASES = "https://example.org/veko/releases/"
HOMEPAGE = "https://example.org/veko/"
MAINTAINER = "The Release Check <release-check@example.org>"
PYTHON = "/usr/bin/python3"
# The settings a caller may have that must not reach the check's releases.
UNSET = ("SOURCE_DATE_EPOCH", "VEKO_GPG_KEY", "VEKO_GPG_PASSPHRASE_FILE",
         "VEKO_SIGN_CERT", "VEKO_SIGN_PASSWORD_FILE", "VEKO_SIGN_TSA",
         "VEKO_HOMEPAGE", "VEKO_RELEASE_URL", "VEKO_MAINTAINER")


def run(args, **options):
    """Runs ARGS, returns the completed process with its output as text
    (standard error merged into it unless OPTIONS says otherwise)."""
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.STDOUT)
    return subprocess.run(args, check=False, text=True, errors="replace",
                          **options)


def ran(what, args, log=None, **options):
    """Runs ARGS and reports WHAT by its status, with the end of its output
    (or of the file LOG) when it fails; returns whether it passed."""
    done = run(args, **options)
    if log is not None:
        with open(log, "w", encoding="utf-8") as f:
            f.write(done.stdout or "")
    tail = "\n".join((done.stdout or "").splitlines()[-40:])
    return report(what, done.returncode == 0, tail)


def clean_environment():
    """The caller's environment without the release's and signing's
    settings."""
    env = dict(os.environ)
    for name in UNSET:
        env.pop(name, None)
    return env


def model(state, *args, tree=None):
    """Runs the release model of TREE (the first clone's where not given)
    with ARGS, returns the JSON value it prints; raises RuntimeError where
    it fails or prints anything else."""
    return model_value(os.path.join(tree or state["a"], "release"), *args)


def model_value(release, *args):
    """Runs the release package at RELEASE as model ARGS, returns the JSON
    value it prints; raises RuntimeError where it fails or prints anything
    else."""
    done = run([PYTHON, "-I", release, "model", *args], stderr=None)
    if done.returncode != 0:
        raise RuntimeError(f"model.py {' '.join(args)} failed")
    try:
        return json.loads(done.stdout)
    except json.JSONDecodeError as error:
        raise RuntimeError(f"model.py {' '.join(args)} printed no JSON: {error}") from None


def artifacts(state, tree=None):
    """The artifacts of a release for a URL, as TREE's model names them:
    dicts of name, kind, target, container and dir."""
    return model(state, "artifacts", "--url", tree=tree)


def installer_target(state):
    """The Windows target whose installer the check runs under wine: the one
    of a 64-bit wine prefix, which this machine's wine runs natively."""
    return next(row["target"] for row in model(state, "table", "windows", "target", "wine")
                if row["wine"] == "win64")


def artifact_names(state, container=None, target=None, kind=None):
    """The names of the release's artifacts of CONTAINER, TARGET and KIND,
    each where given."""
    return [a["name"] for a in artifacts(state)
            if container in (None, a["container"]) and target in (None, a["target"])
            and kind in (None, a["kind"])]


def left_out(why):
    """The suite's rule for a part that cannot run: a failure under CI,
    elsewhere a warning; returns whether the caller may go on skipping."""
    return run(["bash", os.path.join(HERE, "left_out.sh"), why],
               stdout=None, stderr=None).returncode == 0


# Why the last step or check of each thread that was left out was.
skipped = {}


def skip(why):
    """The one way a step or check is left out (SKIPPED): by the suite's
    rule for a part that cannot run, so under CI it fails (status 1)."""
    skipped[threading.get_ident()] = why
    return SKIPPED if left_out(why) else 1


def is_root():
    return os.getuid() == 0


# The steps.

def setup(state, source_dir):
    """Makes the work folder, the work tree of SOURCE_DIR as a commit, and
    its two clones."""
    state["source"] = source_dir
    if not os.path.exists(os.path.join(source_dir, ".git")):
        return skip(f"the release is made from a git commit, and {source_dir} has no "
                    f"git history")
    tools = json.loads(run([PYTHON, "-I", os.path.join(source_dir, "release"), "make",
                            "--tools"], stderr=None).stdout)
    tools += model_value(os.path.join(source_dir, "release"), "commands")
    absent = [t for t in tools if shutil.which(t) is None]
    if absent:
        return skip(f"the release check needs {' '.join(absent)}, not found")
    work = tempfile.mkdtemp(prefix="veko-release-check-")
    state["work"] = work
    index = os.path.join(work, "index")
    env = dict(os.environ, GIT_INDEX_FILE=index)
    date = run(["git", "-C", source_dir, "log", "-1", "--format=%cI"]).stdout.strip()
    for name in ("AUTHOR", "COMMITTER"):
        env[f"GIT_{name}_NAME"] = "check"
        env[f"GIT_{name}_EMAIL"] = "check@localhost"
        env[f"GIT_{name}_DATE"] = date
    git = ["git", "-C", source_dir]
    steps = [git + ["read-tree", "HEAD"], git + ["add", "-A"]]
    for args in steps:
        subprocess.run(args, check=True, env=env)
    tree = subprocess.run(git + ["write-tree"], check=True, env=env,
                          capture_output=True, text=True).stdout.strip()
    state["snapshot"] = subprocess.run(
        git + ["commit-tree", tree, "-p", "HEAD", "-m",
               "The work tree, for the release check"],
        check=True, env=env, capture_output=True, text=True).stdout.strip()
    state["a"] = os.path.join(work, "a")
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(os.path.join(elsewhere, "home"))
    state["elsewhere"] = elsewhere
    state["b"] = os.path.join(elsewhere, "b")
    clone(source_dir, state["a"], state["snapshot"], 0o022)
    clone(source_dir, state["b"], state["snapshot"], 0o077)
    if is_root():
        os.chmod(work, 0o711)
        subprocess.run(["chown", "-R", "nobody:nogroup", elsewhere], check=True)
    elif not left_out("not root, so both releases are made by one user under one host name"):
        return 1
    report(f"the work tree as commit {state['snapshot'][:12]}, cloned twice", True)
    return 0


def clone(source_dir, into, commit, umask):
    """Clones SOURCE_DIR into INTO at COMMIT, under UMASK."""
    old = os.umask(umask)
    try:
        subprocess.run(["git", "clone", "-q", source_dir, into], check=True)
        subprocess.run(["git", "-C", into, "checkout", "-q", "--detach", commit],
                       check=True)
    finally:
        os.umask(old)


def untested(found):
    """Why FOUND, what release make's report says of one pipeline, is not a
    build of which every test ran and passed, none skipped, disabled or
    filtered out, and which was then packaged; "" where it is."""
    gate = found.get("tested") or {}
    counts = [gate.get(k) for k in ("defined", "ran", "passed")]
    if not (gate.get("accepted") is True and not gate.get("refused") and
            isinstance(counts[0], int) and counts[0] > 0 and len(set(counts)) == 1 and
            gate.get("skipped") == 0 and gate.get("not run") == 0):
        return f"tested: {json.dumps(gate)}"
    return "" if found.get("packaged") is True else "not packaged"


def tested_then_packaged(state, path):
    """release make's report at PATH says each pipeline of the model, once
    each and no other, tested the build it then packaged."""
    try:
        with open(path, encoding="utf-8") as f:
            found = json.load(f)
    except (OSError, ValueError) as error:
        found = [{"pipeline": f"(no report: {error})"}]
    pipelines = [pipeline["name"] for pipeline in model(state, "pipelines")]
    reported = [entry.get("pipeline") for entry in found]
    why = [f"{name}: {untested(entry)}" for name, entry in zip(reported, found)
           if untested(entry)]
    if sorted(reported) != sorted(pipelines):
        why.append(f"the report's pipelines {reported}, the model's {pipelines}")
    report(f"release: every target's build tested, then packaged "
           f"({len(pipelines)} pipelines)", bool(pipelines) and not why, "\n".join(why))


def made(state):
    elsewhere = state["elsewhere"]
    log = os.path.join(state["work"], "log-b")
    state["out"] = os.path.join(elsewhere, "out-b")
    env = dict(clean_environment(), HOME=os.path.join(elsewhere, "home"),
               VEKO_RELEASE_URL=f"{RELEASES}{version_of(state)}/", VEKO_HOMEPAGE=HOMEPAGE,
               VEKO_MAINTAINER=MAINTAINER,
               TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8", LANG="C.UTF-8",
               CXXFLAGS="-O0", CFLAGS="-O0", CPPFLAGS="-D_FORTIFY_SOURCE=0",
               LDFLAGS="-Wl,-z,execstack", CMAKE_GENERATOR="Ninja")
    other = []
    if is_root():
        other = ["unshare", "--uts", "sh", "-c", 'hostname veko-elsewhere && exec "$@"',
                 "sh", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    command = other + ["faketime", "-f", "+2d", "taskset", "-c", "0,1",
                       PYTHON, "-I", "b/release", "make", "--report", "report-b.json", "out-b"]
    with open(log, "w", encoding="utf-8") as f:
        done = subprocess.run(command, cwd=elsewhere, env=env, stdout=f,
                              stderr=subprocess.STDOUT, check=False,
                              preexec_fn=lambda: os.umask(0o077))
    if not report("release: made from a clone elsewhere", done.returncode == 0,
                  tail_of(log)):
        return
    out = os.path.join(elsewhere, "out-b")
    report("release: a relative OUTDIR is the caller's",
           os.path.isfile(os.path.join(out, "SHA256SUMS")) and
           not os.path.exists(os.path.join(state["b"], "out-b")))
    if is_root():
        owner = run(["stat", "-c", "%U", os.path.join(out, "SHA256SUMS")]).stdout.strip()
        report("release: made by nobody", owner == "nobody", f"made by {owner}")
    tested_then_packaged(state, os.path.join(elsewhere, "report-b.json"))
    debs = [os.path.join(out, n) for n in artifact_names(state, "deb")]
    report("release for a home page: every deb names VEKO_HOMEPAGE as its Homepage",
           debs and all(deb_field(d, "Homepage") == HOMEPAGE for d in debs))
    report("release for a maintainer: every deb names VEKO_MAINTAINER as its Maintainer",
           debs and all(deb_field(d, "Maintainer") == MAINTAINER for d in debs))
    manifests = artifact_names(state, kind="manifest")
    report("release for a URL: winget's and scoop's manifests",
           manifests and all(os.path.isfile(os.path.join(out, n)) for n in manifests))
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as f:
        print(f.read(), end="")


def tail_of(path, lines=60):
    with open(path, encoding="utf-8", errors="replace") as f:
        return "\n".join(f.read().splitlines()[-lines:])


def out_of(state):
    """The release's folder."""
    return state["out"]


def artifacts_part(state, part):
    """The release read as published, its things of PART alone
    (check_artifacts.py --part PART)."""
    ran(f"release: check_artifacts.py --part {part}",
        [PYTHON, os.path.join(HERE, "check_artifacts.py"), out_of(state), "--part", part],
        stdout=None, stderr=None)


def release_read(state):
    artifacts_part(state, "release")


def debs_read(state):
    artifacts_part(state, "debs")


def rpms_read(state):
    artifacts_part(state, "rpms")


def tarballs_read(state):
    artifacts_part(state, "tarballs")


def windows_read(state):
    artifacts_part(state, "windows")


def record_read(state):
    artifacts_part(state, "record")


def manifests_read(state):
    artifacts_part(state, "manifests")


def deb_field(deb, field):
    return run(["dpkg-deb", "-f", deb, field], stderr=subprocess.DEVNULL).stdout.strip()


def without_settings(state):
    """A build without the release's settings names no home page: the
    Quick start build of the source tarball, packaged by the release's
    package command, makes a deb without a Homepage and a manual page
    without one; and a release for no URL holds no manifests, which the
    model says and release make holds OUTDIR to."""
    build = os.path.join(tree_dir(state), "build")
    done = run([PYTHON, "-I", "release", "package", "build"], cwd=tree_dir(state),
               env=dict(clean_environment(), SOURCE_DATE_EPOCH="1700000000"))
    debs = glob.glob(os.path.join(build, "*.deb"))
    report("a build without VEKO_HOMEPAGE: its deb has no Homepage",
           done.returncode == 0 and len(debs) == 1 and deb_field(debs[0], "Homepage") == "",
           done.stdout[-2000:])
    with open(os.path.join(build, "veko.1"), encoding="utf-8") as f:
        page = f.read()
    report("a build without VEKO_HOMEPAGE: its manual page names no home page",
           not re.search(r"^\.UR ", page, re.M))
    without = [item["name"] for item in model(state, "artifacts")]
    manifests = artifact_names(state, kind="manifest")
    report("a release without a URL: the model names no manifests",
           manifests and not set(manifests) & set(without))


def flip_byte(path, offset):
    """Changes the byte of PATH at OFFSET, whatever it was."""
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0xFF]))


def same_bytes(one, two):
    return run(["cmp", "-s", one, two]).returncode == 0


def version_of(state):
    return model(state, "version")


def source_name(state):
    return f"veko-{version_of(state)}"


def host():
    return run(["dpkg", "--print-architecture"]).stdout.strip()


def tree(state):
    """The source tarball: the commit's files, built with the Quick start."""
    name = source_name(state)
    tarball = os.path.join(out_of(state), f"{name}.tar.gz")
    listing = sorted(line for line in run(["tar", "-tzf", tarball]).stdout.splitlines()
                     if not line.endswith("/"))
    files = sorted(f"{name}/{line}" for line in
                   run(["git", "-C", state["a"], "ls-files"]).stdout.splitlines())
    report("tarball: the commit's files, nothing more", listing == files,
           "\n".join(sorted(set(listing) ^ set(files))))
    # And each with the commit's bytes and executable bit, as git archive
    # gives them.
    archive = subprocess.run(["git", "-C", state["a"], "archive", "--format=tar",
                              f"--prefix={name}/", state["snapshot"]],
                             check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as commit, tarfile.open(tarball) as shipped:
        want = {m.name: (m.mode & 0o111 != 0, commit.extractfile(m).read())
                for m in commit.getmembers() if m.isfile()}
        have = {m.name: (m.mode & 0o111 != 0, shipped.extractfile(m).read())
                for m in shipped.getmembers() if m.isfile()}
    differing = sorted(n for n in set(want) | set(have) if want.get(n) != have.get(n))
    report(f"tarball: each of the commit's {len(want)} files with its bytes and executable bit",
           want and not differing, "\n".join(differing))
    unpacked = os.path.join(state["work"], "unpacked")
    os.makedirs(unpacked)
    subprocess.run(["tar", "-xzf", tarball, "-C", unpacked], check=True)
    source = os.path.join(unpacked, name)
    state["tree"] = source
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        block = quick_start(f.read())
    command = next(line for line in block.splitlines()
                   if line.strip() and not line.strip().startswith("#"))
    done = run(["bash", "-c", command], cwd=source, stderr=subprocess.PIPE)
    report("tarball: the Quick start build command prints the 377o report",
           done.stdout.splitlines()[-4:] == expected_report().splitlines(),
           done.stderr[-4000:])


def quick_start(readme):
    """The fenced block after README's "## Quick start" heading."""
    section = readme.split("\n## Quick start\n", 1)[1].split("\n## ", 1)[0]
    return section.split("```", 2)[1].split("\n", 1)[1]


def expected_report():
    with open(os.path.join(HERE, "cli_texts.json"), encoding="utf-8") as f:
        return json.load(f)["report of 255"]


def tree_dir(state):
    """The source tarball, unpacked and built by the tree step."""
    return state["tree"]


def tree_tests(state):
    ran("tarball: the release build's tests", ["ctest", "--preset", "release"],
        cwd=tree_dir(state), stdout=None, stderr=None)


def tree_matches(state):
    """The release's executable and its C library's objects, read in the
    source of the version it links."""
    work, arch = state["work"], host()
    out = out_of(state)
    stripped = os.path.join(work, "preset-veko")
    subprocess.run(["strip", "-o", stripped, os.path.join(tree_dir(state), "build", "veko")],
                   check=True)
    shipped = os.path.join(work, "shipped")
    os.makedirs(shipped)
    tarball = artifact_names(state, "tarball", arch)[0]
    subprocess.run(["tar", "-xzf", os.path.join(out, tarball), "-C", shipped], check=True)
    report(f"release: the {arch} executable is the release preset's, byte for byte",
           same_bytes(stripped, os.path.join(shipped, tarball[:-len(".tar.gz")], "veko")))
    deb = os.path.join(out, artifact_names(state, "deb", arch)[0])
    found = re.search(r"glibc \(= ([^)]*)\)", deb_field(deb, "Built-Using"))
    if not report(f"release: the {arch} deb's Built-Using names its glibc", found):
        return
    glibc = found.group(1)
    sources = os.path.join(work, "glibc")
    os.makedirs(sources)
    upstream = f"glibc-{glibc}/glibc-{glibc.split('-')[0]}.tar.xz"
    subprocess.run(f"tar -xOf {q(os.path.join(out, f'glibc-{glibc}-source.tar'))} {q(upstream)}"
                   f" | xz -dc | tar -x -C {q(sources)} --strip-components=1",
                   shell=True, check=True)
    with open(os.path.join(tree_dir(state), "build", "src", "veko.map"),
              encoding="utf-8", errors="replace") as f:
        linked = set(re.findall(r"libc\.a\(([^)]+)\.o\)", f.read()))
    authors = re.compile(r"Regents of the University of California|Sun Microsystems|"
                         r"Carnegie Mellon|Digital Equipment Corporation|"
                         r"Internet Software Consortium|IBM Corporation|Henry Spencer")
    others = set()
    for root, _, names in os.walk(sources):
        for file in names:
            stem, ext = os.path.splitext(file)
            if ext in (".c", ".S") and stem in linked:
                with open(os.path.join(root, file), encoding="utf-8",
                          errors="replace") as f:
                    if authors.search(f.read()):
                        others.add(stem + ".o")
    listed = {o["object"] for row in model(state, "table", "libraries", "name", "objects")
              if row["name"] == "glibc" for o in row["objects"]}
    report(f"glibc {glibc}'s sources: the objects linked in under a licence beside the "
           f"LGPL are the ones the description lists ({' '.join(sorted(others))})",
           others == listed,
           f"listed: {' '.join(sorted(listed))}")


def shipped(state):
    """What ships runs: each Linux target's executable, unpacked from its
    deb, its rpm and its tarball as a user would, is one and the same file,
    and passes the command-line tables under the target's qemu on its
    baseline CPU model."""
    work, out = state["work"], out_of(state)
    columns = ("debian", "qemu", "cpus", "triple", "linkage")
    rows = {row["debian"]: [row[c] for c in columns]
            for row in model(state, "table", "linux", *columns)}
    tests = os.path.join(state["a"], "tests")
    for debian, qemu, cpus, triple, linkage in rows.values():
        copies = {}
        for item in [x for x in artifacts(state) if x["target"] == debian]:
            into = os.path.join(work, "shipped-run", item["name"])
            os.makedirs(into)
            path = os.path.join(out, item["name"])
            if item["container"] == "deb":
                run(["dpkg-deb", "-x", path, into])
                copies[item["name"]] = os.path.join(into, "usr", "bin", "veko")
            elif item["container"] == "rpm":
                run(["sh", "-c", f"rpm2cpio {q(path)} | cpio -idm --quiet"], cwd=into)
                copies[item["name"]] = os.path.join(into, "usr", "bin", "veko")
            else:
                run(["tar", "-xzf", path, "-C", into])
                copies[item["name"]] = os.path.join(into, item["name"][:-len(".tar.gz")], "veko")
        first = next(iter(copies.values()))
        report(f"{debian}: the executable of {', '.join(copies)} is one and the same file",
               all(os.path.isfile(c) and same_bytes(first, c) for c in copies.values()))
        emulator = [f"qemu-{qemu}-static", "-cpu", cpus[0]]
        if linkage == "dynamic":
            emulator += ["-L", f"/usr/{triple}"]
        ran(f"{debian}: the shipped executable passes the command-line tables under "
            f"{emulator[0]} on {cpus[0].split(',')[0]}",
            [PYTHON, os.path.join(tests, "run_cli_cases.py"), "--texts",
             os.path.join(tests, "cli_texts.json"), "--text", f"release={version_of(state)}",
             os.path.join(tests, "cli_cases.json"),
             os.path.join(tests, "cli_cases_posix.json"), "--", *emulator, first])


def q(text):
    return "'" + text.replace("'", "'\\''") + "'"


def packages(state):
    arch = host()
    deb = os.path.join(out_of(state), artifact_names(state, "deb", arch)[0])
    ran("tarball: check_packages.py, with the release's own deb",
        [PYTHON, "-I", os.path.join(HERE, "check_packages.py"),
         os.path.join(tree_dir(state), "build"), deb], stdout=None, stderr=None)


def rpm_facts(rpm):
    """What a user of the package sees of it."""
    return "\n".join(run(args + [rpm], stderr=subprocess.DEVNULL).stdout for args in (
        ["rpm", "-qp", "--queryformat",
         "%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n[%{FILEMODES:perms} "
         "%{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]"],
        ["rpm", "-qp", "--provides"], ["rpm", "-qp", "--requires"]))


def host_rpm(state):
    """The release's rpm for this machine's architecture, or None."""
    names = artifact_names(state, "rpm", host())
    return names[0] if names else None


def rpm_arch(rpm_name):
    return rpm_name.rsplit(".", 2)[1]


def rpm_rebuild(state):
    """The source rpm rebuilds the release's rpm."""
    rpm = host_rpm(state)
    if rpm is None:
        print(f"note: no rpm for {host()}")
        return
    work, out = state["work"], out_of(state)
    topdir = os.path.join(work, "rebuilt-rpm")
    srpm = artifact_names(state, "rpm", "-")[0]
    if not ran("release: rpmbuild --rebuild of the source rpm",
               ["rpmbuild", "--rebuild", "--nodeps", os.path.join(out, srpm),
                "--define", f"_topdir {topdir}"]):
        return
    rebuilt = os.path.join(topdir, "RPMS", rpm_arch(rpm), rpm)
    shipped, again = rpm_facts(os.path.join(out, rpm)), rpm_facts(rebuilt)
    report(f"release: rpmbuild --rebuild of the source rpm gives its {rpm_arch(rpm)} rpm: "
           "the same files, licence, provides and requires", shipped == again,
           "\n".join(difflib.unified_diff(shipped.splitlines(), again.splitlines(),
                                          "shipped", "rebuilt", lineterm="")))


def rpm_without_static(state):
    rpm = host_rpm(state)
    if rpm is None:
        return
    topdir = os.path.join(state["work"], "rpmbuild")
    tarball = os.path.join(out_of(state), f"{source_name(state)}.tar.gz")
    what = ("tarball: rpmbuild -ta --without static builds veko linked dynamically, "
            "License MIT, requiring libstdc++")
    done = run(["rpmbuild", "-ta", "--nodeps", "--without", "static", tarball,
                "--define", f"_topdir {topdir}"])
    built = os.path.join(topdir, "RPMS", rpm_arch(rpm), rpm)
    good = done.returncode == 0 and os.path.isfile(built)
    if good:
        license_ = run(["rpm", "-qp", "--queryformat", "%{LICENSE}", built]).stdout
        requires = run(["rpm", "-qp", "--requires", built]).stdout
        good = license_ == "MIT" and "libstdc++.so.6" in requires
    report(what, good, "\n".join(done.stdout.splitlines()[-40:]))


def no_dpkg(state):
    """Configured, built and tested where there is no dpkg-query."""
    work = state["work"]
    bin_dir, build = os.path.join(work, "no-dpkg-bin"), os.path.join(work, "no-dpkg")
    os.makedirs(bin_dir)
    for directory in os.environ["PATH"].split(":"):
        for program in glob.glob(os.path.join(directory, "*")):
            link = os.path.join(bin_dir, os.path.basename(program))
            if os.path.basename(program) != "dpkg-query" and not os.path.lexists(link):
                os.symlink(program, link)
    env = dict(os.environ, PATH=bin_dir)
    commands = ("cmake -S {tree} -B {build} -DCMAKE_BUILD_TYPE=Release && "
                "cmake --build {build} && ctest --test-dir {build}").format(
                    tree=q(tree_dir(state)), build=q(build))
    ran("tarball: configures, builds and passes ctest with no dpkg-query on PATH",
        ["bash", "-c", "! command -v dpkg-query >/dev/null && " + commands], env=env)


def rpm_root(state):
    rpm = host_rpm(state)
    if rpm is None:
        return
    root = os.path.join(state["work"], "rpm-root")
    ran(f"release: the {rpm_arch(rpm)} rpm installs into an empty root, and rpm -V veko is clean",
        ["bash", "-c", f"rpm --root {q(root)} --initdb && "
         f"rpm --root {q(root)} -i --noscripts {q(os.path.join(out_of(state), rpm))} && "
         f"rpm --root {q(root)} -V veko"])


def distro_build(state):
    work = os.path.join(state["work"], "distro")
    os.makedirs(work)
    tarball = os.path.join(out_of(state), f"{source_name(state)}.tar.gz")
    subprocess.run(["tar", "-xzf", tarball, "-C", work], check=True)
    ran("tarball: built as distributions build it",
        ["bash", os.path.join(HERE, "check_distro_build.sh"),
         os.path.join(work, source_name(state)), work], stdout=None, stderr=None)


# Signing, with throwaway keys: a gpg key with a passphrase in a keyring of
# its own, a code-signing certificate from a test CA (issued as of 2020, so
# that it was valid at the commit's time), each secret in a file, and a
# time-stamp authority of the check's own on 127.0.0.1.

def sign(state):
    work = state["work"]
    keys = os.path.join(work, "keys")
    os.makedirs(os.path.join(keys, "gnupg"), mode=0o700)
    os.chmod(keys, 0o700)
    gnupg = os.path.join(keys, "gnupg")
    secrets = {"passphrase": f"gpg {random.getrandbits(48)} phrase",
               "password": f"p12 {random.getrandbits(48)} password"}
    for name, secret in secrets.items():
        with open(os.path.join(keys, name), "w", encoding="utf-8") as f:
            f.write(secret + "\n")
    env = dict(os.environ, GNUPGHOME=gnupg, TZ="UTC")
    subprocess.run(["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback",
                    "--passphrase-file", os.path.join(keys, "passphrase"),
                    "--quick-gen-key", "veko release check <check@example.org>",
                    "rsa2048", "sign", "1d"], env=env, check=True,
                   stderr=subprocess.DEVNULL)
    listed = run(["gpg", "--list-keys", "--with-colons"], env=env,
                 stderr=subprocess.DEVNULL).stdout
    key = next(line.split(":")[9] for line in listed.splitlines()
               if line.startswith("fpr"))
    then = ["faketime", "2020-01-01 00:00:00"]
    ssl = [then + ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                   "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=veko-check-ca",
                   "-days", "36500", "-addext", "basicConstraints=critical,CA:TRUE",
                   "-addext", "keyUsage=critical,keyCertSign"],
           then + ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
                   "signer.key", "-out", "signer.csr", "-subj", "/CN=veko-check-signer"],
           then + ["openssl", "x509", "-req", "-in", "signer.csr", "-CA", "ca.pem",
                   "-CAkey", "ca.key", "-CAcreateserial", "-out", "signer.pem",
                   "-days", "36500", "-extfile", "ext"],
           ["openssl", "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem",
            "-certfile", "ca.pem", "-passout", "file:password", "-out", "signer.p12"]]
    with open(os.path.join(keys, "ext"), "w", encoding="utf-8") as f:
        f.write("extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
    for args in ssl:
        subprocess.run(args, cwd=keys, env=env, check=True, capture_output=True)
    tsa = os.path.join(work, "tsa")
    os.makedirs(tsa)
    with open(os.path.join(tsa, "serial"), "w", encoding="utf-8") as f:
        f.write("01\n")
    with open(os.path.join(tsa, "tsa.cnf"), "w", encoding="utf-8") as f:
        f.write("\n".join([
            "[ tsa ]", "default_tsa = tsa_config", "[ tsa_config ]",
            f"serial = {tsa}/serial", f"signer_cert = {tsa}/tsa.pem",
            f"certs = {tsa}/ca.pem", f"signer_key = {tsa}/tsa.key",
            "signer_digest = sha256", "default_policy = 1.2.3.4.1",
            "digests = sha256, sha384, sha512", "accuracy = secs:1",
            "ess_cert_id_alg = sha256"]) + "\n")
    with open(os.path.join(tsa, "ext"), "w", encoding="utf-8") as f:
        f.write("extendedKeyUsage=critical,timeStamping\nkeyUsage=critical,digitalSignature\n")
    for args in (["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                  "ca.key", "-out", "ca.pem", "-subj", "/CN=veko-check-tsa-ca", "-days", "2",
                  "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign"],
                 ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key",
                  "-out", "tsa.csr", "-subj", "/CN=veko-check-tsa"],
                 ["openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey",
                  "ca.key", "-CAcreateserial", "-out", "tsa.pem", "-days", "2",
                  "-extfile", "ext"]):
        subprocess.run(args, cwd=tsa, env=env, check=True, capture_output=True)
    port_file = os.path.join(tsa, "port")
    with open(port_file, "w", encoding="utf-8") as port_out:
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "tsa_server.py"), tsa],
                                  stdout=port_out)
    try:
        for _ in range(100):
            if os.path.getsize(port_file):
                break
            time.sleep(0.1)
        with open(port_file, encoding="utf-8") as f:
            port = f.read().strip()
        signed = os.path.join(work, "out-signed")
        shutil.copytree(out_of(state), signed, symlinks=True)
        sign_env = dict(clean_environment(), VEKO_GPG_KEY=key, GNUPGHOME=gnupg,
                        VEKO_GPG_PASSPHRASE_FILE=os.path.join(keys, "passphrase"),
                        VEKO_SIGN_CERT=os.path.join(keys, "signer.p12"),
                        VEKO_SIGN_PASSWORD_FILE=os.path.join(keys, "password"),
                        VEKO_SIGN_TSA=f"http://127.0.0.1:{port}/")
        ran("signed release: release sign with VEKO_GPG_KEY and VEKO_SIGN_CERT",
            ["strace", "-f", "-qq", "-v", "-e", "trace=execve", "-s", "65536", "-o",
             os.path.join(work, "execve.trace"), PYTHON, "-I", "a/release", "sign", "out-signed"],
            log=os.path.join(work, "log-signed"), cwd=work, env=sign_env)
    finally:
        server.kill()
        server.wait()
    subprocess.run(["gpg", "--batch", "--armor", "--export", key], env=env, check=True,
                   stdout=open(os.path.join(keys, "public.asc"), "w", encoding="utf-8"),
                   stderr=subprocess.DEVNULL)
    state.update(key=key, keys=keys, tsa=tsa, signed=signed, secrets=list(secrets.values()))


def signed_release(state):
    """What signing changed, and the signature of SHA256SUMS."""
    signed, b = state["signed"], out_of(state)
    env = dict(os.environ, GNUPGHOME=os.path.join(state["keys"], "gnupg"))
    ran("signed release: SHA256SUMS.asc, and SHA256SUMS holds for the signed files",
        ["bash", "-c", "test -f SHA256SUMS.asc && sha256sum --quiet --strict -c SHA256SUMS"],
        cwd=signed)
    changed = sorted(n for n in os.listdir(signed)
                     if not same_bytes(os.path.join(signed, n), os.path.join(b, n)))
    windows = sorted(artifact_names(state, "zip") + artifact_names(state, "msi"))
    # What names their bytes.
    names_bytes = set(artifact_names(state, kind="manifest") + artifact_names(state, kind="sbom") +
                      ["SHA256SUMS", "SHA256SUMS.asc"])
    report(f"signed release: every zip and installer changed, and else only the manifests, "
           f"the SBOM and SHA256SUMS ({' '.join(changed)})",
           [n for n in changed if n in windows] == windows and
           all(n in windows or n in names_bytes for n in changed))
    ran("signed release: gpg --verify SHA256SUMS.asc SHA256SUMS",
        ["gpg", "--batch", "--quiet", "--verify", os.path.join(signed, "SHA256SUMS.asc"),
         os.path.join(signed, "SHA256SUMS")], env=env)
    tampered = os.path.join(state["work"], "SHA256SUMS.tampered")
    with open(os.path.join(signed, "SHA256SUMS"), encoding="utf-8") as f:
        text = f.read()
    # One digit of the first sum changed, to one it is not.
    with open(tampered, "w", encoding="utf-8") as f:
        f.write(("1" if text[0] == "0" else "0") + text[1:])
    done = run(["gpg", "--batch", "--quiet", "--verify",
                os.path.join(signed, "SHA256SUMS.asc"), tampered], env=env)
    report("signed release: a tampered SHA256SUMS fails gpg --verify", done.returncode != 0)
    # As a user verifies it, with the public key imported and no more: gpg
    # says what README's "Verifying a download" says it says.
    user = dict(os.environ, GNUPGHOME=os.path.join(state["work"], "user-gnupg"))
    os.makedirs(user["GNUPGHOME"], mode=0o700)
    run(["gpg", "--batch", "--import", os.path.join(state["keys"], "public.asc")], env=user)
    said = run(["gpg", "--verify", os.path.join(signed, "SHA256SUMS.asc"),
                os.path.join(signed, "SHA256SUMS")], env=user).stdout
    with open(os.path.join(state["a"], "README.md"), encoding="utf-8") as f:
        readme = f.read()
    words = readme.split("\n## Verifying a download\n")[1].split("\n## ")[0]
    # The messages it quotes: the phrases in backticks, of words, in the
    # paragraph after the command.
    paragraph = words.split("gpg --verify SHA256SUMS.asc SHA256SUMS", 2)[-1].split("\n\n")[1]
    quoted = [" ".join(q.split()) for q in re.findall(r"`([^`]+)`", paragraph) if " " in q]
    report(f"signed release: gpg --verify, as a user runs it, says what README says it says "
           f"({', '.join(quoted)})", quoted and all(q in said for q in quoted), said)


def signed_artifacts(state):
    """The signed release reads as published, and as publishable; a copy of
    it without its manifests is not publishable."""
    checker = [PYTHON, os.path.join(HERE, "check_artifacts.py")]
    key = ["--key", os.path.join(state["keys"], "public.asc"), "--publishable"]
    ran("signed release: check_artifacts.py --key --publishable",
        [*checker, state["signed"], *key], stdout=None, stderr=None)
    copy = os.path.join(state["work"], "unpublishable")
    shutil.copytree(state["signed"], copy)
    for name in artifact_names(state, kind="manifest"):
        os.remove(os.path.join(copy, name))
    done = run([*checker, copy, *key])
    failed = [line for line in done.stdout.splitlines() if line.startswith("FAIL publishable")]
    report("signed release without its manifests: check_artifacts.py --publishable refuses it",
           done.returncode != 0 and any("manifests" in line for line in failed),
           "\n".join(failed) or done.stdout[-2000:])


def signed_executables(state):
    """Each signed veko.exe verifies, is time-stamped, fails once tampered
    with, and passes the command-line tables under wine."""
    work, ca = state["work"], os.path.join(state["keys"], "ca.pem")
    rows = model(state, "table", "windows", "target", "wine", "machine")
    wines = {row["target"]: row["wine"] for row in rows}
    machines = {row["target"]: row["machine"] for row in rows}
    # The manifest the executable embeds, as the build makes it from its
    # template, with the product its version record names.
    product = model(state, "product")
    with open(os.path.join(state["a"], "res", "veko.manifest.in"), encoding="utf-8") as f:
        manifest_text = f.read().replace("@VEKO_PRODUCT@", product).replace(
            "@VEKO_VERSION_QUAD@", version_of(state) + ".0")
    manifest = os.path.join(work, "veko.manifest")
    with open(manifest, "w", encoding="utf-8", newline="\n") as f:
        f.write(manifest_text)
    for target, wine in wines.items():
        zip_name = artifact_names(state, "zip", target)[0]
        into = os.path.join(work, f"signed-{target}")
        subprocess.run(["unzip", "-q", os.path.join(state["signed"], zip_name), "-d", into],
                       check=True)
        exe = os.path.join(into, zip_name[:-len(".zip")], "veko.exe")
        ran(f"signed release: {target} veko.exe: osslsigncode verify -CAfile",
            ["osslsigncode", "verify", "-CAfile", ca, "-in", exe])
        # Signing added the signature and changed nothing else: without it,
        # the executable is the tested build's, as the unsigned release has it.
        unsigned = os.path.join(work, f"unsigned-{target}")
        subprocess.run(["unzip", "-q", os.path.join(out_of(state), zip_name), "-d", unsigned],
                       check=True)
        stripped = os.path.join(work, f"signature-removed-{target}.exe")
        run(["osslsigncode", "remove-signature", "-in", exe, "-out", stripped])
        report(f"signed release: {target} veko.exe without its signature is the unsigned "
               "release's, byte for byte",
               same_bytes(stripped, os.path.join(unsigned, zip_name[:-len(".zip")], "veko.exe")))
        # As shipped, signed: its machine, ASLR and DEP, console subsystem,
        # imports, version record, icon and manifest.
        ran(f"signed release: {target} veko.exe as shipped: check_windows_exe.py",
            [PYTHON, os.path.join(HERE, "check_windows_exe.py"), exe, machines[target],
             version_of(state), product, manifest])
        authenticode_holds(f"signed release: {target} veko.exe", exe, 4096, state,
                           [r"^Timestamp Server Signature verification: ok"],
                           "time-stamped by VEKO_SIGN_TSA, and the time stamp verifies")
        # The installer, signed and time-stamped, holds the signed veko.exe
        # (check_artifacts.py compares its files with the zip's).
        authenticode_holds(f"signed release: {target} installer",
                           os.path.join(state["signed"], artifact_names(state, "msi", target)[0]),
                           70000, state, [r"^Signature verification: ok",
                                          r"^Timestamp Server Signature verification: ok"],
                           "osslsigncode verify, time-stamped")
        tests = os.path.join(state["a"], "tests")
        ran(f"signed release: {target} veko.exe passes the command-line tables under wine",
            [sys.executable, os.path.join(tests, "run_cli_cases.py"), "--wine", wine,
             "--crlf", "--variant", "windows", "--texts",
             os.path.join(tests, "cli_texts.json"), "--text", f"release={version_of(state)}",
             os.path.join(tests, "cli_cases.json"),
             os.path.join(tests, "cli_cases_windows.json"), "--", "wine", exe])


def authenticode_holds(what, path, offset, state, says, saying):
    """PATH's Authenticode signature, verified against the test CA and the
    time-stamp authority's, gives lines matching each of SAYS (reported as
    WHAT: SAYING), and fails once the byte at OFFSET is changed."""
    ca = os.path.join(state["keys"], "ca.pem")
    verified = run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile",
                    os.path.join(state["tsa"], "ca.pem"), "-in", path]).stdout
    report(f"{what}: {saying}", all(re.search(s, verified, re.M) for s in says), verified)
    tampered = os.path.join(state["work"], "tampered-" + os.path.basename(path))
    shutil.copy(path, tampered)
    flip_byte(tampered, offset)
    done = run(["osslsigncode", "verify", "-CAfile", ca, "-in", tampered])
    report(f"{what} tampered fails osslsigncode verify", done.returncode != 0)


def signed_secrets(state):
    """No secret in a log, a process's command line or environment (strace -v
    wrote each process's environment beside its command line), a file of the
    release or a member of its archives."""
    work, signed = state["work"], state["signed"]
    unpacked = os.path.join(work, "signed-unpacked")
    os.makedirs(unpacked)
    for name in os.listdir(signed):
        path, into = os.path.join(signed, name), os.path.join(unpacked, name)
        os.makedirs(into)
        if name.endswith(".zip"):
            run(["unzip", "-q", path, "-d", into])
        elif name.endswith((".tar.gz", ".tar")):
            run(["tar", "-xf", path, "-C", into])
        elif name.endswith(".deb"):
            run(["dpkg-deb", "-x", path, into])
            run(["dpkg-deb", "-e", path, os.path.join(into, "DEBIAN")])
        elif name.endswith(".rpm"):
            run(["sh", "-c", f"rpm2cpio {q(path)} | cpio -idm --quiet"], cwd=into)
        elif name.endswith(".msi"):
            run(["msiextract", "-C", into, path])
    run(["find", unpacked, "-name", "*.gz", "!", "-name", "*.tar.gz", "-exec",
         "gzip", "-dkf", "{}", "+"])
    trace = os.path.join(work, "execve.trace")
    with open(trace, encoding="utf-8", errors="replace") as f:
        traced = f.read()
    report("signed release: strace wrote the processes' environments (-v)",
           re.search(r'execve\(.*\[".*=.*"', traced))
    report("signed release: strace saw the processes (gpg and osslsigncode among them)",
           re.search(r'execve\("[^"]*/gpg"', traced) and
           re.search(r'execve\("[^"]*/osslsigncode"', traced))
    for secret in state["secrets"]:
        found = run(["grep", "-rlF", "--", secret, os.path.join(work, "log-signed"),
                     trace, signed, unpacked]).stdout.strip()
        report(f"signed release: the {secret.split()[0]} secret in no log, command line, "
               "environment, file of the release or member of its archives",
               found == "", found)


def host_sources():
    """This machine's apt sources files, as mmdebstrap takes them."""
    return rebuilder.host_sources()


def rebuild(state):
    """The second release again from its build record, in a fresh Debian root
    with nothing but the recorded packages: the same checksums. The packages
    this machine has at versions the archive no longer has are repacked into
    a local repository for it; without it, the rebuild refuses at once,
    naming them. As root, the rebuild is made as a contributor makes it: by
    a user made for it, with subordinate ID ranges, in mmdebstrap's unshare
    mode, in a folder only that user may read."""
    if not is_root():
        folder = os.path.join(state["work"], "rebuild")
        os.makedirs(folder)
        return rebuild_as(state, None, folder)
    with rebuild_user(state["work"]) as (user, folder):
        return rebuild_as(state, user, folder) if user else 1


USER_FILES = ("passwd", "group", "shadow", "gshadow", "subuid", "subgid")
CLONE_NEWNS = 0x00020000


@contextlib.contextmanager
def own_etc(work):
    """While the with-block runs, this process and what it starts see a copy
    of /etc in WORK, in a mount namespace of their own: users added there
    are in the copy alone, which neither the machine nor a job beside this
    one sees. Gives a descriptor of the machine's /etc."""
    machine = os.open("/etc", os.O_RDONLY | os.O_DIRECTORY)
    copy = os.path.join(work, "etc")
    try:
        if ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWNS) != 0:
            raise OSError(ctypes.get_errno(), "unshare of the mount namespace")
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        shutil.copytree("/etc", copy, symlinks=True)
        subprocess.run(["mount", "--bind", copy, "/etc"], check=True)
        try:
            yield machine
        finally:
            subprocess.run(["umount", "/etc"], check=False)
    finally:
        os.close(machine)
        shutil.rmtree(copy, ignore_errors=True)


def machine_user_lines(machine, name):
    """The user files of the machine's /etc (the descriptor MACHINE) that
    hold a line of the user NAME."""
    found = []
    for file in USER_FILES:
        try:
            with open(os.open(file, os.O_RDONLY, dir_fd=machine), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            continue
        if any(line.split(b":", 1)[0] == name.encode() for line in data.splitlines()):
            found.append(f"/etc/{file}")
    return found


@contextlib.contextmanager
def rebuild_user(work):
    """A user made for the rebuild while the with-block runs, with ranges of
    subordinate IDs, and a folder of its own (mode 0700) under WORK: gives
    (name, folder), or (None, None) where it could not be made. The user is
    made in a copy of /etc of the block's own (own_etc), so the machine's
    user files never hold it."""
    # A name no other run picks, whatever its PID namespace.
    name = f"vekorb{random.getrandbits(40):010x}"
    with own_etc(work) as machine:
        made = ran(f"rebuild: the user {name} made, with subordinate ID ranges",
                   ["useradd", "--user-group", "--no-create-home", "--home-dir",
                    "/nonexistent", "--shell", "/usr/sbin/nologin", name])
        try:
            if made and not any(line.startswith(f"{name}:") for line in
                                (read_bytes("/etc/subuid") or b"").decode().splitlines()):
                # useradd gives ranges only where /etc/subuid already is.
                made = ran("rebuild: subordinate ID ranges for the user",
                           ["usermod", "--add-subuids", "100000-165535",
                            "--add-subgids", "100000-165535", name])
            folder = os.path.join(work, "rebuild")
            os.makedirs(folder, mode=0o700)
            if made:
                shutil.chown(folder, name, name)
            yield (name, folder) if made else (None, None)
        finally:
            found = machine_user_lines(machine, name)
            report(f"rebuild: the user {name} is in the rebuild's own copy of /etc alone, "
                   f"never in the machine's user files", not found, " ".join(found))


def as_user(user, args):
    """ARGS run as USER (None: as this process's user)."""
    if user is None:
        return args
    return ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", *args]


def rebuild_as(state, user, folder):
    """The rebuild step by USER (None: this process's) in FOLDER, USER's:
    the refusal of a record with a version no mirror has, then the rebuild
    of a copy of the second release, with the packages the archive lacks
    repacked from this machine."""
    tool = [PYTHON, "-I", os.path.join(state["a"], "release"), "rebuild"]
    home = os.path.join(folder, "home")
    os.makedirs(home)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LC_ALL": "C.UTF-8",
           "TMPDIR": tempfile.gettempdir(),
           "VEKO_REBUILD_CACHE": os.path.join(folder, "debs"),
           "VEKO_REBUILD_OUT": os.path.join(folder, "rebuilt")}
    # The mode a contributor's rebuild takes, asked for, so that the rebuild
    # refuses rather than takes another.
    mode = "unshare"
    tool += ["--mode", mode]
    uid = int(run(["id", "-u", user]).stdout) if user else None
    usable, why = rebuilder.this_mode(mode, uid, user, lambda args: as_user(user, args))
    if usable != mode:
        return skip(f"{why}, so the release was not rebuilt from its record")
    release = os.path.join(folder, "release")
    shutil.copytree(out_of(state), release)
    repacked = unavailable(glob.glob(os.path.join(release, "*.buildinfo"))[0])
    repository = os.path.join(folder, "local-repository")
    os.makedirs(repository)
    for start in range(0, len(repacked), 8):
        subprocess.run(["dpkg-repack", *repacked[start:start + 8]], cwd=repository,
                       check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(repository, "Packages"), "w", encoding="utf-8") as f:
        subprocess.run(["dpkg-scanpackages", "."], cwd=repository, check=True, stdout=f,
                       stderr=subprocess.DEVNULL)
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                         "veko", "debs")
    if user:
        os.makedirs(cache, exist_ok=True)
        subprocess.run(["chown", "-R", f"{user}:{user}", folder], check=True)
        # This user's cache of debs, kept from run to run, lent as links:
        # the rebuild's user owns the folder, to add to it, and not the
        # files, which stay this user's.
        os.makedirs(env["VEKO_REBUILD_CACHE"])
        for name in os.listdir(cache):
            if name.endswith(".deb"):
                os.link(os.path.join(cache, name), os.path.join(env["VEKO_REBUILD_CACHE"], name))
        shutil.chown(env["VEKO_REBUILD_CACHE"], user, user)
    mirrors = [f"deb [trusted=yes] file:{repository} ./", *host_sources()]
    refuses_absent(as_user(user, [*tool, absent_release(release, folder), *mirrors]),
                   folder, env)
    started = time.monotonic()
    good = ran(f"release: release rebuild gives every checksum of the second release again "
               f"({len(repacked)} packages repacked from this machine, {mode} mode"
               f"{', by ' + user if user else ''})",
               as_user(user, [*tool, release, *mirrors]), cwd=folder, env=env)
    note(f"note: the rebuild took {time.monotonic() - started:.0f} s")
    if user:
        for name in os.listdir(env["VEKO_REBUILD_CACHE"]):
            if name.endswith(".deb") and not os.path.exists(os.path.join(cache, name)):
                shutil.copy(os.path.join(env["VEKO_REBUILD_CACHE"], name), cache)
    if not good:
        for name in sorted(os.listdir(release)):
            twin = os.path.join(env["VEKO_REBUILD_OUT"], name)
            if os.path.isfile(twin) and not same_bytes(os.path.join(release, name), twin):
                run(["diffoscope", os.path.join(release, name), twin], stdout=None, stderr=None)
    return 0


def unavailable(path):
    """The build machine's packages of the record at PATH whose versions its
    archive no longer has, which the rebuild takes from a local repository
    of this machine's."""
    recorded = records.packages(records.read(path))
    return records.unavailable(recorded, records.archive_versions(
        sorted({name for name, arch, _ in recorded if arch is None})))


def refuses_absent(args, folder, env):
    """ARGS, the rebuild of a record naming a version no mirror has, run in
    FOLDER with ENV, stops at once with one line naming it and the snapshot
    setting, and makes no output folder."""
    out = os.path.join(folder, "absent-out")
    done = run(args, cwd=folder, env=dict(env, VEKO_REBUILD_OUT=out),
               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    message = done.stderr.strip()
    report(f"release rebuild of a record with a version no mirror has: {message}",
           done.returncode != 0 and len(message.splitlines()) == 1 and
           "sed=4.9-1+absent" in message and "VEKO_SNAPSHOT=" in message and
           not os.path.exists(out),
           "expected one line naming sed=4.9-1+absent and VEKO_SNAPSHOT, a failure and no "
           "output folder")


def absent_release(release, folder):
    """A copy of RELEASE in FOLDER whose record names a version of sed that
    no archive has; returns its path."""
    into = os.path.join(folder, "absent")
    shutil.copytree(release, into)
    path = glob.glob(os.path.join(into, "*.buildinfo"))[0]
    with open(path, encoding="utf-8") as f:
        text, count = re.subn(r"^ sed \(= [^)]*\)", " sed (= 4.9-1+absent)", f.read(), flags=re.M)
    if count != 1:
        raise RuntimeError(f"{path} names no sed")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return into


# Installing, updating and removing veko as users do: the signed release
# published to an APT and an RPM repository served from 127.0.0.1, and its
# Windows installer under wine, each then updated to a later version's
# packages (one target's: this machine's deb and rpm, and win64's MSI).

def later(state):
    """The packages of a later version, from a clone of the commit with its
    patch version raised, as a new version is made (release version, then
    its commit), built and packaged without their tests, then finished as
    release make finishes them (release package), with the release's
    settings, and a SHA256SUMS of them, as a release would have."""
    work = state["work"]
    clone_dir = os.path.join(work, "later-source")
    clone(state["a"], clone_dir, state["snapshot"], 0o022)
    major, minor, patch = version_of(state).split(".")
    new = f"{major}.{minor}.{int(patch) + 1}"
    out = os.path.join(work, "later-out")
    sources = os.path.join(work, "later-sources")
    # A day after the release, or now where that is still to come: no
    # version is published before its time.
    committed = int(run(["git", "-C", clone_dir, "log", "-1", "--format=%ct"]).stdout)
    epoch = max(committed + 1, min(committed + 86400, int(time.time())))
    env = dict(clean_environment(), SOURCE_DATE_EPOCH=str(epoch), VEKO_HOMEPAGE=HOMEPAGE,
               VEKO_MAINTAINER=MAINTAINER)
    env.pop("LD_PRELOAD", None)
    if not ran(f"later version: release version {new}",
               [PYTHON, "-I", os.path.join(clone_dir, "release"), "version", new,
                "A later version, for the release check."], env=env):
        return 1
    subprocess.run(["git", "-C", clone_dir, "-c", "user.name=check", "-c",
                    "user.email=check@localhost", "commit", "-q", "-a", "-m",
                    f"Version {new}"], check=True)
    os.makedirs(out)
    os.makedirs(sources)
    subprocess.run(["git", "-C", clone_dir, "archive", f"--prefix=veko-{new}/", "-o",
                    os.path.join(sources, f"veko-{new}.tar.gz"), "HEAD"], check=True)
    off = ["-DBUILD_TESTING=OFF", "-DVEKO_LINT=OFF"]
    # What the later version's model names: this machine's deb and rpm (if
    # it has one) and the installer the check runs, from their builds.
    named = artifacts(state, tree=clone_dir)
    wanted = [a for a in named if a["target"] == host() and a["container"] in ("deb", "rpm")
              or a["target"] == installer_target(state) and a["container"] == "msi"]
    builds = {p["target"]: (p["preset"], p["dir"])
              for p in model(state, "pipelines", tree=clone_dir)}
    # Every Windows target's zip and installer, for scoop_update.
    windows = [row["target"] for row in model(state, "table", "windows", "target")]
    for target in (host(), *windows):
        preset, build = builds[target]
        steps = [["cmake", "--preset", preset, *off], ["cmake", "--build", "--preset", preset],
                 [PYTHON, "-I", "release", "package", build, sources]]
        for args in steps:
            what = " ".join(args[2:4] if args[0] == PYTHON else args[:3])
            if not ran(f"later version: {what} ({target})", args, cwd=clone_dir,
                       env=dict(env, VEKO_TARGET=target)):
                return 1
        for artifact in wanted:
            if artifact["dir"] == build and os.path.exists(os.path.join(clone_dir, build,
                                                                        artifact["name"])):
                shutil.copy(os.path.join(clone_dir, build, artifact["name"]), out)
    names = sorted(a["name"] for a in wanted)
    if not report(f"later version: {' '.join(names)}", sorted(os.listdir(out)) == names):
        return 1
    with open(os.path.join(out, "SHA256SUMS"), "w", encoding="utf-8") as f:
        subprocess.run(["sha256sum", *names], cwd=out, stdout=f, check=True)
    state.update(later=out, later_version=new,
                 later_installer=next(a["name"] for a in wanted if a["container"] == "msi"))
    return later_windows(state, clone_dir, env, windows, named)


def later_windows(state, clone_dir, env, targets, named):
    """The later version's Windows zips and installers (of TARGETS, built in
    CLONE_DIR, as its model names them in NAMED) in a folder of their own,
    with their manifests for the version's folder and a SHA256SUMS, as its
    release would publish them."""
    out = os.path.join(state["work"], "later-windows")
    os.makedirs(out)
    new = state["later_version"]
    for artifact in named:
        if artifact["target"] in targets and artifact["container"] in ("zip", "msi"):
            shutil.copy(os.path.join(clone_dir, artifact["dir"], artifact["name"]), out)
    if not ran(f"later version: release manifests for {RELEASES}{new}/",
               [PYTHON, "-I", os.path.join(clone_dir, "release"), "manifests", out, clone_dir,
                f"{RELEASES}{new}/", HOMEPAGE], env=env):
        return 1
    names = sorted(os.listdir(out))
    with open(os.path.join(out, "SHA256SUMS"), "w", encoding="utf-8") as f:
        subprocess.run(["sha256sum", *names], cwd=out, stdout=f, check=True)
    state.update(later_windows=out)
    return 0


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

    def edit_primary(copy, edit):
        """Rewrites primary.xml as EDIT returns it from its bytes, with
        repomd.xml's sums and sizes of it, signed again."""
        repomd = os.path.join(at(copy), "repodata", "repomd.xml")
        with open(repomd, encoding="utf-8") as f:
            text = f.read()
        href = re.search(r'<data type="primary">.*?<location href="([^"]+)"', text,
                         re.S).group(1)
        with open(os.path.join(at(copy), href), "rb") as f:
            plain = gzip.decompress(f.read())
        wrong = edit(plain)
        packed = gzip.compress(wrong, mtime=0)
        with open(os.path.join(at(copy), href), "wb") as f:
            f.write(packed)
        block = re.search(r'<data type="primary">.*?</data>', text, re.S).group(0)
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



def refusals(state):
    """Bad calls: one line on standard error, a non-zero status, and no
    SHA256SUMS (or signature)."""
    work, a = state["work"], state["a"]
    release = [PYTHON, "-I", os.path.join(a, "release"), "make"]
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    for tool in ("dirname", "git"):
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
    env = clean_environment()
    refuses("release make without OUTDIR", os.path.join(work, "none", "SHA256SUMS"), "usage",
            release, env)
    with open(os.path.join(a, "README.md"), "a", encoding="utf-8") as f:
        f.write("change\n")
    refuses("release make with uncommitted changes", os.path.join(work, "out-dirty", "SHA256SUMS"),
            "uncommitted changes", [*release, os.path.join(work, "out-dirty")], env)
    subprocess.run(["git", "-C", a, "checkout", "-q", "README.md"], check=True)
    refuses("release make with cmake missing", os.path.join(work, "out-tools", "SHA256SUMS"),
            "cmake not found", [*release, os.path.join(work, "out-tools")],
            dict(env, PATH=bin_dir))
    refuses("release make with a VEKO_MAINTAINER that is not \"name <address>\"",
            os.path.join(work, "out-maintainer", "SHA256SUMS"), "name <address>",
            [*release, os.path.join(work, "out-maintainer")],
            dict(env, VEKO_MAINTAINER="nobody at all"))
    refuses("release make with VEKO_SIGN_CERT, which is release sign's",
            os.path.join(work, "out-cert", "SHA256SUMS"), "release sign",
            [*release, os.path.join(work, "out-cert")],
            dict(env, VEKO_SIGN_CERT=os.path.join(work, "no.p12")))
    # The manifests' addresses: https, the release's its version's own folder.
    folder = f"{RELEASES}{version_of(state)}/"
    for what, settings, says in (
            ("an http VEKO_RELEASE_URL", {"VEKO_RELEASE_URL": "http" + folder[5:]}, "https"),
            ("an http VEKO_HOMEPAGE", {"VEKO_RELEASE_URL": folder,
                                       "VEKO_HOMEPAGE": "http" + HOMEPAGE[5:]}, "https"),
            ("a VEKO_RELEASE_URL not the version's own folder",
             {"VEKO_RELEASE_URL": RELEASES}, "the version's own folder"),
            ("a VEKO_RELEASE_URL without VEKO_HOMEPAGE", {"VEKO_RELEASE_URL": folder,
                                                          "VEKO_HOMEPAGE": ""}, "VEKO_HOMEPAGE")):
        out = os.path.join(work, "out-" + re.sub(r"\W+", "-", what))
        refuses(f"release make with {what}", os.path.join(out, "SHA256SUMS"), says,
                [*release, out], dict(env, **{"VEKO_HOMEPAGE": HOMEPAGE, **settings}))
    tampered = os.path.join(work, "out-tampered")
    shutil.copytree(out_of(state), tampered)
    flip_byte(os.path.join(tampered, f"{source_name(state)}.tar.gz"), 100)
    refuses("release sign with a file changed since SHA256SUMS",
            os.path.join(tampered, "SHA256SUMS.asc"), "does not hold",
            [PYTHON, "-I", os.path.join(a, "release"), "sign", tampered],
            dict(env, VEKO_GPG_KEY="0"))
    # An installer that is not the one its zip's folder makes is not signed,
    # nor is anything else.
    other = os.path.join(work, "out-other-installer")
    shutil.copytree(out_of(state), other)
    msi = os.path.join(other, artifact_names(state, "msi")[-1])
    subprocess.run(["msibuild", msi, "-q",
                    "UPDATE Property SET Value = 'someone else' WHERE Property = 'ARPCONTACT'"],
                   check=True)
    with open(os.path.join(other, "SHA256SUMS"), "w", encoding="utf-8") as f:
        subprocess.run(["sha256sum", *artifact_names(state)], cwd=other, stdout=f, check=True)
    for name in ("cert.p12", "password"):
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write("never read\n")
    refuses("release sign with an installer that its zip's folder does not make",
            os.path.join(other, "SHA256SUMS.asc"), "is not the installer",
            [PYTHON, "-I", os.path.join(a, "release"), "sign", other],
            dict(env, VEKO_SIGN_CERT=os.path.join(work, "cert.p12"),
                 VEKO_SIGN_PASSWORD_FILE=os.path.join(work, "password")))
    report("release sign: no zip signed before it refused",
           all(same_bytes(os.path.join(other, n), os.path.join(out_of(state), n))
               for n in artifact_names(state, "zip")))


def refuses(what, file, says, args, env):
    done = run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    message = done.stderr.strip()
    if done.returncode == 0:
        report(f"{what}: should have failed", False)
    else:
        report(f"{what}: {message}", len(message.splitlines()) == 1 and
               not os.path.exists(file) and says in message,
               f'expected one line saying "{says}" and no {os.path.basename(file)}')


def cleanup(state):
    """Ends what runs from the work folder (the gpg agents of its
    keyrings, dnf's among them), then removes it."""
    if state.get("work"):
        processes.end(command=os.fsencode(state["work"].rstrip("/") + "/"))
        shutil.rmtree(state["work"], ignore_errors=True)
    report("the check's work folder removed", not os.path.exists(state.get("work", "")))
