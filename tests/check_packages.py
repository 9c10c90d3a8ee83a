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
    """Of FILES, the description's rows, the "MODE PATH" lines of the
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
    check("install: the system's files of release/veko.toml's packages.files, with their modes",
          installed == expected,
          "\n".join(difflib.unified_diff(expected, installed, "release/veko.toml's packages.files",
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
    """The deb installed, run and removed in a root of its own (dpkg --root,
    by any user: the deb runs nothing as it is installed), so that the
    machine's packages, and a suite's beside this one, are never touched;
    the root's database has the machine's entries of the packages the deb
    depends on, as they are installed here."""
    name = os.path.basename(path)
    with tempfile.TemporaryDirectory(prefix="veko-deb-root-") as root:
        admin = os.path.join(root, "var", "lib", "dpkg")
        for part in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, part))
        depends = output(["dpkg-deb", "--field", path, "Depends"]).strip()
        needed = sorted({alternative.split("|")[0].split("(")[0].split(":")[0].strip()
                         for alternative in depends.split(",") if alternative.strip()})
        with open(os.path.join(admin, "status"), "w", encoding="utf-8") as f:
            f.write("".join(output(["dpkg-query", "--status", package]) + "\n"
                            for package in needed))
        open(os.path.join(admin, "available"), "w", encoding="utf-8").close()
        dpkg = ["dpkg", f"--root={root}", "--log=/dev/null",
                *(["--force-not-root"] if os.getuid() != 0 else [])]
        if not check(f"deb: dpkg --root ROOT -i {name}", succeeds([*dpkg, "-i", path]),
                     output([*dpkg, "--audit"])):
            return
        installed_deb(root, dpkg, files)


def installed_deb(root, dpkg, files):
    """The deb installed in ROOT (DPKG, dpkg for that root): its files, its
    command and manual page, and its removal, which leaves no file or folder
    of it."""
    listed = output([*dpkg, "-L", "veko"]).splitlines()
    ran = output([os.path.join(root, "usr/bin/veko"), "377o"])
    check("deb: /usr/bin/veko 377o", ran.rstrip("\n") == expected_report().rstrip("\n"), ran)
    for line in package_files(files, "system", "lintian"):
        path = "/" + line.split(" ", 1)[1]
        check(f"deb: installs {path}", path in listed)
    manpath = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"))
    found = output(["man", "-w", "veko"], env=manpath).strip()
    check("deb: man -w veko finds the package's page",
          found == os.path.join(root, "usr/share/man/man1/veko.1.gz"), found)
    rendered = subprocess.run(["man", "-P", "cat", "veko"], env=manpath, capture_output=True,
                              text=True, errors="replace", check=False).stdout
    check("deb: man veko renders", "convert a number" in rendered)
    check("deb: dpkg -r veko", succeeds([*dpkg, "-r", "veko"]))
    left = [os.path.relpath(os.path.join(top, name), root)
            for top, dirs, names in os.walk(root) for name in dirs + names]
    # All but dpkg's own database.
    left = [path for path in left
            if path not in ("var", "var/lib") and not path.startswith("var/lib/dpkg")]
    check("deb: removed, leaving no file or folder of it", not left, "\n".join(left))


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
