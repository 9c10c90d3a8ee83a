# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release as made, as a whole: its files, sums, sources and source rpm
read as published, its tools' refusals, and what ships running on each
Linux target."""

import os
import re
import shutil
import subprocess

from checking import check as report
from release_check import (
    HOMEPAGE, PYTHON, RELEASES, artifact_names, clean_environment, flip_byte, out_of,
    read_part, refuses, same_bytes, shipped, source_name, version_of)


def test_release_read(made, checks):
    """Exactly the release's files, with their sums; the C library's
    sources; the source tarball and the source rpm."""
    checks(read_part("release"), made)


def test_refusals(made, checks):
    """release make, sign and check refuse bad calls, leaving no sums."""
    checks(refusals, made)


def test_shipped(made, checks):
    """Each Linux target's shipped executable is one file, and passes the
    command-line tables under its qemu."""
    checks(shipped, made)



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
    # A key or an earlier copy that is not there is said as such, not read
    # as a signature that does not verify or a repository that lost files.
    checker = [PYTHON, "-I", os.path.join(a, "release"), "check"]
    absent = os.path.join(work, "not-there")
    for what, args in (
            ("release check with a --key that is not there", [out_of(state), "--key", absent]),
            ("release check --repository with an --earlier that is not there",
             ["--repository", work, "--key", os.path.join(a, "LICENSE"), "--earlier", absent])):
        refuses(what, absent, "no such", [*checker, *args], env)
