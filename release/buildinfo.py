# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Writes the release's build record, in Debian's .buildinfo format
(deb-buildinfo(5)): the source tarball with its checksums, the build
architecture, the date of SOURCE_DATE_EPOCH, the environment the builds ran
with, and, as Installed-Build-Depends, every package whose files went into
the builds, at its exact version, read from dpkg.

Those files are the tools the release runs, the programs each build's
compilers run, the files of each build's link map and the headers of its
compilers' dependency files, and the shared libraries
all of these programs load; beside them, the packages each build's sysroot
was unpacked from, which dpkg does not have. Nothing in it depends on who
made the release, where, or when, apart from SOURCE_DATE_EPOCH.

release make writes it (write()).
"""

import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import time

from release import sysroot

# The compilers' own programs, which a compiler driver runs.
COMPILER_PROGRAMS = ("cc1plus", "cc1", "collect2", "as", "ld", "lto-wrapper")


def run(*command):
    """Returns what COMMAND prints; what ldd finds must not depend on a
    preload of the caller's (faketime's, say)."""
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True,
                          env=environment).stdout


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
    for path in glob.glob(os.path.join(build, "**", "*.map"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        files.update(re.findall(r"(/[^\s()]+\.(?:a|o|so[.0-9]*))\b", text))
    for path in glob.glob(os.path.join(build, "**", "*.d"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\\\n", " ")
        files.update(word for word in text.split()
                     if word.startswith("/") and not word.endswith(":"))
    own = [os.path.realpath(os.path.dirname(os.path.abspath(build))) + "/"]
    linked = cache_value(build, "VEKO_SYSROOT")
    if linked:
        own.append(os.path.realpath(linked) + "/")
    return {f for f in files if os.path.exists(f) and
            not any(os.path.realpath(f).startswith(o) for o in own)}


def python_files():
    """Debian's Python and the modules the release's scripts import, as it
    loads them without site's additions (whatever a machine's .pth files
    add is no part of the release)."""
    loaded = run("/usr/bin/python3", "-I", "-S", "-c",
                 "import datetime, gzip, hashlib, json, sys, tarfile, time, "
                 "zipfile, zlib\n"
                 "print(sys.executable)\n"
                 "for m in list(sys.modules.values()):\n"
                 "    print(getattr(m, '__file__', None) or '')")
    return {os.path.realpath(f) for f in loaded.split() if f.startswith("/usr/")}


def alternatives(programs):
    """The files that Debian's alternatives make the programs: c++ is a link
    to /etc/alternatives/c++, which the package g++ registers with its
    /usr/bin/g++."""
    files = set()
    for program in programs:
        path = program
        for _ in range(8):
            if not os.path.islink(path):
                break
            target = os.path.join(os.path.dirname(path), os.readlink(path))
            if os.path.dirname(target) == "/etc/alternatives":
                for line in run("update-alternatives", "--query",
                                os.path.basename(target)).splitlines():
                    if line.startswith("Value: "):
                        files.add(line[len("Value: "):])
            path = target
    return files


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
            raise ValueError(f"no Debian package owns {path}")
        names |= packages
    entries = set()
    for line in run("dpkg-query", "-W", "-f=${Package} ${Architecture} "
                    "${Version}\n", *sorted(names)).splitlines():
        name, arch, version = line.split(" ")
        qualified = name if arch in (build_arch, "all") else f"{name}:{arch}"
        entries.add(f"{qualified} (= {version})")
    return entries


def installed():
    """dpkg's installed packages: name -> (arch, version, provides, depends)."""
    packages = {}
    for line in run("dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${Package}\t"
                    "${Architecture}\t${Version}\t${Essential}\t${Provides}\t"
                    "${Pre-Depends}, ${Depends}\n").splitlines():
        status, name, arch, version, essential, provides, depends = \
            line.split("\t")
        if status.startswith("ii"):
            packages.setdefault(name, []).append(
                (arch, version, essential == "yes", provides, depends))
    return packages


def with_dependencies(entries, build_arch):
    """The entries ("name[:arch] (= version)") with, as deb-buildinfo(5)
    asks, every essential package and the recursive dependencies of all, as
    dpkg has them installed."""
    packages = installed()
    provided = {}
    for name, rows in packages.items():
        for arch, _, _, provides, _ in rows:
            for item in filter(None, (p.strip() for p in provides.split(","))):
                provided.setdefault(item.split()[0], (name, arch))

    def resolve(clause, own_arch):
        """The installed package a dependency of an own_arch package takes:
        its own architecture's, or one for all."""
        for alternative in clause.split("|"):
            name, _, arch = alternative.split()[0].partition(":")
            wanted = {own_arch, "all"} if arch in ("", "any") else {arch}
            if own_arch == "all" and arch in ("", "any"):
                wanted = {build_arch, "all"}
            for row in packages.get(name, []):
                if row[0] in wanted:
                    return name, row[0]
            if name in provided and provided[name][1] in wanted:
                return provided[name]
        return None

    def entry(name, arch):
        row = next(r for r in packages[name] if r[0] == arch)
        qualified = name if arch in (build_arch, "all") else f"{name}:{arch}"
        return f"{qualified} (= {row[1]})"

    native = {build_arch, "all"}
    todo = [(name, row[0]) for name, rows in packages.items() for row in rows
            if row[2] and row[0] in native]
    for e in entries:
        name, _, arch = e.split(" ")[0].partition(":")
        todo += [(name, r[0]) for r in packages.get(name, [])
                 if r[0] in ({arch} if arch else native)]
    seen = set()
    while todo:
        name, arch = todo.pop()
        if (name, arch) in seen:
            continue
        seen.add((name, arch))
        row = next(r for r in packages[name] if r[0] == arch)
        for clause in filter(None, (c.strip() for c in row[4].split(","))):
            found = resolve(clause, arch)
            if found:
                todo.append(found)
    return {entry(name, arch) for name, arch in seen}


def sysroot_packages(build):
    """The packages the build's sysroot was unpacked from."""
    folder = cache_value(build, "VEKO_SYSROOT")
    arch = cache_value(build, "VEKO_DEBIAN_ARCH")
    if not folder:
        return set()
    with open(os.path.join(folder, sysroot.RECORD), encoding="utf-8") as f:
        return {f"{entry['package']}:{arch} (= {entry['version']})" for entry in json.load(f)}


def checksums(path):
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    return {algorithm: f" {hashlib.new(algorithm, data).hexdigest()} "
                       f"{len(data)} {name}"
            for algorithm in ("md5", "sha1", "sha256")}


def write(output, tarball, version, environment, tools, builds):
    """Writes to OUTPUT the record of the release of VERSION whose source is
    TARBALL, made with ENVIRONMENT (a dict of the settings that reached the
    builds, SOURCE_DATE_EPOCH's first, in the order the record lists them)
    by the commands TOOLS, with the build directories BUILDS; raises
    ValueError where a file the builds used is no package's."""
    build_arch = run("dpkg", "--print-architecture").strip()
    epoch = int(environment["SOURCE_DATE_EPOCH"])

    programs = {shutil.which(tool) or tool for tool in tools}
    programs = {p for p in programs if os.path.isabs(p) and os.path.exists(p)}
    files = set()
    for build in builds:
        programs |= compiler_files(build)
        files |= linked_files(build)
    programs |= alternatives(programs)
    files |= programs | loaded_libraries(programs) | python_files()
    depends = with_dependencies(owners(files, build_arch), build_arch)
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
    lines += [f' {name}="{value}"' for name, value in environment.items()]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

