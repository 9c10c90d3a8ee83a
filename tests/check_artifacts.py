# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks a release directory as it will be published, from its files alone,
against the release's model (release/model.py: the targets, each artifact's
name, every package's files):
- exactly the expected files, none missing and none extra, and SHA256SUMS
  naming exactly the others, each with its right sum;
- the source tarball's one top folder, its README and LICENSE, its
  entries (files and folders of 0/0, 0644 or 0755, dated the release's
  time) and, where the checker runs in a git checkout, the files of the
  commit checked out, byte for byte; and the source rpm that the rpms name
  as theirs, holding that tarball and its rpm recipe alone;
- for each Linux target's deb, rpm and portable tarball: the package's
  fields, every entry (of a deb's data.tar and control.tar, of an rpm's
  header and payload) against what release/veko.toml's packages.files declares and the
  archives' rules of release/policy.py, which no declaration loosens, each
  dated the release's time, an rpm's file and verify flags, the packages'
  descriptions the model's, a deb's changelog the source's and its Depends
  the C library version the executable asks for, and the executable
  inside it, whose ELF class, byte order, machine, ARM float ABI and
  linkage must be the target's, with RELRO, a stack that is not executable
  and (where it has a dynamic section) BIND_NOW; lintian over the debs and rpmlint over each rpm;
- what they say of the libraries linked in: a deb's Built-Using names the
  source packages the SBOM says its libraries come from, and its copyright
  names each with its licence (check_copyright.py); the rpm's License (the
  SBOM's), bundled(glibc) and %license files; the notice in every rpm,
  tarball and zip, with the licences' texts (check_notice.py); every
  library version a notice or a deb's copyright names, against the SBOM's
  for that artifact (its CONTAINS relationships); the C
  library's source in the release for every version a package embeds,
  with Debian's patches and the licence texts the notices quote;
- each Windows zip's folder and files, every entry as for the Linux
  packages, with no owner in any entry, and the
  executable inside it: the target's PE machine, a console program, read
  whole as the build's test reads it (check_windows_exe.py); and
  the installer of the same files (every table, row and stream, read with
  msiinfo against release/policy.py: check_msi.py);
