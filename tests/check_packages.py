# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks what a build installs, for the build machine's own Linux build: the
install tree and the manual page; and the release's deb for the machine
installed with dpkg, run and removed again. The packages themselves, for
every target, are checked as the release ships them (check_artifacts.py,
run by the release check, which runs this too).

Usage: check_packages.py NATIVE_BUILD_DIR DEB
"""

import difflib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from release import model  # noqa: E402
sys.path.insert(0, HERE)
from checking import check, fail, left_out, status  # noqa: E402


def package_files(files, *components):
    """Of FILES, packaging/files.txt's rows, the "MODE PATH" lines of the
    COMPONENTS' files, in path order."""
    return [f"{row['mode']} {row['path']}" for row in
            sorted(files, key=lambda row: row["path"]) if row["component"] in components]


def tree_files(prefix):
    """The regular files under PREFIX as "MODE usr/PATH" lines (the
    permission bits in octal), in path order."""
    found = []
    for top, dirs, names in os.walk(prefix):
        dirs.sort()
        for name in names:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                found.append((os.path.join("usr", os.path.relpath(path, prefix)),
                              stat.S_IMODE(mode)))
    return [f"{mode:o} {path}" for path, mode in sorted(found)]


def output(args, **options):
    """What ARGS prints, standard error merged in; why not where it cannot
    run."""
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", check=False, **options).stdout
    except OSError as error:
        return str(error)


def succeeds(args):
    """Whether ARGS runs and exits 0, its standard output dropped."""
    return subprocess.run(args, stdout=subprocess.DEVNULL, check=False).returncode == 0


def missing(tool):
    """Counts TOOL's checks as left out, by the suite's rule."""
    if not left_out(f"{tool} not found, so its checks were not run"):
        fail(f"{tool} not found")


def install_tree(native, files):
    """The install tree: the system's layout, without the deb's lintian
    overrides, under the prefix where the packages have usr/."""
    with tempfile.TemporaryDirectory(prefix="veko-install-") as prefix:
        subprocess.run(["cmake", "--install", native, "--prefix", prefix],
                       stdout=subprocess.DEVNULL, check=False)
        installed = tree_files(prefix)
    expected = package_files(files, "system")
    check("install: the system's files of packaging/files.txt, with their modes",
          installed == expected,
          "\n".join(difflib.unified_diff(expected, installed, "packaging/files.txt",
                                         "install tree", lineterm="")))


def manual_page(page):
    """The manual page: no warnings from either formatter."""
    if shutil.which("groff"):
        said = output(["groff", "-ww", "-man", "-Tutf8", "-z", page])
        check("manual: groff -ww", not said, said)
    else:
        missing("groff")
    if shutil.which("mandoc"):
        said = output(["mandoc", "-T", "lint", "-W", "warning", page])
        check("manual: mandoc lint", not said, said)
    else:
        missing("mandoc")


def expected_report():
    """What `veko 377o` prints, as the command-line tables expect it."""
    with open(os.path.join(HERE, "cli_texts.json"), encoding="utf-8") as f:
        return json.load(f)["report of 255"]


def deb(path, files):
    """The deb installed, run and removed, where no veko package is
    installed already: one that is stays as it was found."""
    name = os.path.basename(path)
    if os.getuid() != 0:
        why = "not root, so the deb was not installed and run"
    elif succeeds(["dpkg-query", "-W", "veko"]):
        why = ("a veko package is installed already, so the deb was not installed and run "
               "(the installed one is left as it was)")
    elif not succeeds(["dpkg", "-i", path]):
        check(f"deb: dpkg -i {name}", False)
        return
    else:
        check(f"deb: dpkg -i {name}", True)
        installed_deb(files)
        return
    if not left_out(why):
        fail(why)


def installed_deb(files):
    """The installed deb's files, its command and manual page, and its
    removal, which leaves none of its files."""
    listed = output(["dpkg", "-L", "veko"]).splitlines()
    ran = output(["/usr/bin/veko", "377o"])
    check("deb: /usr/bin/veko 377o", ran.rstrip("\n") == expected_report().rstrip("\n"), ran)
    for line in package_files(files, "system", "lintian"):
        path = "/" + line.split(" ", 1)[1]
        check(f"deb: installs {path}", path in listed)
    manpath = dict(os.environ, MANPATH="/usr/share/man")
    found = output(["man", "-w", "veko"], env=manpath).strip()
    check("deb: man -w veko finds the package's page",
          found == "/usr/share/man/man1/veko.1.gz", found)
    rendered = subprocess.run(["man", "-P", "cat", "veko"], env=manpath, capture_output=True,
                              text=True, errors="replace", check=False).stdout
    check("deb: man veko renders", "convert a number" in rendered)
    check("deb: dpkg -r veko", succeeds(["dpkg", "-r", "veko"]))
    left = [path for path in listed if os.path.isfile(path)]
    check("deb: removed, leaving none of its files", not left, "\n".join(left))


def main(argv):
    """Checks the build and the deb ARGV names; returns the status."""
    if len(argv) != 2:
        print(__doc__.split("\n\n")[-1].strip(), file=sys.stderr)
        return 2
    native, path = argv
    try:
        files = model.rows("files")
    except ValueError as error:
        print(f"check_packages.py: {error}", file=sys.stderr)
        return 1
    install_tree(native, files)
    manual_page(os.path.join(native, "veko.1"))
    deb(path, files)
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
