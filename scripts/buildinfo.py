#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes the release's build record, in Debian's .buildinfo format
(deb-buildinfo(5)): the source tarball with its checksums, the build
architecture, the date of SOURCE_DATE_EPOCH, the environment the builds ran
with, and, as Installed-Build-Depends, every package whose files went into
the builds, at its exact version, read from dpkg.

Those files are the tools the release script runs (TOOLS), the programs each
build's compilers run, the files of each build's link map and the headers of
its compilers' dependency files (under BUILD_DIRS), and the shared libraries
all of these programs load; beside them, the packages each build's sysroot
was unpacked from, which dpkg does not have. Nothing in it depends on who
made the release, where, or when, apart from SOURCE_DATE_EPOCH.

Usage: buildinfo.py OUTPUT TARBALL VERSION ENVIRONMENT TOOLS BUILD_DIR...
ENVIRONMENT holds the environment's lines, NAME="value" a line; TOOLS the
commands the release runs, separated by spaces.
"""

import glob
import hashlib
import importlib
import os
import re
import shutil
import subprocess
import sys
import time

# The compilers' own programs, which a compiler driver runs.
COMPILER_PROGRAMS = ("cc1plus", "cc1", "collect2", "as", "ld", "lto-wrapper")


# What ldd finds must not depend on a preload of the caller's (faketime's,
# say).
CLEAN_ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True,
                          env=CLEAN_ENVIRONMENT).stdout


def cache_value(build, name):
    path = os.path.join(build, "CMakeCache.txt")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if re.match(rf"{name}:[A-Z]+=", line):
                return line.split("=", 1)[1].strip()
    return ""


def compiler_files(build):
    """The compilers and binary tools the build found (CMake records each
    language's in CMakeFiles/VERSION/CMake<LANG>Compiler.cmake, the rest in
    its cache), with the programs each compiler driver runs."""
    found = {}
    for path in glob.glob(os.path.join(build, "CMakeFiles", "*",
                                       "CMake*Compiler.cmake")):
        with open(path, encoding="utf-8") as f:
            found.update(re.findall(r'^set\((CMAKE_[A-Z_]+) "(/[^"]+)"\)$',
                                    f.read(), re.M))
    for name in ("CMAKE_OBJCOPY", "CMAKE_STRIP", "CMAKE_READELF",
                 "VEKO_GNU_OBJCOPY"):
        found[name] = cache_value(build, name)
    files = {v for v in found.values()
             if v and os.path.isabs(v) and os.path.exists(v)}
    driver = found.get("CMAKE_CXX_COMPILER")
    for program in COMPILER_PROGRAMS if driver else ():
        path = run(driver, f"-print-prog-name={program}").strip()
        path = path if os.path.isabs(path) else shutil.which(path) or ""
        if path and os.path.exists(path):
            files.add(path)
    return files


def linked_files(build):
    """The archives and objects of the link maps, the headers of the
    dependency files, but for the source tree's own and the sysroot's, whose
    packages are recorded apart."""
    files = set()
    for path in glob.glob(os.path.join(build, "*.map")):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        files.update(re.findall(r"(/[^\s()]+\.(?:a|o|so[.0-9]*))\b", text))
    for path in glob.glob(os.path.join(build, "**", "*.d"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\\\n", " ")
        files.update(word for word in text.split()
                     if word.startswith("/") and not word.endswith(":"))
    own = [os.path.realpath(os.path.dirname(os.path.abspath(build))) + "/"]
    sysroot = cache_value(build, "VEKO_SYSROOT")
    if sysroot:
        own.append(os.path.realpath(sysroot) + "/")
    return {f for f in files if os.path.exists(f) and
            not any(os.path.realpath(f).startswith(o) for o in own)}


def python_files():
    """This Python and the modules the release's scripts import."""
    for module in ("datetime", "gzip", "hashlib", "json", "tarfile", "time",
                   "zipfile", "zlib"):
        importlib.import_module(module)
    files = {os.path.realpath(sys.executable)}
    files |= {m.__file__ for m in list(sys.modules.values())
              if getattr(m, "__file__", None)}
    # Not the scripts themselves, which are the source tree's.
    return {f for f in files if f.startswith("/usr/")}