- signatures where the release has them: SHA256SUMS.asc an armoured
  detached OpenPGP signature of SHA256SUMS (which verifies, given the
  signer's public key with --key), and each signed veko.exe's Authenticode
  digest SHA-256;
- the build record (check_buildinfo.py), the SBOM (check_sbom.py) and, in a
  release made for a URL, winget's and scoop's manifests
  (check_manifests.py).

With --publishable, the release must also hold everything the README
promises a user of a published release: made for a release URL (https),
with its winget and scoop manifests and the LICENSE beside them, for a home
page (https), and signed, its SHA256SUMS.asc verified with --key, which it
needs.

Each --part PART checks one kind of thing published alone (release, debs,
rpms, tarballs, windows, record, manifests); without one, all are. What a
part cannot read fails it, as one more check, and the others still run.

Usage: check_artifacts.py OUTDIR [--key PUBLIC_KEY_FILE] [--publishable] [--part PART]...
"""

import email.utils
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import types
import zipfile

import pefile
from debian import arfile, changelog, debfile
from elftools.common.exceptions import ELFError
from elftools.elf.elffile import ELFFile
from elftools.elf.gnuversions import GNUVerNeedSection

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from release import model, policy  # noqa: E402
from release import record  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, fail, read_bytes, read_whole, status  # noqa: E402
from check_msi import check_installer  # noqa: E402
from check_windows_exe import manifest_text  # noqa: E402

def run(*args, **options):
    """Runs ARGS, returns (status, output), standard error merged in."""
    done = subprocess.run(args, check=False, text=True, errors="replace",
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **options)
    return done.returncode, done.stdout


def output(*args):
    """What ARGS prints on standard output ("" where it fails)."""
    done = subprocess.run(args, check=False, text=True, errors="replace",
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout if done.returncode == 0 else ""


def package_files(files, *components):
    """the description's files of COMPONENTS: a dict from path to mode."""
    return {row["path"]: int(row["mode"], 8) for row in files
            if row["component"] in components}


# Each rule of the archives' policy (release/policy.py), as a check says it.
RULES = (
    ("name", "no absolute name, no .. and nothing outside its folder"),
    ("kind", "regular files and directories alone: no link, device or fifo"),
    ("bits", "no setuid, setgid or sticky bit, nothing group- or world-writable, "
             f"every directory {policy.ARCHIVE_DIRECTORY_MODE:o}"),
    ("attributes", "no extended attribute or file capability"),
    ("owner", f"every owner recorded {policy.ARCHIVE_USER}/{policy.ARCHIVE_GROUP}, "
              f"{policy.ARCHIVE_UID}/{policy.ARCHIVE_GID}"),
    ("declared", "exactly the files the model declares, with their modes, and the "
                 "directories that hold them"),
)


def entries_are(what, entries, declared, top=""):
    """ENTRIES, every policy.ArchiveEntry of one archive (below its one
    folder TOP where it has one), keep every rule of the archives' policy
    and are DECLARED's files (a dict from path to mode) and nothing else:
    one check for each rule, with every entry that breaks it."""
    check(f"{what}: {len(entries)} entries read", entries)
    faults = policy.archive_faults(entries, declared, top)
    for rule, says in RULES:
        found = [f"{name}: {text}" for kind, name, text in faults if kind == rule]
        check(f"{what}: {says}", not found, "\n".join(found))


def newest_glibc(executable):
    """The newest GLIBC_ version the EXECUTABLE's bytes ask of the C
    library, as "2.34", or None."""
    try:
        elf = ELFFile(io.BytesIO(executable))
        needs = [aux.name for section in elf.iter_sections()
                 if isinstance(section, GNUVerNeedSection)
                 for _, auxiliaries in section.iter_versions() for aux in auxiliaries]
    except ELFError:
        return None
    versions = [tuple(map(int, n[len("GLIBC_"):].split("."))) for n in needs
                if re.fullmatch(r"GLIBC_[0-9.]+", n)]
    return ".".join(map(str, max(versions))) if versions else None


def dated(what, times, epoch):
    """Every entry of the archive WHAT (TIMES, each entry's name and time)
    dated EPOCH, the release's SOURCE_DATE_EPOCH."""
    wrong = [f"{name}: {when}" for name, when in times if when != epoch]
    check(f"{what}: every entry dated the release's time ({epoch}), {len(times)} entries",
          epoch and times and not wrong, "\n".join(wrong))


def tar_kind(member):
    """What tar MEMBER is, in policy.ArchiveEntry's words."""
    return ("dir" if member.isdir() else "file" if member.isreg() else
            "symlink" if member.issym() else "hardlink" if member.islnk() else
            "device" if member.ischr() or member.isblk() else
            "fifo" if member.isfifo() else "other")


def tar_entries(members):
    """The policy.ArchiveEntry of each of tar MEMBERS, as the tar records
    it (pax headers applied)."""
    return [policy.ArchiveEntry(
        m.name, tar_kind(m), m.mode, m.uname, m.gname, m.uid, m.gid, m.linkname,
        tuple(sorted(k for k in m.pax_headers if ".xattr." in k))) for m in members]


def elf_is(what, path, row):
    """The executable at PATH against its target's ROW of the table."""
    try:
        f = open(path, "rb")
        elf = ELFFile(f)
    except Exception as error:  # any unreadable file fails
        check(f"{what}: an ELF file", False, error)
        return
    with f:
        check(f"{what}: {row['class']}", f"ELF{elf.elfclass}" == row["class"])
        check(f"{what}: {row['data']}",
              ("LE" if elf.little_endian else "BE") == row["data"])
        check(f"{what}: {row['machine']} (got {elf['e_machine']})",
              elf["e_machine"] == row["machine"])
        if row["float"] != "-":
            tags = arm_attributes(elf)
            if row["float"] == "hard":
                check(f"{what}: hard-float ABI", tags.get("TAG_ABI_VFP_ARGS") == 1)
            else:
                check(f"{what}: soft-float ABI, no floating-point unit",
                      "TAG_ABI_VFP_ARGS" not in tags and "TAG_FP_ARCH" not in tags)
        segments = [s["p_type"] for s in elf.iter_segments()]
        linkage = row["linkage"]
        want_type = "ET_EXEC" if linkage == "static" else "ET_DYN"
        want_interp = linkage == "dynamic"
        has_interp = "PT_INTERP" in segments
        check(f"{what}: {linkage} (type {elf['e_type']}, interpreter: "
              f"{'yes' if has_interp else 'no'})",
              elf["e_type"] == want_type and has_interp == want_interp)
        # Every program header: none both writable and executable.
        both = [f"{s['p_type']} at {s['p_vaddr']:#x}" for s in elf.iter_segments()
                if s["p_flags"] & 0x2 and s["p_flags"] & 0x1]
        check(f"{what}: no segment both writable and executable ({len(segments)} segments)",
              not both, ", ".join(both))
        stacks = [s["p_flags"] for s in elf.iter_segments() if s["p_type"] == "PT_GNU_STACK"]
        check(f"{what}: RELRO, and a non-executable stack",
              "PT_GNU_RELRO" in segments and stacks == [6])
        tags = dynamic_tags(elf)
        if linkage != "static":
            check(f"{what}: BIND_NOW", tags.get("DT_FLAGS", 0) & 0x8 or
                  tags.get("DT_FLAGS_1", 0) & 0x1)
        # Read whole: no relocation that writes to the code, no search path
        # of its own for libraries, the loader at its standard path, and
        # nothing left for a debugger.
        check(f"{what}: no text relocations",
              "DT_TEXTREL" not in tags and not tags.get("DT_FLAGS", 0) & 0x4)
        check(f"{what}: no RUNPATH or RPATH",
              "DT_RUNPATH" not in tags and "DT_RPATH" not in tags)
        if want_interp:
            interpreters = [s.get_interp_name() for s in elf.iter_segments()
                            if s["p_type"] == "PT_INTERP"]
            check(f"{what}: the interpreter {row['interpreter']} (got {interpreters})",
                  interpreters == [row["interpreter"]])
        debug = [s.name for s in elf.iter_sections()
                 if s.name.startswith((".debug", ".zdebug", ".gnu_debug"))]
        check(f"{what}: no debug sections", not debug, debug)


def arm_attributes(elf):
    """The public ("aeabi") build attributes of an ARM ELF file, by tag."""
    section = elf.get_section_by_name(".ARM.attributes")
    tags = {}
    if section is None:
        return tags
    for subsection in section.iter_subsections():
        for subsubsection in subsection.iter_subsubsections():
            for attribute in subsubsection.iter_attributes():
                tags[attribute.tag] = attribute.value
    return tags


def dynamic_tags(elf):
    section = elf.get_section_by_name(".dynamic")
    if section is None:
        return {}
    return {t.entry.d_tag: t.entry.d_val for t in section.iter_tags()}


def extract_deb(deb, into):
    subprocess.run(["dpkg-deb", "-x", deb, into], check=False,
                   stderr=subprocess.DEVNULL)


def sbom_libraries(sbom, arch):
    """The SBOM's libraries for ARCH: (name, version, source, source
    version) from each element's purl and sourceInfo."""
    result = []
    for element in sbom.get("packages", []):
        info = element.get("sourceInfo", "")
        found = re.fullmatch(r"built from Debian's source package (\S+) (\S+), as its "
                             r"package (\S+)", info)
        if found and element["SPDXID"].endswith("-" + arch):
            result.append((element["name"], element["versionInfo"], found.group(1),
                           found.group(2)))
    return result


def sbom_contents(sbom, name):
    """The libraries the SBOM says artifact NAME holds, read from its
    relationships: (name, version, source, source version) of each element
    the artifact's CONTAINS names that was built from a source package."""
    ids = {e.get("SPDXID") for e in sbom.get("packages", []) if e.get("packageFileName") == name}
    held = {rel.get("relatedSpdxElement") for rel in sbom.get("relationships", [])
            if rel.get("spdxElementId") in ids and rel.get("relationshipType") == "CONTAINS"}
    result = []
    for element in sbom.get("packages", []):
        found = re.fullmatch(r"built from Debian's source package (\S+) (\S+), as its "
                             r"package (\S+)", element.get("sourceInfo", ""))
        if found and element.get("SPDXID") in held:
            result.append((element["name"], element["versionInfo"], found.group(1),
                           found.group(2)))
    return sorted(result)


# A Debian version with its revision, as a notice names a library's, and
# no licence's "3.0-or-later": the numbers, a hyphen and a digit.
DEBIAN_VERSION = re.compile(r"(?<![\w.+~])\d+(?:\.\d+)+-\d[\w.+~]*")


def versions_are(what, text, libraries, where):
    """Every Debian version TEXT names (WHERE says which part of which file)
    is a version, or a source package's, of LIBRARIES (as sbom_contents
    gives them), and each library is named at one of them."""
    named = {v.rstrip(".") for v in DEBIAN_VERSION.findall(text)}
    known = {v for _, version, _, source in libraries for v in (version, source)}
    check(f"{what}: {where} names the versions the SBOM gives it, and no other "
          f"({', '.join(sorted(named)) or 'none'})",
          libraries and named <= known and
          all({version, source} & named for _, version, _, source in libraries),
          f"the SBOM's: {', '.join(sorted(known))}")


def sbom_license(sbom, name):
    for element in sbom.get("packages", []):
        if element.get("packageFileName") == name:
            return element.get("licenseDeclared")
    return None


def read_release(out, work):
    """What every check reads of the release in OUT: its version and
    artifacts, the files release/veko.toml's packages.files says each package holds, the
    target tables, the SBOM, and WORK, a scratch folder; the checks add the
    source's README and LICENSE and the home page."""
    r = types.SimpleNamespace()
    r.out, r.work = out, work
    r.version = model.version()
    r.description = model.description()
    r.name = model.source_folder(r.version)
    r.files = model.rows("files")
    r.linux = {row["debian"]: row for row in model.rows("linux")}
    r.windows = {row["target"]: row for row in model.rows("windows")}
    r.binaries = model.target_artifacts(r.version)
    try:
        with open(os.path.join(out, f"{r.name}.spdx.json"), encoding="utf-8") as f:
            r.sbom = json.load(f)
    except (OSError, ValueError):
        r.sbom = {}
    r.homepage = ""
    r.zip_members = {}
    # The release's time, as its record says.
    try:
        recorded = dict(record.environment(record.read(
            os.path.join(out, f"{r.name}.buildinfo"))))
        r.epoch = int(recorded.get("SOURCE_DATE_EPOCH", "0"))
    except (OSError, ValueError) as error:
        # Said first, as every check of the record's settings fails after.
        check(f"the build record {r.name}.buildinfo reads ({error})", False)
        recorded, r.epoch = {}, 0
    # Who publishes the packages: the release's setting, or the project's own.
    r.maintainer = model.maintainer(recorded)
    # The home page and the manual page, as the first deb has them, which
    # every package is held to.
    debs = {a["target"]: os.path.join(out, a["name"]) for a in r.binaries
            if a["container"] == "deb"}
    first_deb = next(iter(debs.values()))
    # The glibc each Linux target embeds, as its deb's Built-Using names it.
    r.deb_glibc = {target: glibc_of(deb) if os.path.exists(deb) else ""
                   for target, deb in debs.items()}
    r.homepage = output("dpkg-deb", "-f", first_deb, "Homepage").strip()
    r.page = deb_member(first_deb, "usr/share/man/man1/veko.1.gz")
    r.page = gzip.decompress(r.page) if r.page else b""
    read_source(r)
    read_glibc_sources(r)
    return r


def deb_member(deb, name):
    """The contents of the deb's file NAME, or b"" where it has none or is
    no deb."""
    try:
        return debfile.DebFile(deb).data.get_content(f"./{name}") or b""
    except Exception:  # any unreadable deb: its own check fails it
        return b""


def glibc_of(deb):
    """The glibc version a deb's Built-Using names, or ""."""
    found = re.search(r"glibc \(= ([^)]*)\)", output("dpkg-deb", "-f", deb, "Built-Using"))
    return found.group(1) if found else ""


def read_glibc_sources(r):
    """Reads the licence texts the notices quote from the source tar of each
    glibc version the debs embed, into WORK/glibc-VERSION (COPYING.LIB, and
    bsd: the 4.4 BSD licence of LICENSES); r.glibc says, for each version,
    why it could not be read, or None."""
    r.glibc = {}
    for glibc in sorted(set(r.deb_glibc.values()) - {""}):
        top = f"glibc-{glibc}"
        into = os.path.join(r.work, top)
        os.makedirs(into, exist_ok=True)
        r.glibc[glibc] = None
        try:
            with tarfile.open(os.path.join(r.out, model.glibc_source(glibc))) as tar, \
                    tar.extractfile(f"{top}/glibc-{glibc.split('-')[0]}.tar.xz") as xz, \
                    tarfile.open(fileobj=xz, mode="r|xz") as up:
                for member in up:
                    base = member.name.split("/", 1)[-1]
                    if base in ("COPYING.LIB", "LICENSES") and member.isreg():
                        with open(os.path.join(into, base), "wb") as f:
                            f.write(up.extractfile(member).read())
        except (OSError, KeyError, tarfile.TarError) as error:
            r.glibc[glibc] = error
        bsd = ""
        if os.path.exists(os.path.join(into, "LICENSES")):
            with open(os.path.join(into, "LICENSES"), encoding="utf-8") as f:
                found = re.search(r"^All code incorporated from 4\.4 BSD.*?^SUCH DAMAGE\.$",
                                  f.read(), re.M | re.S)
            bsd = found.group(0) + "\n" if found else ""
        with open(os.path.join(into, "bsd"), "w", encoding="utf-8") as f:
            f.write(bsd)


def check_glibc_sources(r):
    """Each glibc source tar: Debian's source of that version, with its
    patches, and the licence texts the notices quote."""
    for glibc, error in r.glibc.items():
        path = os.path.join(r.out, model.glibc_source(glibc))
        what = os.path.basename(path)
        top = f"glibc-{glibc}"
        upstream = f"{top}/glibc-{glibc.split('-')[0]}.tar.xz"
        try:
            with tarfile.open(path) as tar:
                names = set(tar.getnames())
                changelog = tar.extractfile(f"{top}/debian/changelog").readline().decode()
                series = tar.extractfile(f"{top}/debian/patches/series").read().decode() \
                    if f"{top}/debian/patches/series" in names else ""
        except (OSError, KeyError, tarfile.TarError) as read_error:
            error = error or read_error
        if error:
            check(f"{what}: readable, with debian/changelog and the upstream tarball",
                  False, error)
            continue
        check(f"{what}: {top}/ with the upstream tarball and Debian's patches",
              f"{top}/debian/patches/series" in names and upstream in names)
        patches = [line.split()[0] for line in series.splitlines()
                   if line.strip() and not line.lstrip().startswith("#")]
        missing = [p for p in patches if f"{top}/debian/patches/{p}" not in names]
        check(f"{what}: every one of the {len(patches)} patches its series names",
              patches and not missing, missing)
        check(f"{what}: its debian/changelog is glibc {glibc}'s",
              changelog.startswith(f"glibc ({glibc}) "))
        copying = os.path.join(r.work, top, "COPYING.LIB")
        check(f"{what}: COPYING.LIB and the 4.4 BSD licence of LICENSES read",
              os.path.exists(copying) and os.path.getsize(copying) > 0 and
              os.path.getsize(os.path.join(r.work, top, "bsd")) > 0)


def check_inventory(r, signed):
    """Exactly the expected files, and SHA256SUMS over them."""
    url = os.path.exists(os.path.join(r.out, "veko.json"))
    versions = sorted(set(r.deb_glibc.values()) - {""})
    expected = [a["name"] for a in model.artifacts(r.version, "", versions, url)]
    present = sorted(os.listdir(r.out))
    wanted = sorted(expected + ["SHA256SUMS"] + (["SHA256SUMS.asc"] if signed else []))
    check("the release holds exactly the expected files", present == wanted,
          "\n".join(f"{'> ' if n in present else '< '}{n}"
                    for n in sorted(set(present) ^ set(wanted))))
    sums = {}
    try:
        with open(os.path.join(r.out, "SHA256SUMS"), encoding="utf-8") as f:
            for line in f:
                found = re.fullmatch(r"([0-9a-f]{64})  (\S+)\n", line)
                if found:
                    sums[found.group(2)] = found.group(1)
    except OSError:
        pass
    check("SHA256SUMS names exactly the other files", sorted(sums) == sorted(expected))
    wrong = [n for n, s in sums.items()
             if not os.path.isfile(os.path.join(r.out, n)) or model.sha256(os.path.join(r.out, n)) != s]
    check("SHA256SUMS: every sum matches", sums and not wrong, wrong)
    return versions


def read_source(r):
    """Reads what the packages are held to from the source tarball (its
    names, README, LICENSE, MIT text and lintian overrides) and the source
    rpm's changelog; r.source_error says why where it could not."""
    path = os.path.join(r.out, f"{r.name}.tar.gz")
    r.source_error, r.srpm = None, f"{r.name}-1.src.rpm"
    try:
        with tarfile.open(path) as tar:
            r.source_names = tar.getnames()
            r.source_readme = tar.extractfile(f"{r.name}/README.md").read().decode()
            r.license = tar.extractfile(f"{r.name}/LICENSE").read()
            r.mit = tar.extractfile(f"{r.name}/LICENSES/MIT.txt").read().decode()
            r.changelog = tar.extractfile(f"{r.name}/packaging/debian/changelog").read()
            r.spec = tar.extractfile(f"{r.name}/packaging/rpm/veko.spec").read()
            r.overrides = {
                kind: tar.extractfile(
                    f"{r.name}/packaging/debian/veko.lintian-overrides{suffix}.in").read().decode()
                for kind, suffix in (("every", ""), ("static", "-static"))}
    except (OSError, KeyError, tarfile.TarError) as error:
        r.source_error, r.source_names, r.source_readme, r.mit = error, [], "", ""
        r.changelog = r.spec = None
        r.readme, r.license = b"", b""
        r.overrides = {"every": "", "static": ""}
    # The README the packages carry is the source's, without the Quick
    # start, whose commands need the source tree, with who publishes them
    # and the home page.
    shipped = re.sub(r"\n## Quick start\n.*?(?=\n## |\Z)", "", r.source_readme, flags=re.S)
    shipped += ("\n## Who publishes these packages\n\n"
                f"They are published by {r.maintainer}: write there with questions and "
                "to report a problem.\n")
    if r.homepage:
        shipped += f"The home page of veko is <{r.homepage}>.\n"
    r.readme = shipped.encode() if not r.source_error else b""
    r.srpm_changelog = output("rpm", "-qp", "--changelog", os.path.join(r.out, r.srpm))
    with open(os.path.join(r.work, "LICENSE"), "wb") as f:
        f.write(r.license)


def tar_files(tar):
    """Each regular file of TAR by its name: whether it is executable, and
    its bytes."""
    return {m.name: (m.mode & 0o111 != 0, tar.extractfile(m).read())
            for m in tar.getmembers() if m.isfile()}


def source_entries(r, path):
    """The source tarball at PATH: regular files and folders alone, owned by
    0/0, of mode 0644 or 0755, dated the release's time; and, where the
    checker runs in a git checkout, each file the commit checked out here
    has, with its bytes and executable bit, and no other."""
    with tarfile.open(path) as tar:
        members, have = tar.getmembers(), tar_files(tar)
    odd = [m.name for m in members if not (m.isfile() or m.isdir()) or (m.uid, m.gid) != (0, 0)
           or m.mode not in ((0o755,) if m.isdir() else (0o644, 0o755))]
    check(f"{r.name}.tar.gz: files and folders alone, owned by 0/0, of mode 0644 or 0755",
          not odd, "\n".join(odd))
    dated(f"{r.name}.tar.gz", [(m.name, m.mtime) for m in members], r.epoch)
    if not os.path.exists(os.path.join(model.ROOT, ".git")):
        print(f"note: {model.ROOT} is no git checkout, so the source tarball was not "
              "compared with a commit")
        return
    # A checkout whose commit git cannot give (one it refuses as another
    # user's, say) fails, rather than going uncompared.
    archive = subprocess.run(["git", "-C", model.ROOT, "archive", "--format=tar",
                              f"--prefix={r.name}/", "HEAD"], capture_output=True, check=False)
    if not check(f"{r.name}.tar.gz: the commit checked out here, as git archive gives it",
                 archive.returncode == 0, archive.stderr.decode(errors="replace")):
        return
    with tarfile.open(fileobj=io.BytesIO(archive.stdout)) as commit:
        want = tar_files(commit)
    differing = sorted(n for n in set(want) | set(have) if want.get(n) != have.get(n))
    check(f"{r.name}.tar.gz: the files of the commit checked out here ({len(want)}), each with "
          f"its bytes and executable bit, and no other", want and not differing,
          "\n".join(differing))


def check_source(r):
    """The source tarball, whose README and LICENSE every package ships,
    and the source rpm."""
    path = os.path.join(r.out, f"{r.name}.tar.gz")
    if r.source_error:
        check(f"{r.name}.tar.gz: readable, with README.md, LICENSE, LICENSES/MIT.txt, the "
              "deb changelog and the rpm recipe", False, r.source_error)
        return
    names = r.source_names
    check(f"{r.name}.tar.gz: one top folder, {r.name}/, with CMakeLists.txt",
          {n.split("/")[0] for n in names} == {r.name} and
          f"{r.name}/CMakeLists.txt" in names)
    check(f"{r.name}.tar.gz: README.md has a Quick start, which the packages leave out",
          "\n## Quick start\n" in r.source_readme)
    mit = r.mit.replace("Copyright (c) <year> <copyright holders>",
                        "Copyright (c) 2026 the Veko developers")
    check(f"{r.name}.tar.gz: LICENSE is LICENSES/MIT.txt, the MIT License, of the "
          "Veko developers",
          r.license.decode().startswith("MIT License\n\nCopyright (c) 2026 the Veko developers\n")
          and r.license.decode() == mit)
    srpm = os.path.join(r.out, r.srpm)
    check(f"{r.srpm}: a source rpm of veko {r.version}, from the rpm recipe",
          output("rpm", "-qp", "--queryformat", "%{NAME} %{VERSION} %{SOURCERPM}", srpm) ==
          f"veko {r.version} (none)" and "veko.spec" in output("rpm", "-qlp", srpm).split())
    check(f"{r.srpm}: Packager {r.maintainer}",
          output("rpm", "-qp", "--queryformat", "%{PACKAGER}", srpm) == r.maintainer)
    owners = set(output("rpm", "-qp", "--queryformat",
                        "[%{FILEUSERNAME}/%{FILEGROUPNAME}\n]", srpm).split())
    check(f"{r.srpm}: its files owned by root/root", owners == {"root/root"}, owners)
    into = os.path.join(r.work, "srpm")
    os.makedirs(into, exist_ok=True)
    subprocess.run(f"rpm2cpio '{srpm}' | cpio -idm --quiet", shell=True, cwd=into,
                   check=False, stderr=subprocess.DEVNULL)
    check(f"{r.srpm}: holds the release's source tarball, byte for byte",
          read_bytes(os.path.join(into, f"{r.name}.tar.gz")) == read_bytes(path))
    check(f"{r.srpm}: holds the tarball and its rpm recipe, {r.name}/packaging/rpm/veko.spec, "
          "byte for byte, alone",
          sorted(os.listdir(into)) == sorted([f"{r.name}.tar.gz", "veko.spec"]) and
          read_bytes(os.path.join(into, "veko.spec")) == r.spec)
    source_entries(r, path)
    dates = [int(t) for t in output("rpm", "-qp", "--queryformat", "[%{CHANGELOGTIME}\n]",
                                    srpm).split()]
    check(f"{r.srpm}: its changelog's dates are no later than the release's time",
          dates and max(dates) <= r.epoch)


def notice_is(r, what, notice, row, arch, glibc):
    """The plain notice names the libraries linked in, for a static build
    the C library with its source's name in the release, and holds each
    one's licence texts, byte for byte as their sources have them."""
    text = open(notice, encoding="utf-8").read() if os.path.exists(notice) else ""
    # Its words before the licences' texts, which check_notice.py reads
    # byte for byte.
    words = text.split("\n==> ", 1)[0]
    libraries = sbom_contents(r.sbom, what)
    listed = sorted(re.findall(r"^- (\S+) (\S+), from Debian's source package (\S+) (\S+): ",
                               words, re.M))
    check(f"{what}: NOTICE lists the libraries the SBOM says it holds, at their versions "
          f"({', '.join(f'{n} {v}' for n, v, _, _ in listed)})",
          libraries and listed == libraries,
          "the SBOM's: " + ", ".join(f"{n} {v} of {s} {sv}" for n, v, s, sv in libraries))
    versions_are(what, words, libraries, "NOTICE")
    if row and row["linkage"].startswith("static"):
        check(f"{what}: NOTICE names glibc {glibc} and its source in the release",
              glibc and model.glibc_source(glibc) in text)
    args = [sys.executable, os.path.join(HERE, "check_notice.py"), what, notice,
            os.path.join(r.out, f"{r.name}.spdx.json"), arch]
    if glibc:
        args.append(os.path.join(r.work, f"glibc-{glibc}"))
    if subprocess.run(args, check=False).returncode != 0:
        fail("a program the check ran")


def homepage_is(r, what, page):
    named = ""
    if os.path.exists(page):
        with open(page, encoding="utf-8") as f:
            found = re.search(r"^\.UR (.*)$", f.read(), re.M)
            named = found.group(1) if found else ""
    check(f"{what}: the manual page names the home page {r.homepage or '(none)'}",
          named == r.homepage)


def check_deb(r, arch, row, path):
    what = os.path.basename(path)
    fields = {}
    try:
        deb = debfile.DebFile(path)
        fields = deb.debcontrol()
        members = deb.getnames()
        data = deb.data.tgz()
        entries = tar_entries(data.getmembers())
        contents = {name: data.extractfile(m).read() for m in data.getmembers()
                    if m.isreg() for name in [m.name.removeprefix("./")]}
        control_entries = tar_entries(deb.control.tgz().getmembers())
        control = sorted(m.name.removeprefix("./") for m in deb.control.tgz().getmembers()
                         if not m.isdir())
        md5sums = deb.control.get_content("md5sums") or b""
        times = [(f"{part}: {m.name}", m.mtime) for part, tar in
                 (("control.tar", deb.control.tgz()), ("data.tar", data))
                 for m in tar.getmembers()]
        with open(path, "rb") as f:
            times += [(m.name, m.mtime) for m in arfile.ArFile(fileobj=f).getmembers()]
    except Exception as error:  # any unreadable deb fails
        check(f"{what}: a readable deb", False, error)
        return
    # Nothing runs when it is installed or removed: no maintainer script,
    # no trigger, no conffile, only the fields and the files' sums.
    check(f"{what}: its control members are control and md5sums alone ({' '.join(control)})",
          control == sorted(policy.ARCHIVE_DEB_CONTROL))
    check(f"{what}: its members are {', '.join(policy.ARCHIVE_DEB_MEMBERS)}, in this order "
          f"({', '.join(members)})",
          [re.sub(r"\.tar\.\w+$", ".tar", m) for m in members] ==
          list(policy.ARCHIVE_DEB_MEMBERS))
    entries_are(f"{what}: control.tar", control_entries, policy.ARCHIVE_DEB_CONTROL)
    dated(what, times, r.epoch)
    expected_sums = "".join(f"{hashlib.md5(data_).hexdigest()}  {name}\n"
                            for name, data_ in sorted(contents.items()))
    check(f"{what}: md5sums names every file with its sum, and nothing else",
          md5sums.decode(errors="replace") == expected_sums)
    no_build_paths(r, what, contents)
    page_is(r, what, gzip.decompress(contents.get("usr/share/man/man1/veko.1.gz", b""))
            if "usr/share/man/man1/veko.1.gz" in contents else b"")
    # Installed-Size as dpkg-gencontrol counts it: each file in KiB rounded
    # up, and anything else (the folders) 1 KiB.
    counted = sum(-(-m.size // 1024) if m.isreg() else 1 for m in data.getmembers())
    check(f"{what}: Installed-Size {fields.get('Installed-Size')}, its files as dpkg counts "
          f"them ({counted})", fields.get("Installed-Size") == str(counted))
    for field, value in (*policy.DEB_CONTROL_VALUES.items(), ("Version", r.version),
                         ("Architecture", arch)):
        check(f"{what}: {field} {value}", fields.get(field) == value)
    declared = {*policy.DEB_CONTROL_FIELDS,
                *([policy.DEB_CONTROL_HOMEPAGE] if r.homepage else []),
                *([] if row["linkage"].startswith("static") else [policy.DEB_CONTROL_DEPENDS])}
    check(f"{what}: its control has the declared fields alone ({len(fields)} fields)",
          set(fields) == declared and len(fields) == len(declared),
          f"not declared: {sorted(set(fields) - declared)}; "
          f"missing: {sorted(declared - set(fields))}")
    summary = r.description[:1].lower() + r.description[1:]
    long = "\n".join(f" {line}" if line else " ." for line in
                     model.project()["long_description"].splitlines())
    check(f"{what}: its Description, the summary {summary!r} and then the project's long "
          f"description", fields.get("Description", "") == f"{summary}\n{long}",
          fields.get("Description", ""))
    check(f"{what}: Homepage {r.homepage or '(none)'}", fields.get("Homepage", "") == r.homepage)
    check(f"{what}: Maintainer {r.maintainer}", fields.get("Maintainer") == r.maintainer)
    built_using = fields.get("Built-Using", "")
    sources = sorted({f"{source} (= {version})" for _, _, source, version
                      in sbom_libraries(r.sbom, arch)})
    check(f"{what}: Built-Using names the source packages of the libraries linked in, "
          f"at exact versions ({built_using})",
          sources and built_using == ", ".join(sources), ", ".join(sources))
    depends = fields.get("Depends", "")
    if row["linkage"].startswith("static"):
        check(f"{what}: no Depends, as a static executable needs no package", depends == "")
    else:
        newest = newest_glibc(contents.get("usr/bin/veko", b""))
        check(f"{what}: it depends on the C library at the newest version the executable "
              f"asks of it ({depends})", newest and depends == f"libc6 (>= {newest})",
              f"the executable asks for GLIBC_{newest}")
    entries_are(f"{what}: data.tar", entries, package_files(r.files, "system", "lintian"))
    shipped = gzip.decompress(contents.get("usr/share/doc/veko/changelog.gz", b""))
    check(f"{what}: its changelog is the source's, packaging/debian/changelog, byte for byte",
          shipped == r.changelog)
    changes = changelog.Changelog(shipped.decode(errors="replace"))
    times = [email.utils.mktime_tz(email.utils.parsedate_tz(block.date)) for block in changes]
    check(f"{what}: its changelog's dates are no later than the release's time",
          times and max(times) <= r.epoch)
    root = os.path.join(r.work, arch, "deb")
    os.makedirs(root, exist_ok=True)
    extract_deb(path, root)
    elf_is(f"{what}: usr/bin/veko", os.path.join(root, "usr/bin/veko"), row)
    if subprocess.run([sys.executable, os.path.join(HERE, "check_copyright.py"), what, root,
                       row["linkage"], os.path.join(r.work, "LICENSE")],
                      check=False).returncode != 0:
        fail("a program the check ran")
    glibc = r.deb_glibc[arch]
    copyright_ = os.path.join(root, "usr/share/doc/veko/copyright")
    text = open(copyright_, encoding="utf-8").read() if os.path.exists(copyright_) else ""
    overrides = os.path.join(root, "usr/share/lintian/overrides/veko")
    overridden = open(overrides, encoding="utf-8").read() if os.path.exists(overrides) else ""
    static_tags = re.compile(r"^veko: (statically-linked-binary|"
                             r"shared-library-lacks-prerequisites) ", re.M)
    versions_are(what, text, sbom_contents(r.sbom, what), "copyright")
    check(f"{what}: copyright's Upstream-Contact is {r.maintainer}",
          f"\nUpstream-Contact: {r.maintainer}\n" in text)
    # The overrides exactly: every build's, and a static build's one tag for
    # its linkage, lintian's for a static PIE or for a fixed address.
    tag = {"static-pie": "shared-library-lacks-prerequisites",
           "static": "statically-linked-binary"}.get(row["linkage"])
    wanted = [line for line in r.overrides["every"].splitlines()
              if line and not line.startswith("#")]
    if tag:
        wanted += [line.replace("@VEKO_LINTIAN_STATIC_TAG@", tag)
                   for line in r.overrides["static"].splitlines()
                   if line and not line.startswith("#")]
    have = [line for line in overridden.splitlines() if line and not line.startswith("#")]
    check(f"{what}: its lintian overrides are exactly the source's for its linkage",
          have == wanted, "\n".join(sorted(set(have) ^ set(wanted))))
    if row["linkage"].startswith("static"):
        check(f"{what}: copyright names glibc {glibc}'s source, LGPL-2.1+ by "
              "/usr/share/common-licenses/LGPL-2.1",
              glibc and model.glibc_source(glibc) in text and
              "/usr/share/common-licenses/LGPL-2.1" in text)
        check(f"{what}: lintian override for its static linkage", static_tags.search(overridden))
    else:
        check(f"{what}: no lintian override for a static linkage",
              not static_tags.search(overridden))


def check_tarball(r, arch, row, path, glibc):
    what = os.path.basename(path)
    top = what[:-len(".tar.gz")]
    try:
        with tarfile.open(path) as tar:
            members = tar.getmembers()
            root = os.path.join(r.work, arch, "tgz")
            os.makedirs(root, exist_ok=True)
            # What the checks after read, and never outside ROOT.
            tar.extractall(root, members=[m for m in members if (m.isreg() or m.isdir())
                                          and policy.archive_path(m.name, top)])
    except (OSError, tarfile.TarError) as error:
        check(f"{what}: a readable tarball", False, error)
        return
    outside = [m.name for m in members if m.name.split("/")[0] != top]
    check(f"{what}: everything in {top}/", not outside, outside)
    entries_are(what, tar_entries(members), package_files(r.files, "portable"), top)
    dated(what, [(m.name, m.mtime) for m in members], r.epoch)
    unpacked = os.path.join(root, top)
    no_build_paths(r, what, shipped_tree(unpacked))
    page_is(r, what, read_bytes(os.path.join(unpacked, "veko.1")) or b"")
    elf_is(f"{what}: {top}/veko", os.path.join(unpacked, "veko"), row)
    notice_is(r, what, os.path.join(unpacked, "NOTICE"), row, arch, glibc)
    homepage_is(r, what, os.path.join(unpacked, "veko.1"))
    check(f"{what}: README.md is the user's, with no Quick start",
          read_bytes(os.path.join(unpacked, "README.md")) == r.readme)
    check(f"{what}: LICENSE is the source's MIT licence (LICENSES/MIT.txt), byte for byte",
          read_bytes(os.path.join(unpacked, "LICENSE")) == r.license)


def shipped_tree(root):
    """Every file under ROOT: a dict from its path below ROOT to its
    contents."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found[os.path.relpath(path, root)] = read_bytes(path)
    return found


def page_is(r, what, page):
    """WHAT's manual page is the release's, the first deb's."""
    check(f"{what}: its manual page is the release's, byte for byte",
          r.page and page == r.page)


def check_man_page(r):
    """The release's manual page, which man reads without a warning, and
    whose EXAMPLES print what they show, run against the build machine's
    own shipped executable, its deb's."""
    check(f"the release's manual page read ({len(r.page)} bytes)", r.page)
    page = os.path.join(r.work, "veko.1")
    with open(page, "wb") as f:
        f.write(r.page)
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], check=False,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          env=dict(os.environ, MANWIDTH="80"))
    check("the shipped manual page: man --warnings finds nothing",
          done.returncode == 0 and not done.stderr.strip(), done.stderr)
    native = [a["name"] for a in r.binaries
              if a["container"] == "deb" and a["target"] == model.host_architecture()]
    if not native:
        print("note: no package of this machine's architecture, so the examples were not run")
        return
    os.makedirs(os.path.join(r.work, "native"), exist_ok=True)
    executable = os.path.join(r.work, "native", "veko")
    with open(executable, "wb") as f:
        f.write(deb_member(os.path.join(r.out, native[0]), "usr/bin/veko"))
    os.chmod(executable, 0o755)
    status, said = run(sys.executable, os.path.join(HERE, "check_examples.py"), executable, page)
    check("the shipped manual page: its EXAMPLES print what they show", status == 0, said)


def no_build_paths(r, what, files):
    """No file of WHAT (FILES, a dict from path to contents) names a path of
    the build tree: the unpacked source's folder, CMake's own folders in a
    build, or the folders release package stages a package's files in."""
    marks = [f"/{r.name}/".encode(), b"/CMakeFiles/", b"/veko-staged-"]
    found = [f"{name} ({mark.decode()})" for name, data in sorted(files.items())
             for mark in marks if data and mark in data]
    check(f"{what}: no file names a path of the build tree ({len(files)} files read)",
          files and not found, "\n".join(found))


# What rpm's header says of each file, a line each: the fields
# rpm_header_entries reads, the name last.
RPM_FILES = ("[%{FILEMODES}|%{FILEUSERNAME}|%{FILEGROUPNAME}|%{FILEFLAGS:fflags}|"
             "%{FILENLINKS}|%{FILELINKTOS}|%{FILECAPS}|%{FILENAMES}\n]")


def mode_kind(mode, links=1):
    """What a file of MODE (with its type bits) with LINKS names is, in
    policy.ArchiveEntry's words."""
    kind = ZIP_KINDS.get(stat.S_IFMT(mode), "other")
    return "hardlink" if kind == "file" and links > 1 else kind


def rpm_header_entries(listing):
    """The (policy.ArchiveEntry, file flags) of each file in LISTING, what
    rpm prints for RPM_FILES; names without their leading slash, as every
    name in an rpm is absolute."""
    result = []
    for line in listing.splitlines():
        mode, user, group, flags, links, link, caps, name = line.split("|", 7)
        caps = () if caps in ("", "(none)") else (f"capability {caps}",)
        result.append((policy.ArchiveEntry(
            name.removeprefix("/"), mode_kind(int(mode) & 0xFFFF, int(links)),
            stat.S_IMODE(int(mode)), user, group, link=link, attributes=caps), flags))
    return result


def cpio_entries(data):
    """The (policy.ArchiveEntry, contents) of each entry of DATA, a cpio
    archive of the "new" format an rpm's payload has; a payload that ends
    before its trailer adds an entry of no known kind."""
    result, at = [], 0
    while data[at:at + 6] in (b"070701", b"070702") and len(data) >= at + 110:
        try:
            fields = [int(data[at + 6 + 8 * i:at + 14 + 8 * i], 16) for i in range(13)]
        except ValueError:
            break
        mode, uid, gid, links, size, name_size = (fields[1], fields[2], fields[3], fields[4],
                                                   fields[6], fields[11])
        name = data[at + 110:at + 110 + name_size - 1].decode(errors="replace")
        at = (at + 110 + name_size + 3) & ~3
        contents = data[at:at + size]
        at = (at + size + 3) & ~3
        if name == "TRAILER!!!":
            return result
        kind = mode_kind(mode, links)
        result.append((policy.ArchiveEntry(
            name, kind, stat.S_IMODE(mode), uid=uid, gid=gid,
            link=contents.decode(errors="replace") if kind == "symlink" else ""), contents))
    result.append((policy.ArchiveEntry("(the payload's end)", "other", 0), b""))
    return result


def rpm_tags(path):
    """The tags rpm knows (--querytags) that the header of the rpm at PATH
    holds."""
    names = output("rpm", "--querytags").split()
    shown = output("rpm", "-qp", "--queryformat",
                   "".join(f"{name}\x1f%{{{name}}}\x1e" for name in names), path)
    return {name for name, _, value in (entry.partition("\x1f")
                                        for entry in shown.split("\x1e") if entry)
            if value != "(none)"}


def check_rpm(r, arch, row, path, glibc):
    what = os.path.basename(path)
    rpm_arch = row["rpm"]
    license_ = sbom_license(r.sbom, what)
    check(f"{what}: veko {r.version}-1, for {rpm_arch}, {license_}, from {r.srpm}",
          license_ and output("rpm", "-qp", "--queryformat",
                              "%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{SOURCERPM} %{LICENSE}",
                              path) == f"veko {r.version}-1 {rpm_arch} {r.srpm} {license_}")
    said = output("rpm", "-qp", "--queryformat", "%{SUMMARY}\n%{DESCRIPTION}", path)
    check(f"{what}: its summary the project's description, its description the project's "
          f"long one", said == f"{r.description}\n{model.project()['long_description']}", said)
    verify = set(output("rpm", "-qp", "--queryformat", "[%{FILEVERIFYFLAGS}\n]", path).split())
    check(f"{what}: every file verified by rpm -V in full (FILEVERIFYFLAGS {verify})",
          verify == {str(0xFFFFFFFF)})
    check(f"{what}: URL {r.homepage or '(none)'}",
          output("rpm", "-qp", "--queryformat", "%{URL}", path) == (r.homepage or "(none)"))
    check(f"{what}: Packager {r.maintainer}",
          output("rpm", "-qp", "--queryformat", "%{PACKAGER}", path) == r.maintainer)
    check(f"{what}: provides bundled(glibc) = {glibc}",
          f"bundled(glibc) = {glibc}" in output("rpm", "-qp", "--provides", path).splitlines())
    requires = [line for line in output("rpm", "-qp", "--requires", path).splitlines()
                if not line.startswith("rpmlib(")]
    check(f"{what}: requires nothing but rpm's own features", not requires, requires)
    provides = sorted(output("rpm", "-qp", "--provides", path).splitlines())
    isa = [p for p in provides if re.fullmatch(rf"veko\([a-z0-9_-]+\) = {re.escape(r.version)}-1", p)]
    wanted = sorted([f"veko = {r.version}-1"] + isa[:1] +
                    ([f"bundled(glibc) = {glibc}"] if row["linkage"].startswith("static") else []))
    check(f"{what}: provides itself and its bundled C library alone ({', '.join(provides)})",
          len(isa) == 1 and provides == wanted)
    tags = rpm_tags(path)
    declared = {*policy.RPM_HEADER_TAGS, *([policy.RPM_HEADER_HOMEPAGE] if r.homepage else [])}
    check(f"{what}: its header has the declared tags alone ({len(tags)} tags)",
          tags == declared, f"not declared: {sorted(tags - declared)}; "
          f"missing: {sorted(declared - tags)}")
    scripts = output("rpm", "-qp", "--scripts", "--triggers", "--filetriggers", path)
    check(f"{what}: no scriptlet or trigger, in any interpreter", scripts.strip() == "", scripts)
    status, digests = run("rpm", "-K", path)
    check(f"{what}: rpm -K: digests OK", status == 0 and
          digests.strip() == f"{path}: digests OK", digests)
    check(f"{what}: its changelog is the source rpm's",
          r.srpm_changelog and output("rpm", "-qp", "--changelog", path) == r.srpm_changelog)
    header = rpm_header_entries(output("rpm", "-qp", "--queryformat", RPM_FILES, path))
    flagged = ["/" + entry.name for entry, flags in header if flags == "l"]
    check(f"{what}: LICENSE and NOTICE are %license files", flagged == [
        "/usr/share/licenses/veko/LICENSE", "/usr/share/licenses/veko/NOTICE"], flagged)
    components = {row["path"]: row["component"] for row in r.files}
    flags = [f"{entry.name}: {got!r}" for entry, got in header
             if got != policy.archive_rpm_flags(entry.name, components.get(entry.name, ""))]
    check(f"{what}: every file's flags: %doc under {', '.join(policy.ARCHIVE_RPM_DOC_FOLDERS)}"
          ", %license for the licences, no other", not flags, "\n".join(flags))
    declared = package_files(r.files, "system", "licenses")
    entries_are(f"{what}: header", [entry for entry, _ in header], declared)
    done = subprocess.run(["rpm2cpio", path], check=False, capture_output=True)
    payload = cpio_entries(done.stdout)
    entries_are(f"{what}: payload", [entry for entry, _ in payload], declared)
    carried, listed = ({(policy.archive_path(e.name), e.kind, f"{e.mode:04o}") for e, _ in part}
                       for part in (payload, header))
    check(f"{what}: the payload's entries are the header's, with their modes",
          carried == listed, "\n".join(f"{'payload' if e in carried else 'header '} {e}"
                                        for e in sorted(carried ^ listed, key=str)))
    root = os.path.join(r.work, arch, "rpm")
    os.makedirs(root, exist_ok=True)
    for entry, data in payload:
        name = policy.archive_path(entry.name)
        if entry.kind == "file" and name:
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
    elf_is(f"{what}: usr/bin/veko", os.path.join(root, "usr/bin/veko"), row)
    notice_is(r, what, os.path.join(root, "usr/share/licenses/veko/NOTICE"), row, arch, glibc)
    no_build_paths(r, what, shipped_tree(root))
    page = read_bytes(os.path.join(root, "usr/share/man/man1/veko.1.gz"))
    page_is(r, what, gzip.decompress(page) if page else b"")


def check_lintian(r, debs):
    """lintian over the debs, every tag shown."""
    # In the check's own folder, which goes at the end: lintian leaves its
    # databases (mldbm-elf-*) in TMPDIR.
    status, hints = run("lintian", "--pedantic", "-I", "-E", *debs,
                        env=dict(os.environ, TMPDIR=r.work))
    check(f"debs: lintian's status 0 (got {status})", status == 0, hints)
    if hints:
        print(hints.rstrip())
    check("debs: lintian shows no error or warning",
          not re.search(r"^[EW]: ", hints, re.M))


def check_rpmlint(r, rpms):
    """rpmlint over the rpms and the source rpm, with the project's filters
    (and the one for a package without a URL, where it has none)."""
    packaging = os.path.join(HERE, "..", "packaging", "rpm")
    extra = [] if r.homepage else ["veko-without-homepage.rpmlintrc"]
    for name, rcfiles in ((r.srpm, ["veko-source.rpmlintrc"] + extra),
                          *((os.path.basename(p), ["veko.rpmlintrc"] + extra) for p in rpms)):
        rcfile = os.path.join(r.work, f"{name}.rpmlintrc")
        with open(rcfile, "w", encoding="utf-8") as f:
            for part in rcfiles:
                with open(os.path.join(packaging, part), encoding="utf-8") as source:
                    f.write(source.read())
        status, report = run("rpmlint", "-r", rcfile, os.path.join(r.out, name))
        check(f"{name}: rpmlint's status 0, no error or warning (got {status})",
              status == 0, report)


# The PE machine and optional header magic of each pefile machine name.
PE = {"I386": (0x14C, 0x10B), "AMD64": (0x8664, 0x20B)}


# What each Unix file type of a zip entry's mode is, in policy.ArchiveEntry's
# words.
ZIP_KINDS = {stat.S_IFREG: "file", stat.S_IFDIR: "dir", stat.S_IFLNK: "symlink",
             stat.S_IFCHR: "device", stat.S_IFBLK: "device", stat.S_IFIFO: "fifo"}


def zip_entries(infos):
    """The policy.ArchiveEntry of each of a zip's INFOS. A zip records no
    owner, and a Unix mode only where it was made on Unix: an entry without
    one is of no known kind, as nothing says what unzip makes of it."""
    result = []
    for info in infos:
        mode = info.external_attr >> 16
        kind = ZIP_KINDS.get(stat.S_IFMT(mode), "other") if info.create_system == 3 else "other"
        result.append(policy.ArchiveEntry(info.filename, kind, stat.S_IMODE(mode)))
    return result


def check_zip(r, target, row, path):
    """One folder of the zip's name with its files, no owner in any entry, a
    console executable of the target's PE machine, and a notice with
    MinGW-w64's licences and GCC's exception."""
    what = os.path.basename(path)
    top = what[:-len(".zip")] + "/"
    wanted = sorted(package_files(r.files, "windows"))
    try:
        archive = zipfile.ZipFile(path)
        infos = archive.infolist()
    except (OSError, zipfile.BadZipFile) as error:
        check(f"{what}: a readable zip", False, error)
        return
    names = sorted(i.filename for i in infos)
    files = sorted(n[len(top):] for n in names if n.startswith(top) and n != top)
    check(f"{what}: holds {top} with {' '.join(wanted)} (got {' '.join(names)})",
          files == wanted and all(n.startswith(top) for n in names))
    raw = read_bytes(path)
    local_extra = [int.from_bytes(raw[i.header_offset + 28:i.header_offset + 30], "little")
                   for i in infos]
    check(f"{what}: no entry has an extra field, so no owner",
          not any(i.extra for i in infos) and not any(local_extra))
    entries_are(what, zip_entries(infos), package_files(r.files, "windows"), top[:-1])
    # A zip's time is its local time, UTC here, to the two seconds below.
    when = time.gmtime(r.epoch)
    dated(what, [(i.filename, i.date_time) for i in infos],
          (*when[:5], when.tm_sec - when.tm_sec % 2))
    member = {n: archive.read(top + n) for n in files}
    r.zip_members[target] = member
    no_build_paths(r, what, member)
    check(f"{what}: README.md: the user's, with no Quick start",
          member.get("README.md") == r.readme)
    check(f"{what}: LICENSE: the source's MIT licence (LICENSES/MIT.txt), byte for byte",
          member.get("LICENSE") == r.license)
    notice = member.get("NOTICE", b"").decode()
    check(f"{what}: NOTICE: names the MinGW-w64 runtime, libstdc++ and libgcc",
          all(n in notice for n in ("mingw-w64-runtime", "libstdc++", "libgcc")))
    machine, magic = PE[row["machine"]]
    got = None
    try:
        pe = pefile.PE(data=member.get("veko.exe", b""), fast_load=True)
        got = (pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Magic, pe.OPTIONAL_HEADER.Subsystem)
    except pefile.PEFormatError:
        pass
    check(f"{what}: veko.exe: PE machine {machine:#x}, magic {magic:#x}, console subsystem "
          f"(got {got})", got == (machine, magic, 3))
    notice_path = os.path.join(r.work, f"NOTICE-{target}")
    with open(notice_path, "wb") as f:
        f.write(member.get("NOTICE", b""))
    notice_is(r, what, notice_path, None, target, "")
    exe = os.path.join(r.work, f"{target}.exe")
    with open(exe, "wb") as f:
        f.write(member.get("veko.exe", b""))
    # Read whole as the build's own test reads it: its headers' layout
    # flags, imports, version record, icon and the manifest the source's
    # template makes.
    manifest = os.path.join(r.work, f"{target}.manifest")
    with open(manifest, "w", encoding="utf-8", newline="\n") as f:
        f.write(manifest_text(model.product(), r.version))
    done = subprocess.run([sys.executable, os.path.join(HERE, "check_windows_exe.py"), exe,
                           row["machine"], r.version, model.product(), manifest],
                          capture_output=True, text=True, check=False)
    check(f"{what}: veko.exe: its layout, imports, version record, icon and manifest "
          f"(check_windows_exe.py)", done.returncode == 0, (done.stdout + done.stderr).strip())
    _, authenticode = run("osslsigncode", "verify", "-in", exe)
    if not re.search(r"^No signature found", authenticode, re.M):
        check(f"{what}: veko.exe's Authenticode digest is SHA-256",
              re.search(r"^Message digest algorithm +: SHA256$", authenticode, re.M))


def check_msi(r, target, row, path):
    """The installer of the zip's folder: the zip's files, byte for byte,
    and its database read whole against the policy (check_msi.py): installed
    for every user into the target's Program Files, with the release's
    version, publisher, contact and home page, the model's codes, the folder
    added to the system's PATH and removed again, a later version's
    installer replacing it, and nothing else."""
    what = os.path.basename(path)
    into = os.path.join(r.work, f"msi-{target}")
    os.makedirs(into)
    status, said = run("msiextract", "-C", into, path)
    extracted = {}
    for root, _, names in os.walk(into):
        for name in names:
            # Under the Program Files folder, whose name msiextract takes
            # from the architecture.
            extracted[f"{os.path.basename(root)}/{name}"] = read_bytes(
                os.path.join(root, name))
    zipped = {f"veko/{n}": c for n, c in r.zip_members.get(target, {}).items()}
    check(f"{what}: holds veko/ with the zip's files, byte for byte "
          f"(got {' '.join(sorted(extracted))})",
          status == 0 and zipped and extracted == zipped, said)
    no_build_paths(r, what, extracted)
    check_installer(path, target, r.version, r.maintainer, r.homepage, r.epoch,
                    r.zip_members.get(target, {}))
    _, authenticode = run("osslsigncode", "verify", "-in", path)
    if not re.search(r"^MSI file has no signature", authenticode, re.M):
        check(f"{what}: its Authenticode digest is SHA-256",
              re.search(r"^Message digest algorithm +: SHA256$", authenticode, re.M))


def check_signature(r, key):
    """SHA256SUMS.asc, read with a keyring of its own, which holds the
    signer's public key alone when KEY gives it."""
    asc = os.path.join(r.out, "SHA256SUMS.asc")
    env = dict(os.environ, GNUPGHOME=os.path.join(r.work, "gnupg"))
    os.makedirs(env["GNUPGHOME"], mode=0o700)
    packets = subprocess.run(["gpg", "--batch", "--list-packets", asc], env=env, text=True,
                             capture_output=True, check=False).stdout
    with open(asc, encoding="utf-8", errors="replace") as f:
        first = f.readline().rstrip("\n")
    check("SHA256SUMS.asc: an armoured detached OpenPGP signature of a binary document",
          first == "-----BEGIN PGP SIGNATURE-----" and
          re.search(r"^:signature packet:", packets, re.M) and "sigclass 0x00" in packets and
          not re.search(r"^:(literal data|compressed) packet:", packets, re.M))
    if key:
        subprocess.run(["gpg", "--batch", "--quiet", "--import", key], env=env, check=False,
                       capture_output=True)
        status, said = run("gpg", "--batch", "--quiet", "--verify", asc,
                           os.path.join(r.out, "SHA256SUMS"), env=env)
        check("SHA256SUMS.asc: gpg --verify SHA256SUMS.asc SHA256SUMS, with the given key",
              status == 0, said)
    else:
        print("note: no --key given, so SHA256SUMS.asc was read but not verified")


def check_publishable(r, key):
    """What the README promises a user of a published release, which R
    must hold: a release URL and a home page, over https, its manifests and
    the LICENSE beside them, and a signature verified with KEY."""
    try:
        recorded = dict(record.environment(record.read(
            os.path.join(r.out, f"{r.name}.buildinfo"))))
    except (OSError, ValueError):
        recorded = {}
    url = recorded.get("VEKO_RELEASE_URL", "")
    check(f"publishable: made for a release URL over https ({url or 'none'})",
          url.startswith("https://") and url.endswith(f"/{r.version}/"))
    check(f"publishable: for a home page over https ({r.homepage or 'none'})",
          r.homepage.startswith("https://"))
    promised = [a["name"] for a in model.artifacts(r.version, url=True)
                if a["name"] not in {b["name"] for b in model.artifacts(r.version)}]
    missing = [n for n in promised if not os.path.isfile(os.path.join(r.out, n))]
    check(f"publishable: winget's and scoop's manifests and the LICENSE beside them "
          f"({', '.join(promised)})", promised and not missing, f"missing: {missing}")
    check("publishable: signed, SHA256SUMS.asc verified with the key given (--key)",
          key and os.path.isfile(os.path.join(r.out, "SHA256SUMS.asc")))


def check_release(r, key, publishable):
    """What the release holds as a whole: its files and sums, the C
    library's sources, the source tarball and rpm, its signature, and what a
    published release must hold."""
    signed = os.path.exists(os.path.join(r.out, "SHA256SUMS.asc"))
    check_inventory(r, signed)
    check_glibc_sources(r)
    check_source(r)
    if signed:
        check_signature(r, key)
    if publishable:
        check_publishable(r, key)


def binaries(r, *containers):
    """The release's binary artifacts of CONTAINERS, in its order, each with
    its path and its target's row."""
    for a in r.binaries:
        if a["container"] in containers:
            row = (r.windows if a["container"] in ("zip", "msi") else r.linux)[a["target"]]
            yield a, os.path.join(r.out, a["name"]), row


def check_debs(r):
    debs = []
    for a, path, row in binaries(r, "deb"):
        debs.append(path)
        check_deb(r, a["target"], row, path)
    check_lintian(r, debs)
    check_man_page(r)


def check_rpms(r):
    rpms = []
    for a, path, row in binaries(r, "rpm"):
        rpms.append(path)
        check_rpm(r, a["target"], row, path, r.deb_glibc[a["target"]])
    check_rpmlint(r, rpms)


def check_tarballs(r):
    for a, path, row in binaries(r, "tarball"):
        check_tarball(r, a["target"], row, path, r.deb_glibc[a["target"]])


def check_windows(r):
    for a, path, row in binaries(r, "zip", "msi"):
        (check_zip if a["container"] == "zip" else check_msi)(r, a["target"], row, path)


def checked_by(script):
    """A part run by SCRIPT, a program of its own, on the release."""
    def part(r):
        if subprocess.run([sys.executable, os.path.join(HERE, script), r.out, r.version],
                          check=False).returncode != 0:
            fail("a program the check ran")
    return part


def check_record(r):
    checked_by("check_buildinfo.py")(r)
    checked_by("check_sbom.py")(r)


def check_manifests(r):
    if os.path.exists(os.path.join(r.out, "veko.json")):
        checked_by("check_manifests.py")(r)
    else:
        print("note: a release for no URL, so with no manifests")


# The parts of the check, each of one kind of thing published, in the order
# the whole check runs them.
PARTS = {"release": None, "debs": check_debs, "rpms": check_rpms, "tarballs": check_tarballs,
         "windows": check_windows, "record": check_record, "manifests": check_manifests}


def main(argv):
    publishable = "--publishable" in argv
    argv = [a for a in argv if a != "--publishable"]
    parts = []
    while "--part" in argv[:-1]:
        at = argv.index("--part")
        parts.append(argv.pop(at + 1))
        argv.pop(at)
    if not argv or (len(argv) != 1 and (len(argv) != 3 or argv[1] != "--key")) or \
            set(parts) - set(PARTS):
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    out, key = os.path.abspath(argv[0]), argv[2] if len(argv) == 3 else ""
    if key and not os.path.isfile(key):
        sys.exit(f"check_artifacts.py: --key {key}: no such file")
    work = tempfile.mkdtemp()
    try:
        try:
            r = read_release(out, work)
        except (ValueError, StopIteration) as error:
            # The model refused a table of the tree, or the release has no
            # deb: nothing can be read against it.
            check(f"the model reads the tree's tables, and the release has a deb ({error!r})",
                  False)
            return status()
        print(f"note: the release's home page: {r.homepage or 'none'}")
        for name, part in PARTS.items():
            if name in parts or not parts:
                if part is None:
                    read_whole(name, check_release, r, key, publishable)
                else:
                    read_whole(name, part, r)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
