# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release's one description, for every program that makes or checks a
release: the project's tables (the targets, every package's files and what
the suite needs), the version, each artifact a release holds with its file
name, and the settings a release honours. Nothing else reads the tables or
builds an artifact's name.

As a command it prints what the programs outside the package read, as one
JSON document on standard output: a value is a string, a list is an array
(of strings), and an item of a table or a list is an object keyed by its
columns or fields, with - where none applies (each command is
python3 -m release model COMMAND):
  table TABLE COLUMN...   the rows of a table, each an object of
                          the named columns
  version                 the project's version
  description             the project's one-line description
  product                 the product name of the Windows resources
  pipelines               each target's pipeline: name, table,
                          target, preset, dir and sysroot (the
                          Debian architecture of the sysroot it
                          links, null where it links none)
  artifacts [--url] [GLIBC_VERSION...]
                          every artifact of a release, in its
                          order: name, kind, target, container and
                          dir; the manifests only --url
  settings                the settings a release honours
  commands [PART]         the suite table's commands, of PART's
                          rows alone where PART is given
  maintainer              who publishes the packages
and, as a CMake script rather than JSON,
  cmake [TARGET]          what the build of TARGET (natively the
                          build machine's) needs of the
                          description, as CMake variables
"""

import hashlib
import json
import os
import re
import subprocess
import sys
import tomllib
import uuid

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# The release's one description (TOML): the project, every package's files,
# the targets and the libraries that may be linked in. `release version`
# writes a new version into it, its one line that changes.
DESCRIPTION = "release/veko.toml"

# The tables of the description and the suite's, each a list of rows, with
# their keys in the order a row gives them. A key of OPTIONAL may be left
# out and reads as "-"; the keys of LISTS hold lists (of strings, or for
# objects of rows of OBJECT_KEYS); every other value is a string.
TABLE_KEYS = {
    "linux": ("debian", "triple", "rpm", "qemu", "cpus", "linkage", "class", "data",
              "machine", "float", "interpreter"),
    "windows": ("target", "triple", "package", "machine", "wine", "winget", "scoop",
                "msi", "upgrade"),
    "files": ("component", "mode", "path", "from"),
    "libraries": ("name", "license", "files", "start_files", "notice", "objects"),
    "suite": ("part", "package", "commands"),
}
OPTIONAL = {"linux": ("rpm", "float"), "libraries": ("start_files", "objects")}
LISTS = ("cpus", "files", "start_files", "objects", "commands")
OBJECT_KEYS = ("object", "license", "source")
# The project's facts, each a string that is not empty.
PROJECT_KEYS = ("version", "description", "long_description", "product", "maintainer")

# The suite's table (TOML, its one key suite, rows of TABLE_KEYS["suite"]),
# which tests/install.sh and release make read too.
SUITE = "tests/packages.toml"

# The guides that name the release's files, and so its version: `release
# version` writes a new version into them, and the docs test holds them to
# it.
GUIDES = ("README.md", "CONTRIBUTING.md", "RELEASING.md", "bench/README.md")

# What of the caller's environment a release honours and records, in the
# order the record writes them: its time, the project's home page, where its
# files will be published and who publishes its packages. Nothing else of
# the environment reaches a build.
SETTINGS = ("SOURCE_DATE_EPOCH", "VEKO_HOMEPAGE", "VEKO_RELEASE_URL", "VEKO_MAINTAINER")
# What every build of a release has besides the settings, as its record
# names it.
FIXED_ENVIRONMENT = {"LC_ALL": "C", "TZ": "UTC"}

# winget's package identifier, which names its manifests.
WINGET_PACKAGE = "VekoDevelopers.Veko"


def described():
    """Returns the description (DESCRIPTION) as its tables: a dict of
    "project" (a dict of PROJECT_KEYS) and each of TABLE_KEYS (a list of
    dicts keyed as declared); raises ValueError where it is no TOML, or
    holds a key, a table or a value it does not declare."""
    try:
        with open(os.path.join(ROOT, DESCRIPTION), "rb") as f:
            document = tomllib.load(f)
    except tomllib.TOMLDecodeError as error:
        raise ValueError(f"{DESCRIPTION} is not TOML: {error}") from None
    tables = {"project": dict, "packages": dict, **{name: list for name in TABLE_KEYS
                                                   if name not in ("files", "suite")}}
    odd = sorted(set(document) ^ set(tables))
    if odd:
        raise ValueError(f"{DESCRIPTION}: {odd[0]} is " +
                         ("not a table it declares" if odd[0] in document else "missing"))
    for name, kind in tables.items():
        if not isinstance(document[name], kind):
            raise ValueError(f"{DESCRIPTION}: {name} is not a {kind.__name__}")
    project = document["project"]
    if sorted(project) != sorted(PROJECT_KEYS) or not all(
            isinstance(project[key], str) and project[key].strip() for key in PROJECT_KEYS):
        raise ValueError(f"{DESCRIPTION}: project gives not each of {', '.join(PROJECT_KEYS)} "
                         f"alone, as a string: {sorted(project)}")
    if list(document["packages"]) != ["files"]:
        raise ValueError(f"{DESCRIPTION}: packages holds {sorted(document['packages'])}, "
                         "not files alone")
    result = {"project": project}
    sources = dict(document, files=document["packages"]["files"])
    for name in TABLE_KEYS:
        if name != "suite":
            result[name] = [table_row(DESCRIPTION, name, index, row)
                            for index, row in enumerate(sources[name])]
    return result


def table_row(source, table, index, row):
    """Returns row INDEX of TABLE (of the file SOURCE) as declared, optional
    keys given as "-"; raises ValueError for a row with a key TABLE_KEYS
    does not declare, one it must give missing, or a value of the wrong
    type."""
    where = f"{source}: {table} row {index + 1}"
    if not isinstance(row, dict):
        raise ValueError(f"{where} is not a table")
    keys, optional = TABLE_KEYS[table], OPTIONAL.get(table, ())
    extra = sorted(set(row) - set(keys))
    missing = [key for key in keys if key not in row and key not in optional]
    if extra or missing:
        raise ValueError(f"{where}: keys not declared {extra}, keys missing {missing}")
    result = {}
    for key in keys:
        value = row.get(key, [] if key in LISTS else "-")
        if key == "objects":
            good = isinstance(value, list) and all(
                isinstance(o, dict) and sorted(o) == sorted(OBJECT_KEYS) and
                all(isinstance(v, str) and v for v in o.values()) for o in value)
        elif key in LISTS:
            good = isinstance(value, list) and all(isinstance(v, str) and v for v in value)
        else:
            good = isinstance(value, str) and bool(value.strip())
        if not good:
            raise ValueError(f"{where}: {key} is not {'a list' if key in LISTS else 'a string'} "
                             "of what it declares")
        result[key] = value
    return result


def rows(table):
    """Returns the rows of TABLE (a key of TABLE_KEYS, or "suite") as dicts
    keyed as declared; raises ValueError on a description it refuses
    (described) and on a row the table's rule refuses (REFUSALS)."""
    result = read_suite() if table == "suite" else described()[table]
    refused = REFUSALS.get(table, lambda _: [])(result)
    if refused:
        raise ValueError(f"{DESCRIPTION} {table}: {'; '.join(refused)}")
    return result


def read_suite():
    """Returns the rows of the suite's table as declared; raises ValueError
    where the file is no TOML holding the table alone, or a row is not as
    declared."""
    try:
        with open(os.path.join(ROOT, SUITE), "rb") as f:
            document = tomllib.load(f)
    except tomllib.TOMLDecodeError as error:
        raise ValueError(f"{SUITE} is not TOML: {error}") from None
    if list(document) != ["suite"] or not isinstance(document["suite"], list):
        raise ValueError(f"{SUITE} holds {sorted(document)}, not the list suite alone")
    return [table_row(SUITE, "suite", index, row) for index, row in enumerate(document["suite"])]


def refused_files(files):
    """Why the description's FILES are not what a package may hold, one
    reason each: a mode that is not three octal digits (so no setuid,
    setgid or sticky bit, and no link's or device's type), one writable by
    the group or the world, a path or a source that is absolute or leaves
    its folder, a source of the tree that is a symbolic link, a source that
    is neither the executable nor the source's or the build's, or a path
    given twice in a component."""
    why, seen = [], set()
    for row in files:
        path, mode, origin = row["path"], row["mode"], row["from"]
        if not re.fullmatch(r"[0-7]{3}", mode):
            why.append(f"{path}'s mode {mode} is not three octal digits (no special bit, "
                       "no link)")
        elif int(mode, 8) & 0o022:
            why.append(f"{path}'s mode {mode} is writable by others than its owner")
        for name in (path, origin):
            if os.path.isabs(name) or os.path.normpath(name) != name or \
                    name.split("/")[0] == "..":
                why.append(f"{name} is not a plain relative path")
        if origin != "veko" and origin.split("/")[0] not in ("source", "build"):
            why.append(f"{path} comes from {origin}, neither veko, source/ nor build/")
        if origin.startswith("source/") and os.path.islink(os.path.join(ROOT, origin[7:])):
            why.append(f"{path} comes from {origin}, a link")
        if (row["component"], path) in seen:
            why.append(f"{path} is given twice in {row['component']}")
        seen.add((row["component"], path))
    return why


def undocumented_targets():
    """Returns the targets of the target tables that README.md, which
    lists what a user downloads for each, does not name: a Linux target's
    portable tarball, a Windows target's zip and installer; "TABLE TARGET
    (FILE)" each."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    wanted = [("linux", row["debian"], f"linux-{row['debian']}.tar.gz")
              for row in described()["linux"]]
    wanted += [("windows", row["target"], f"{row['target']}.{suffix}")
               for row in described()["windows"] for suffix in ("zip", "msi")]
    return [f"{table} {target} (veko-VERSION-{name})" for table, target, name in wanted
            if not re.search(rf"\bveko-[0-9][0-9.]*-{re.escape(name)}\b", readme)]


def refused_targets(table):
    """The rule of the target table TABLE: each of its targets is one the
    README names."""
    return lambda _: [f"{what} is not in README.md" for what in undocumented_targets()
                      if what.startswith(f"{table} ")]


# Each table's rule beyond its shape, which every reader of the model is
# held to when the table is read.
REFUSALS = {
    "files": refused_files,
    "linux": refused_targets("linux"),
    "windows": refused_targets("windows"),
}


def columns(table, names):
    """Returns TABLE's rows as lists of the named columns' fields; raises
    ValueError for a column the table does not have."""
    table_rows = rows(table)
    for name in names:
        if table_rows and name not in table_rows[0]:
            raise ValueError(f"{table} has no column {name}")
    return [[row[name] for name in names] for row in table_rows]


def suite_commands(part=None):
    """Returns the commands of the suite table (tests/packages.toml), in its
    order, of PART's rows alone where PART is given."""
    return [command for row in rows("suite") if part in (None, row["part"])
            for command in row["commands"]]


def cross_compilers(host):
    """Returns the commands of the cross compilers the target tables name
    for a build machine of Debian architecture HOST: each other Linux
    target's <triple>-g++, each Windows target's <triple>-g++ and
    <triple>-windres."""
    result = [f"{triple}-g++" for debian, triple in columns("linux", ["debian", "triple"])
              if debian != host]
    for (triple,) in columns("windows", ["triple"]):
        result += [f"{triple}-g++", f"{triple}-windres"]
    return result


def emulators():
    """Returns the emulator of each Linux target, qemu-<qemu>-static, which
    runs its programs on any build machine."""
    return [f"qemu-{qemu}-static" for (qemu,) in columns("linux", ["qemu"])]


def project():
    """Returns the project's facts, a dict of PROJECT_KEYS."""
    return described()["project"]


def with_version(text, new):
    """Returns the description TEXT with version NEW, its project's version
    line alone changed; raises ValueError where TEXT has not exactly one
    such line."""
    line = re.compile(r'^version = "[^"\n]*"$', re.M)
    if len(line.findall(text)) != 1:
        raise ValueError(f"{DESCRIPTION} has not one version line")
    return line.sub(f'version = "{new}"', text)


def version():
    """Returns the project's version, MAJOR.MINOR.PATCH."""
    return project()["version"]


def description():
    """Returns the project's one-line description."""
    return project()["description"]


def product():
    """Returns the product name the Windows resources give the program."""
    return project()["product"]


def host_architecture():
    """Returns the build machine's Debian architecture, or "" where there
    is no dpkg to say."""
    try:
        return subprocess.run(["dpkg", "--print-architecture"], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def pipelines(host):
    """Returns each target's pipeline, the Linux targets' then the Windows
    ones in the tables' order: its NAME, the TABLE and TARGET it builds, its
    PRESET, whose workflow configures, builds, tests and packages it, and
    the build DIR (relative to the source), and the Debian architecture of
    the SYSROOT whose C library it links (None for the system's). HOST, the
    build machine's architecture, is built natively by the release preset;
    the other Linux targets are cross-compiled, and those linked statically
    embed the C library of a sysroot (release/sysroot.py)."""
    result = []
    for row in rows("linux"):
        debian = row["debian"]
        native = debian == host
        result.append({"name": f"linux-{debian}", "table": "linux",
                       "target": debian,
                       "preset": "release" if native else "linux",
                       "dir": "build" if native else f"build-linux-{debian}",
                       "sysroot": None if native or row["linkage"] == "dynamic" else debian})
    for row in rows("windows"):
        target = row["target"]
        result.append({"name": f"windows-{target}", "table": "windows",
                       "target": target, "preset": "windows",
                       "dir": f"build-{target}", "sysroot": None})
    return result


def artifact(name, kind, target="-", container="-", pipeline=None):
    """One artifact of a release: its file NAME, its KIND (source, binary,
    library-source, record, manifest or sbom), the TARGET it is for, its
    CONTAINER (deb, rpm, tarball, zip, msi, winget, scoop, licence) and, for
    a binary, the build DIR of the pipeline that makes it; - where none
    applies."""
    return {"name": name, "kind": kind, "target": target,
            "container": container, "dir": pipeline["dir"] if pipeline else "-"}


def source_folder(ver):
    """The folder version VER's source tarball unpacks to."""
    return f"veko-{ver}"


def source_tarball(ver):
    """The file name of version VER's source tarball."""
    return f"{source_folder(ver)}.tar.gz"


def source_rpm(ver):
    """The file name of version VER's source rpm."""
    return f"veko-{ver}-1.src.rpm"


def rpm_name(ver, arch):
    """The file name of version VER's rpm for the rpm architecture ARCH."""
    return f"veko-{ver}-1.{arch}.rpm"


def record_name(ver):
    """The file name of version VER's build record."""
    return f"veko-{ver}.buildinfo"


def sbom_name(ver):
    """The file name of version VER's SBOM."""
    return f"veko-{ver}.spdx.json"


def deb_name(ver, debian):
    """The file name of version VER's deb for the Debian architecture DEBIAN."""
    return f"veko_{ver}_{debian}.deb"


def portable_folder(ver, debian):
    """The folder version VER's portable tarball for the Debian architecture
    DEBIAN unpacks to, which names the tarball."""
    return f"veko-{ver}-linux-{debian}"


def zip_folder(ver, target):
    """The folder version VER's zip for Windows TARGET unpacks to, which
    names the zip and its installer."""
    return f"veko-{ver}-{target}"


def target_artifacts(ver, host=""):
    """Returns the binary artifacts of a release of version VER, each
    target's in the release's order: a Linux target's deb, portable tarball
    and rpm (for Fedora's architectures), then each Windows target's zip and
    installer."""
    result = []
    linux = {row["debian"]: row for row in rows("linux")}
    for pipeline in pipelines(host):
        target = pipeline["target"]
        if pipeline["table"] == "linux":
            result.append(artifact(deb_name(ver, target), "binary", target, "deb", pipeline))
            result.append(artifact(f"{portable_folder(ver, target)}.tar.gz", "binary",
                                   target, "tarball", pipeline))
            if linux[target]["rpm"] != "-":
                result.append(artifact(rpm_name(ver, linux[target]["rpm"]),
                                       "binary", target, "rpm", pipeline))
        else:
            result.append(artifact(f"{zip_folder(ver, target)}.zip", "binary", target,
                                   "zip", pipeline))
            result.append(artifact(f"{zip_folder(ver, target)}.msi", "binary", target,
                                   "msi", pipeline))
    return result


def msi_codes(ver, target):
    """Returns the GUIDs of Windows TARGET's installer of version VER, in
    upper case: its UPGRADE code (the table's, the same for every version),
    its PRODUCT code (one for each version, so that a later one is a major
    upgrade) and its COMPONENT's (the same for every version, as the
    installer's rules ask of a component that stays where it is); all
    derived from the upgrade code, so that they are the same on any
    machine."""
    upgrade = next(row["upgrade"] for row in rows("windows") if row["target"] == target)
    base = uuid.UUID(upgrade)
    return {"upgrade": upgrade,
            "product": str(uuid.uuid5(base, f"product {ver}")).upper(),
            "component": str(uuid.uuid5(base, "component veko")).upper()}


def manifests():
    """Returns what a release for a URL carries for the package managers:
    winget's three manifests and scoop's, in the order they are written,
    veko's licence (container licence), and every licence of the
    Windows packages in one text, which winget's LicenseUrl names
    (container licences)."""
    return [artifact(f"{WINGET_PACKAGE}{part}.yaml", "manifest", "-", "winget")
            for part in ("", ".locale.en-US", ".installer")] + [
        artifact("veko.json", "manifest", "-", "scoop"),
        artifact("LICENSE", "manifest", "-", "licence"),
        artifact("LICENSES.txt", "manifest", "-", "licences")]


def glibc_source(glibc_version):
    """Returns the file name of the C library's source at GLIBC_VERSION."""
    return f"glibc-{glibc_version}-source.tar"


def artifacts(ver, host="", glibc=(), url=False):
    """Returns every artifact of a release of version VER in the release's
    order, which SHA256SUMS and the SBOM keep: the source tarball, each
    target's packages, the source rpm, the C library's source for each
    version of GLIBC linked in, the build record, the manifests for a
    release with a URL, and the SBOM. SHA256SUMS, over them all, is not
    among them."""
    result = [artifact(source_tarball(ver), "source")]
    result += target_artifacts(ver, host)
    result.append(artifact(source_rpm(ver), "source", "-", "rpm"))
    result += [artifact(glibc_source(v), "library-source", f"glibc:{v}", "tar")
               for v in glibc]
    result.append(artifact(record_name(ver), "record"))
    if url:
        result += manifests()
    result.append(artifact(sbom_name(ver), "sbom"))
    return result


def sha256(path):
    """Returns the SHA-256 of the file at PATH, in lower-case hex."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def maintainer(environment):
    """Returns who publishes the packages, "name <address>": ENVIRONMENT's
    VEKO_MAINTAINER, or the project's where it names none."""
    return environment.get("VEKO_MAINTAINER") or project()["maintainer"]


def libraries():
    """Returns the libraries that may be linked in, a dict from each one's
    name to its LICENSE (with its objects' licences, which a static link
    adds), the FILES of it a link map names and the START_FILES every
    dynamic link has, as lists of shell patterns, where its NOTICE's texts
    come from, and its OBJECTS under another licence."""
    result = {}
    for row in rows("libraries"):
        extra = [o["license"] for o in row["objects"]]
        result[row["name"]] = {
            "license": " AND ".join([row["license"]] + sorted(set(extra), key=extra.index)),
            "files": row["files"], "start_files": row["start_files"],
            "notice": row["notice"], "objects": row["objects"]}
    return result


# A components file's fields, as the build writes them.
COMPONENT_FIELDS = ("name", "version", "license", "source", "source_version", "package")


def read_components(path):
    """Returns a build's components file (PATH, its components.json): each
    library linked into its executable as [name, version, licence, source
    package, source version, Debian package]."""
    with open(path, encoding="utf-8") as f:
        return [[c[field] for field in COMPONENT_FIELDS] for c in json.load(f)]


def license_of(components):
    """Returns the SPDX expression of what a package with COMPONENTS (as
    read_components gives them) holds: MIT, veko's, and the licences of the
    libraries linked in, each once."""
    licenses = ["MIT"]
    for component in components:
        if component[2] not in licenses:
            licenses.append(component[2])
    return " AND ".join(licenses)


def build_values(target, host):
    """Returns what the build of TARGET (a Linux target's Debian
    architecture or a Windows target; the HOST architecture's row where
    empty, and none where the tables have no such row) needs of the
    description, as CMake variables: a dict from name to a string or a list
    of strings. Raises ValueError for a TARGET the tables do not have."""
    ver, project_facts = version(), project()
    values = {"VEKO_VERSION": ver, "VEKO_DESCRIPTION": project_facts["description"],
              "VEKO_PRODUCT": project_facts["product"],
              "VEKO_PROJECT_MAINTAINER": project_facts["maintainer"],
              "VEKO_FILES": ["|".join(row[key] for key in TABLE_KEYS["files"])
                             for row in rows("files")],
              "VEKO_DEBIAN_ARCH": "", "VEKO_TRIPLE": ""}
    for name, library in libraries().items():
        values[f"VEKO_LICENSE_{name}"] = library["license"]
        if library["objects"]:
            values[f"VEKO_OBJECTS_{name}"] = [o["object"] for o in library["objects"]]
    linux = {row["debian"]: row for row in rows("linux")}
    windows = {row["target"]: row for row in rows("windows")}
    if target in windows:
        row = windows[target]
        values.update(VEKO_TRIPLE=row["triple"], VEKO_WINE=row["wine"],
                      VEKO_PE_MACHINE=row["machine"])
    elif target or host in linux:
        if target not in linux and target:
            raise ValueError(f"VEKO_TARGET is {target!r}, not one of "
                             f"{' '.join([*linux, *windows])}")
        row = linux[target or host]
        values.update(VEKO_DEBIAN_ARCH=row["debian"], VEKO_TRIPLE=row["triple"],
                      VEKO_QEMU_ARCH=row["qemu"], VEKO_CPUS=row["cpus"],
                      VEKO_TARGET_LINKAGE=row["linkage"])
    return values


def cmake_script(values):
    """Returns VALUES (as build_values gives them) as a CMake script that
    sets each; raises ValueError for a value CMake could not hold as given
    (a ';', which would split it, or a line feed)."""
    lines = []
    for name, value in values.items():
        items = value if isinstance(value, list) else [value]
        if any(";" in item or "\n" in item for item in items):
            raise ValueError(f"{name} holds a ';' or a line feed: {value!r}")
        text = ";".join(items)
        for special in ("\\", '"', "$"):
            text = text.replace(special, "\\" + special)
        lines.append(f'set({name} "{text}")\n')
    return "".join(lines)


def printed(argv):
    """Returns what ARGV asks for (the module's usage), as the value the
    command prints; None for no command it knows."""
    if len(argv) >= 3 and argv[0] == "table" and argv[1] in (*TABLE_KEYS, "suite"):
        return [dict(zip(argv[2:], fields)) for fields in columns(argv[1], argv[2:])]
    if argv and argv[0] == "artifacts":
        options = argv[1:]
        glibc = [o for o in options if o != "--url"]
        return artifacts(version(), host_architecture(), glibc, "--url" in options)
    values = {"version": version, "description": description, "product": product,
              "pipelines": lambda: pipelines(host_architecture()),
              "settings": lambda: list(SETTINGS),
              "maintainer": lambda: maintainer(os.environ)}
    if len(argv) == 1 and argv[0] in values:
        return values[argv[0]]()
    if argv[:1] == ["cmake"] and len(argv) <= 2:
        return cmake_script(build_values(argv[1] if len(argv) == 2 else "",
                                         host_architecture()))
    if argv[:1] == ["commands"] and len(argv) <= 2:
        return part_commands(argv[1] if len(argv) == 2 else None)
    return None


def part_commands(part):
    """Returns suite_commands(PART); raises ValueError for a PART no row of
    the suite table has."""
    parts = {part for (part,) in columns("suite", ["part"])}
    if part is not None and part not in parts:
        raise ValueError(f"{SUITE} has no part {part}")
    return suite_commands(part)


def main(argv):
    """Prints what ARGV asks for (the module's usage) as one JSON document;
    returns the status."""
    try:
        value = printed(argv)
    except ValueError as error:
        print(f"model.py: {error}", file=sys.stderr)
        return 2
    if value is None:
        print(__doc__.split("\n\n")[-1].rstrip(), file=sys.stderr)
        return 2
    if argv[:1] == ["cmake"]:
        sys.stdout.write(value)
    else:
        print(json.dumps(value, indent=1, ensure_ascii=False))
    return 0
