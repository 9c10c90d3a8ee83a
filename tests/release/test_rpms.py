# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release's rpms: read whole as published, with rpmlint; the source
rpm and the tarball built as rpm builds them, and this machine's rpm
installed."""

import difflib
import os
import subprocess

from checking import check as report
from release_check import (
    artifact_names, host, host_rpm, out_of, q, ran, read_part, run, source_name)


def test_rpms(made, checks):
    checks(read_part("rpms"), made)


def test_rpm_rebuild(made, checks):
    """The source rpm rebuilds the release's rpm."""
    checks(rpm_rebuild, made)


def test_rpm_without_static(made, checks):
    """rpmbuild -ta --without static links veko dynamically."""
    checks(rpm_without_static, made)


def test_rpm_root(made, checks):
    """This machine's rpm installs into an empty root and verifies."""
    checks(rpm_root, made)



def rpm_facts(rpm):
    """What a user of the package sees of it."""
    return "\n".join(run(args + [rpm], stderr=subprocess.DEVNULL).stdout for args in (
        ["rpm", "-qp", "--queryformat",
         "%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n[%{FILEMODES:perms} "
         "%{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]"],
        ["rpm", "-qp", "--provides"], ["rpm", "-qp", "--requires"]))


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


def rpm_root(state):
    rpm = host_rpm(state)
    if rpm is None:
        return
    root = os.path.join(state["work"], "rpm-root")
    ran(f"release: the {rpm_arch(rpm)} rpm installs into an empty root, and rpm -V veko is clean",
        ["bash", "-c", f"rpm --root {q(root)} --initdb && "
         f"rpm --root {q(root)} -i --noscripts {q(os.path.join(out_of(state), rpm))} && "
         f"rpm --root {q(root)} -V veko"])
