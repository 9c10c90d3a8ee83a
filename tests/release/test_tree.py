# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The source tarball's Quick start build: its tests, its executable and C
library against the release's, a build without the release's settings, its
install tree, and a build with no dpkg-query."""

import glob
import os
import re
import subprocess

from checking import check as report
from release_check import (
    PYTHON, artifact_names, clean_environment, deb_field, host, model, out_of, packages, q,
    ran, run, same_bytes, tree_dir)


def test_tree_tests(tree, checks):
    """The Quick start build's tests pass."""
    checks(tree_tests, tree)


def test_tree_matches(tree, checks):
    """The release's executable is the Quick start build's, and the C
    library's objects have the licences the notices name."""
    checks(tree_matches, tree)


def test_without_settings(tree, checks):
    """A build and a release without the settings name no home page and
    hold no manifests."""
    checks(without_settings, tree)


def test_packages(tree, checks):
    """The install tree and the release's deb pass check_packages.py."""
    checks(packages, tree)


def test_no_dpkg(tree, checks):
    """The tarball configures, builds and passes its tests with no
    dpkg-query on PATH."""
    checks(no_dpkg, tree)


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
