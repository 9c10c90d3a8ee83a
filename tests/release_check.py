# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release check's steps, and the helpers its checks share: the release of the work tree of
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
- the release read as published by check_artifacts.py, the released
  commit's own (in the first clone), a check a kind of thing published:
  the release whole (release_read, with the source tarball the commit's
  files and nothing else), its debs, rpms,
  tarballs, zips and installers, record and SBOM, and manifests
  (debs_read and the others);
- without_settings: what a build and a release without the settings name:
  no home page, no manifests;
- what ships runs: each Linux target's executable the same in its deb, rpm
  and tarball, and passing the command-line tables under its qemu on its
  baseline model (shipped);
- the source tarball built with the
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

The steps (setup, made, tree, sign, later, rebuild, cleanup) and the
checks are functions of a state, a dict each step adds to, which pytest
runs: the steps as the session's fixtures (tests/release/conftest.py), the
checks as the tests of tests/release/, each module holding its own (the
repositories, the installer and scoop's update in test_channels.py, the
signed release in test_signed.py, and so on), with the checks that more
than one module runs here. Every check prints "ok   WHAT" or "FAIL WHAT"; a step or a
check fails when any of its checks does. One that cannot run here (a tool
missing, outside CI) returns SKIPPED, by the suite's rule (skip()).
"""

import contextlib
import ctypes
import glob
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from checking import check as report, note, read_bytes  # noqa: E402
from release import processes  # noqa: E402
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
    elsewhere a warning, printed where this thread's checks print; returns
    whether the caller may go on skipping."""
    done = run(["bash", os.path.join(HERE, "left_out.sh"), why])
    note(done.stdout.rstrip())
    return done.returncode == 0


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


def read_part(part):
    """The check of the release read as published, its things of PART
    alone (check_artifacts.py --part PART), named PART_read."""
    def read(state):
        # The checker of the commit released, which it compares the source with.
        ran(f"release: check_artifacts.py --part {part}",
            [PYTHON, os.path.join(state["a"], "tests", "check_artifacts.py"), out_of(state),
             "--part", part], stdout=None, stderr=None)
    read.__name__ = f"{part}_read"
    return read


def deb_field(deb, field):
    return run(["dpkg-deb", "-f", deb, field], stderr=subprocess.DEVNULL).stdout.strip()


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
    """The source tarball, built with the Quick start."""
    name = source_name(state)
    tarball = os.path.join(out_of(state), f"{name}.tar.gz")
    # Its files are the commit's, as check_artifacts.py reads them.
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


def host_rpm(state):
    """The release's rpm for this machine's architecture, or None."""
    names = artifact_names(state, "rpm", host())
    return names[0] if names else None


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
        done = run(["dpkg-repack", *repacked[start:start + 8]], cwd=repository)
        if done.returncode != 0:
            note(done.stdout.rstrip())
            raise subprocess.CalledProcessError(done.returncode, done.args)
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
                note(run(["diffoscope", os.path.join(release, name), twin]).stdout.rstrip())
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