def loaded_libraries(programs):
    """The shared libraries the programs load, as ldd finds them."""
    files = set()
    for program in programs:
        for line in run("ldd", program).splitlines():
            match = re.search(r"(/\S+) \(0x", line)
            if match:
                files.add(match.group(1))
    return files


def owners(paths, build_arch):
    """Maps each path to "package (= version)", arch-qualified for a
    foreign architecture, through dpkg's database."""
    candidates = {}
    for path in paths:
        real = os.path.realpath(path)
        forms = [path, real]
        # dpkg knows /bin and /lib by their names before /usr was merged.
        forms += [re.sub(r"^/usr/(bin|sbin|lib)", r"/\1", p) for p in (path, real)]
        candidates[path] = list(dict.fromkeys(os.path.normpath(p) for p in forms))
    owned = {}
    queried = sorted({p for forms in candidates.values() for p in forms})
    for line in run("dpkg-query", "-S", *queried).splitlines():
        packages, _, path = line.partition(": ")
        # "diversion by" and the like are no owners.
        if " " in packages or not path:
            continue
        owned.setdefault(path, packages.split(", ")[0])
    # A link's package and its target's both count (g++-aarch64-linux-gnu's
    # link to g++-12-aarch64-linux-gnu's compiler).
    names = set()
    for path, forms in candidates.items():
        packages = {owned[p] for p in forms if p in owned}
        if not packages:
            sys.exit(f"buildinfo.py: no Debian package owns {path}")
        names |= packages
    entries = set()
    for line in run("dpkg-query", "-W", "-f=${Package} ${Architecture} "
                    "${Version}\n", *sorted(names)).splitlines():
        name, arch, version = line.split(" ")
        qualified = name if arch in (build_arch, "all") else f"{name}:{arch}"
        entries.add(f"{qualified} (= {version})")
    return entries


def sysroot_packages(build):
    """The packages the build's sysroot was unpacked from."""
    sysroot = cache_value(build, "VEKO_SYSROOT")
    arch = cache_value(build, "VEKO_DEBIAN_ARCH")
    if not sysroot:
        return set()
    with open(os.path.join(sysroot, "packages"), encoding="utf-8") as f:
        return {f"{line.split()[0]}:{arch} (= {line.split()[1]})"
                for line in f if line.strip()}


def checksums(path):
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    return {algorithm: f" {hashlib.new(algorithm, data).hexdigest()} "
                       f"{len(data)} {name}"
            for algorithm in ("md5", "sha1", "sha256")}


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    output, tarball, version, environment, tools = sys.argv[1:6]
    builds = sys.argv[6:]
    build_arch = run("dpkg", "--print-architecture").strip()
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])

    programs = {shutil.which(tool) or tool for tool in tools.split()}
    programs = {p for p in programs if os.path.isabs(p) and os.path.exists(p)}
    files = set()
    for build in builds:
        programs |= compiler_files(build)
        files |= linked_files(build)
    files |= programs | loaded_libraries(programs) | python_files()
    depends = owners(files, build_arch)
    for build in builds:
        depends |= sysroot_packages(build)

    sums = checksums(tarball)
    architectures = sorted({cache_value(b, "VEKO_DEBIAN_ARCH") or
                            cache_value(b, "VEKO_TARGET") for b in builds})
    lines = [
        "Format: 1.0",
        "Source: veko",
        "Binary: veko",
        "Architecture: source " + " ".join(architectures),
        f"Version: {version}",
        "Checksums-Md5:", sums["md5"],
        "Checksums-Sha1:", sums["sha1"],
        "Checksums-Sha256:", sums["sha256"],
        "Build-Origin: Debian",
        f"Build-Architecture: {build_arch}",
        "Build-Date: " + time.strftime("%a, %d %b %Y %H:%M:%S +0000",
                                       time.gmtime(epoch)),
        "Installed-Build-Depends:",
    ]
    lines += [f" {entry}," for entry in sorted(depends)]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("Environment:")
    lines += [f" {line}" for line in environment.splitlines() if line]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
