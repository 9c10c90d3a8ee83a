# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks that the libraries the packages say are inside the executable (the
build's components.json, from which its notices, its deb's Built-Using and
the release's SBOM come) are the ones the linker's MAP shows it took parts
of: each archive member and object from outside the build tree, named by
the library whose files (release/veko.toml's libraries) it matches. A file of no
known library fails, so that nothing is linked in unnamed. In a dynamic
link the start files are left out, which every program has and their
licences let any program link: they are all of glibc a dynamic executable
holds. Where glibc is linked in from Debian's libc.a, whose banner names
its version, the version the packages name (where they name one: a build
with no dpkg knows none) is that one, so that a record of a sysroot (or
dpkg) that names another version than the one linked fails.

Usage: check_components.py MAP COMPONENTS LINKAGE
"""

import fnmatch
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

def outside_files(map_text):
    """The files from outside the build tree that a link map names:
    archives whose members were taken, and objects loaded whole."""
    archives = re.findall(r"(?:^|[ (])(/[^ ()\n]+\.a)\([^)\n]+\)", map_text, re.M)
    objects = re.findall(r"^LOAD (/\S+\.o(?:bj)?)$", map_text, re.M)
    return sorted(set(archives + objects))


def library_of(name, libraries):
    """The library whose files NAME matches, or None."""
    return next((library for library, facts in libraries.items()
                 if any(fnmatch.fnmatchcase(name, p) for p in facts["files"])), None)


def banner_version(archive):
    """The Debian version of glibc whose banner (in its version.o) ARCHIVE
    carries, or None."""
    with open(archive, "rb") as f:
        found = re.search(rb"GNU C Library \(Debian GLIBC ([^)\s]+)\)", f.read())
    return found.group(1).decode() if found else None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    map_path, components, linkage = sys.argv[1:]
    with open(map_path, encoding="utf-8", errors="replace") as f:
        files = outside_files(f.read())
    check(f"the map names files from outside the build tree ({len(files)})", files)
    libraries = model.libraries()
    linked, unknown = set(), []
    for path in files:
        name = os.path.basename(path)
        library = library_of(name, libraries)
        if library is None:
            unknown.append(name)
        elif linkage == "dynamic" and any(
                fnmatch.fnmatchcase(name, p) for p in libraries[library]["start_files"]):
            continue
        else:
            linked.add(library)
    check("every file linked in is of a known library" +
          (f" (not: {' '.join(unknown)})" if unknown else ""), not unknown)
    named = {c[0] for c in model.read_components(components)}
    check(f"the libraries linked in are the ones the packages name: {' '.join(sorted(linked))}",
          linked == named)
    if linked != named:
        print(f"the packages name: {' '.join(sorted(named))}")
    glibc = [c[1] for c in model.read_components(components)
             if c[0] == "glibc" and c[1] != "NOASSERTION"]
    banners = {path: banner_version(path) for path in files if os.path.basename(path) == "libc.a"}
    banners = {path: version for path, version in banners.items() if version}
    if glibc and banners:
        check(f"the glibc the packages name, {glibc[0]}, is the libc.a linked in: "
              + ", ".join(f"{path} says {version}" for path, version in banners.items()),
              set(banners.values()) == {glibc[0]})
    return status()


if __name__ == "__main__":
    sys.exit(main())
