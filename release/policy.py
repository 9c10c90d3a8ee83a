# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The rules a release keeps whatever its model says: the model
(release/model.py and its tables) declares what each published thing holds,
and these rules say what no declaration can loosen. Each kind of published
thing has a block of its own, whose names begin with the kind's, read by
the code that writes it and by the checks that read it whole."""

import stat
import typing

from release import model


# ---- Archives: every entry of a deb (its data.tar and control.tar), a
# portable tarball, a zip and an rpm (its header's file list and its
# payload) ----

# The one owner of every entry that records one, by name and by number.
ARCHIVE_USER, ARCHIVE_GROUP = "root", "root"
ARCHIVE_UID, ARCHIVE_GID = 0, 0

# What an entry may be. The model declares no link, so there is none: a
# link would let a package write or read outside its own paths.
ARCHIVE_KINDS = ("file", "dir")

# The bits no entry may have: no setuid, setgid or sticky bit, and nothing
# that anyone but its owner may write.
ARCHIVE_FORBIDDEN_BITS = (stat.S_ISUID | stat.S_ISGID | stat.S_ISVTX |
                          stat.S_IWGRP | stat.S_IWOTH)

# The mode of every directory an archive holds.
ARCHIVE_DIRECTORY_MODE = 0o755

# A deb's ar members, in their order (the tars with their compression's
# suffix), and its control.tar's files with their modes: the fields and the
# files' sums alone, so no maintainer script, trigger or conffile.
ARCHIVE_DEB_MEMBERS = ("debian-binary", "control.tar", "data.tar")
ARCHIVE_DEB_CONTROL = {"control": 0o644, "md5sums": 0o644}
# Every field of a deb's control, and no other: Homepage only where the
# release has a home page, Depends only for a dynamically linked build. So
# no Provides, Replaces, Conflicts, Breaks, Essential, Pre-Depends or any
# other field that would change what else the system may hold.
DEB_CONTROL_FIELDS = ("Package", "Version", "Architecture", "Maintainer", "Installed-Size",
                      "Section", "Priority", "Source", "Built-Using", "Description")
DEB_CONTROL_HOMEPAGE, DEB_CONTROL_DEPENDS = "Homepage", "Depends"
DEB_CONTROL_VALUES = {"Package": "veko", "Source": "veko", "Section": "utils",
                      "Priority": "optional"}

# Every tag an rpm's header holds (rpm --querytags, those not "(none)"),
# and no other: URL only where the release has a home page. So no epoch, no
# Conflicts, Obsoletes or weak dependency, no scriptlet, trigger or prefix.
RPM_HEADER_TAGS = (
    "ARCH", "ARCHIVESIZE", "ARCHSUFFIX", "BASENAMES", "BUILDHOST", "BUILDTIME",
    "CHANGELOGNAME", "CHANGELOGTEXT", "CHANGELOGTIME", "CLASSDICT", "DBINSTANCE",
    "DESCRIPTION", "DIRINDEXES", "DIRNAMES", "ENCODING", "EPOCHNUM", "EVR", "FILECLASS",
    "FILECOLORS", "FILEDEVICES", "FILEDIGESTALGO", "FILEDIGESTS", "FILEFLAGS",
    "FILEGROUPNAME", "FILEINODES", "FILELANGS", "FILELINKTOS", "FILEMD5S", "FILEMODES",
    "FILEMTIMES", "FILENAMES", "FILENLINKS", "FILEPROVIDE", "FILERDEVS", "FILEREQUIRE",
    "FILESIZES", "FILEUSERNAME", "FILEVERIFYFLAGS", "GROUP", "HDRID", "HEADERCOLOR",
    "HEADERI18NTABLE", "HEADERIMMUTABLE", "LICENSE", "LONGARCHIVESIZE", "LONGFILESIZES",
    "LONGSIGSIZE", "LONGSIZE", "N", "NAME", "NEVR", "NEVRA", "NVR", "NVRA", "OPTFLAGS", "OS",
    "P", "PACKAGER", "PAYLOADCOMPRESSOR", "PAYLOADDIGEST", "PAYLOADDIGESTALGO",
    "PAYLOADDIGESTALT", "PAYLOADFLAGS", "PAYLOADFORMAT", "PKGID", "PLATFORM",
    "PROVIDEFLAGS", "PROVIDENAME", "PROVIDENEVRS", "PROVIDES", "PROVIDEVERSION", "R",
    "RELEASE", "REQUIREFLAGS", "REQUIRENAME", "REQUIRENEVRS", "REQUIRES", "REQUIREVERSION",
    "RPMVERSION", "SHA1HEADER", "SHA256HEADER", "SIGMD5", "SIGSIZE", "SIZE", "SOURCERPM",
    "SUMMARY", "V", "VERSION")
RPM_HEADER_HOMEPAGE = "URL"

# The rpm file flags a file may carry: rpm's own %doc, for what it installs
# under these folders, and %license, for the licences component of
# release/veko.toml's packages.files. No %config, %ghost or any other.
ARCHIVE_RPM_DOC_FOLDERS = ("usr/share/doc/", "usr/share/man/")
ARCHIVE_RPM_DOC, ARCHIVE_RPM_LICENSE = "d", "l"


class ArchiveEntry(typing.NamedTuple):
    """One entry of an archive as the archive records it: its NAME as
    written, its KIND (file, dir, symlink, hardlink, device, fifo or
    other), its MODE's permission bits, its owner by USER and GROUP name
    and by UID and GID (None where the archive records none), and the
    LINK it names (a link's target, "" for no link)."""
    name: str
    kind: str
    mode: int
    user: typing.Optional[str] = None
    group: typing.Optional[str] = None
    uid: typing.Optional[int] = None
    gid: typing.Optional[int] = None
    link: str = ""
    attributes: tuple = ()


def archive_path(name, top=""):
    """Returns the path NAME stands for below the archive's root (and below
    its one folder TOP, where it has one): "." for the root itself, or None
    for a name that is absolute, climbs with "..", has an empty or "."
    part or a backslash, or lies outside TOP."""
    # A backslash is a separator where Windows unpacks it.
    if name.startswith("/") or "\\" in name:
        return None
    parts = name.split("/")
    if parts and parts[0] == ".":
        parts = parts[1:]
    if parts and parts[-1] == "":
        parts = parts[:-1]
    if top:
        if not parts or parts[0] != top:
            return None
        parts = parts[1:]
    if any(part in ("", ".", "..") for part in parts):
        return None
    return "/".join(parts) or "."


def archive_folders(paths):
    """Returns the folders that hold PATHS, the root "." among them."""
    folders = {"."}
    for path in paths:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:i]) for i in range(1, len(parts) + 1))
    return folders


def archive_entry_faults(entry, path):
    """Returns what ENTRY (an ArchiveEntry at PATH, None where its name is
    not allowed) breaks of the rules above, as (rule, text) pairs; the
    model has no say in them."""
    faults = []
    if path is None:
        faults.append(("name", "absolute, with a .., an empty part or a backslash, "
                                "or outside its folder"))
    if entry.kind not in ARCHIVE_KINDS:
        faults.append(("kind", f"a {entry.kind}" + (f" to {entry.link}" if entry.link else "")))
    elif entry.link:
        faults.append(("kind", f"names a link target, {entry.link}"))
    if entry.mode & ARCHIVE_FORBIDDEN_BITS:
        faults.append(("bits", f"mode {entry.mode:04o}: setuid, setgid, sticky "
                               "or writable by others than its owner"))
    if entry.kind == "dir" and entry.mode != ARCHIVE_DIRECTORY_MODE:
        faults.append(("bits", f"a directory of mode {entry.mode:04o}, "
                               f"not {ARCHIVE_DIRECTORY_MODE:04o}"))
    if entry.attributes:
        # A file capability is a setuid bit by another name.
        faults.append(("attributes", ", ".join(entry.attributes)))
    owner = {"user": ARCHIVE_USER, "group": ARCHIVE_GROUP,
             "uid": ARCHIVE_UID, "gid": ARCHIVE_GID}
    wrong = [f"{key} {getattr(entry, key)}" for key, value in owner.items()
             if getattr(entry, key) is not None and getattr(entry, key) != value]
    if wrong:
        faults.append(("owner", ", ".join(wrong)))
    return faults


def archive_faults(entries, declared, top=""):
    """Returns every fault of ENTRIES (ArchiveEntry, each entry of one
    archive, below its one folder TOP where it has one) against the rules
    above and DECLARED, the model's files for it (a dict from path to
    mode): each as (rule, name, text), the rule one of name, kind, bits,
    attributes, owner and declared. A declared file must be there once, a
    regular file of its declared mode; a directory must hold a declared
    file; nothing else may be there."""
    faults, seen = [], {}
    for entry in entries:
        path = archive_path(entry.name, top)
        faults += [(rule, entry.name, text) for rule, text in archive_entry_faults(entry, path)]
        if path is None:
            continue
        seen.setdefault(path, []).append(entry)
    folders = archive_folders(declared)
    for path, found in sorted(seen.items()):
        entry = found[0]
        if len(found) > 1:
            faults.append(("declared", path, f"{len(found)} entries of one path"))
        if path in declared:
            if entry.kind != "file" or entry.mode != declared[path]:
                faults.append(("declared", path, f"a {entry.kind} of mode {entry.mode:04o}, "
                                                 f"declared a file of {declared[path]:04o}"))
        elif entry.kind != "dir" or path not in folders:
            faults.append(("declared", path, f"a {entry.kind} the model does not declare"))
    faults += [("declared", path, "declared, and missing") for path in sorted(declared)
               if path not in seen]
    return faults


def archive_rpm_flags(path, component):
    """Returns the rpm file flags the file at PATH of COMPONENT (its
    description's files row's) must carry, as rpm's fflags format writes
    them."""
    if not component:
        # A folder the rpm owns: no flag.
        return ""
    if component == "licenses":
        return ARCHIVE_RPM_LICENSE
    return ARCHIVE_RPM_DOC if path.startswith(ARCHIVE_RPM_DOC_FOLDERS) else ""

# ---- end of the archives' rules ----


# ---------------------------------------------------------------------------
# The package repositories: release/publish.py writes them, the release
# check reads them whole with tests/check_repository.py. A repository folder
# holds apt/ and rpm/, served as they are from one URL.

# The APT repository: one suite and component, the debs of every Linux
# target in one pool, an index for each architecture in each of these forms.
APT = "apt"
APT_SUITE = "stable"
APT_COMPONENT = "main"
APT_POOL = "pool/main/v/veko"
APT_INDEXES = ("Packages", "Packages.gz", "Packages.xz")
# The checksums Release gives for each index; apt takes the strongest, the
# check verifies them all.
APT_HASHES = ("MD5Sum", "SHA1", "SHA256", "SHA512")
# The Packages fields that name a deb's bytes, by the hashlib name of each.
APT_PACKAGE_HASHES = {"MD5sum": "md5", "SHA1": "sha1", "SHA256": "sha256",
                      "SHA512": "sha512"}
# The fields a Packages entry adds to its deb's control, whose every field
# it repeats as the deb has it, and no other.
APT_PACKAGE_FIELDS = ("Filename", "Size", *APT_PACKAGE_HASHES)
# Release's own fields, besides Date, Architectures and the checksums, which
# are all it holds: no Valid-Until, NotAutomatic or other.
APT_RELEASE_FIELDS = {"Origin": "veko", "Label": "veko", "Suite": APT_SUITE,
                      "Codename": APT_SUITE, "Components": APT_COMPONENT,
                      "Description": "veko's packages"}
APT_KEYRING = "veko-archive-keyring.gpg"
APT_SOURCES = "veko.sources"
# Where the README has users put the keyring, which the sources file names.
APT_KEYRING_INSTALLED = f"/etc/apt/keyrings/{APT_KEYRING}"

# The site release publish lays out: each version's files in a folder
# named after it, the repositories' key armoured, and the latest version's
# scoop manifest, where its checkver reads it.
SITE_KEY = "KEY.asc"
SITE_SCOOP = "veko.json"
# The name of a version's folder, MAJOR.MINOR.PATCH.
SITE_VERSION = r"[0-9]+\.[0-9]+\.[0-9]+"

# The RPM repository: the rpms, each signed, in packages/, indexed by
# createrepo_c in repodata/, whose repomd.xml is signed as repomd.xml.asc.
RPM = "rpm"
RPM_PACKAGES = "packages"
RPM_KEY = "RPM-GPG-KEY-veko"
RPM_REPO_FILE = "veko.repo"
# repomd.xml's indexes, as createrepo_c writes them, and the fields of each
# (a database's also its database_version).
RPM_REPOMD_TYPES = ("primary", "filelists", "other", "primary_db", "filelists_db",
                    "other_db")
RPM_REPOMD_FIELDS = ("checksum", "open-checksum", "location", "timestamp", "size",
                     "open-size")
# primary.xml's elements of a package, in their order, and those of its
# format besides the dependency lists and the files.
RPM_PRIMARY_PACKAGE = ("name", "arch", "version", "checksum", "summary", "description",
                       "packager", "url", "time", "size", "location", "format")
RPM_PRIMARY_FORMAT = ("license", "vendor", "group", "buildhost", "sourcerpm", "header-range")
# How long dnf keeps the repository's index before it fetches it again: a
# later version reaches a plain dnf upgrade at most this long after it is
# published (README's dnf section says so).
RPM_METADATA_EXPIRE = "6h"
RPM_METADATA_EXPIRE_SECONDS = 6 * 3600


def apt_architectures():
    """Returns the Debian architectures the APT repository indexes, the
    model's Linux targets in their order."""
    return [row["debian"] for row in model.rows("linux")]


def rpm_architectures():
    """Returns the rpm architectures the RPM repository may hold."""
    return [row["rpm"] for row in model.rows("linux") if row["rpm"] != "-"]


def apt_sources(url):
    """Returns the deb822 sources file that points apt at the APT repository
    served from URL (ending in /)."""
    return (f"Types: deb\nURIs: {url}{APT}\nSuites: {APT_SUITE}\n"
            f"Components: {APT_COMPONENT}\nSigned-By: {APT_KEYRING_INSTALLED}\n")


def rpm_repo(url):
    """Returns the repo file that points dnf at the RPM repository served
    from URL (ending in /): the index and every package checked against the
    one key, which the user imports into rpm's database before (so that dnf
    asks for it neither for the index nor for the packages)."""
    return (f"[veko]\nname=veko\nbaseurl={url}{RPM}\nenabled=1\ngpgcheck=1\n"
            f"repo_gpgcheck=1\ngpgkey={url}{RPM}/{RPM_KEY}\n"
            f"metadata_expire={RPM_METADATA_EXPIRE}\n")

# End of the package repositories' rules.
# ---------------------------------------------------------------------------


# ---------------------------------------------------------------------------
# The Windows installer
#
# A per-machine install of the zip's folder (the windows component of
# release/veko.toml's packages.files) into Program Files\veko, with that folder on the
# system's PATH: nothing else. No code runs at install time (no custom
# action, only the standard actions below), nothing is written to the
# registry beyond what Windows Installer keeps of every product, no service,
# no shortcut, nothing left behind on removal, and Installed apps lists it.

# The system PATH's one entry. The folder goes first ([~] after it): wine's
# msiexec takes the entry off again together with the separator that follows
# it, so an entry at the end would leave an empty one behind (";;" after an
# upgrade), while Windows removes either form cleanly. The folder holds no
# executable but veko.exe, so it shadows no other command.
#   =  set on install, whether or not the variable exists ([~] keeps its value)
#   -  removed on uninstall
#   *  the system's environment, not the user's
MSI_ENVIRONMENT = [("Path", "=-*PATH", "[INSTALLDIR];[~]", "Veko")]

# The standard actions that write and remove it, by their sequence: the
# removal before the files go, the writing after they are in place.
MSI_ENVIRONMENT_ACTIONS = [("RemoveEnvironmentStrings", "", "3300"),
                           ("WriteEnvironmentStrings", "", "5200")]

# Every table the database may hold, with its columns; a table that is not
# here fails, and so does one whose columns differ.
MSI_TABLES = {
    "AdminExecuteSequence": ("Action", "Condition", "Sequence"),
    "AdminUISequence": ("Action", "Condition", "Sequence"),
    "AdvtExecuteSequence": ("Action", "Condition", "Sequence"),
    "AppSearch": ("Property", "Signature_"),
    "Binary": ("Name", "Data"),
    "Component": ("Component", "ComponentId", "Directory_", "Attributes", "Condition",
                  "KeyPath"),
    "CreateFolder": ("Directory_", "Component_"),
    "CustomAction": ("Action", "Type", "Source", "Target", "ExtendedType"),
    "Directory": ("Directory", "Directory_Parent", "DefaultDir"),
    "Environment": ("Environment", "Name", "Value", "Component_"),
    "Error": ("Error", "Message"),
    "Feature": ("Feature", "Feature_Parent", "Title", "Description", "Display", "Level",
                "Directory_", "Attributes"),
    "FeatureComponents": ("Feature_", "Component_"),
    "File": ("File", "Component_", "FileName", "FileSize", "Version", "Language",
             "Attributes", "Sequence"),
    "Icon": ("Name", "Data"),
    "InstallExecuteSequence": ("Action", "Condition", "Sequence"),
    "InstallUISequence": ("Action", "Condition", "Sequence"),
    "LaunchCondition": ("Condition", "Description"),
    "Media": ("DiskId", "LastSequence", "DiskPrompt", "Cabinet", "VolumeLabel", "Source"),
    "MsiFileHash": ("File_", "Options", "HashPart1", "HashPart2", "HashPart3", "HashPart4"),
    "Property": ("Property", "Value"),
    "RegLocator": ("Signature_", "Root", "Key", "Name", "Type"),
    "Registry": ("Registry", "Root", "Key", "Name", "Value", "Component_"),
    "RemoveFile": ("FileKey", "Component_", "FileName", "DirProperty", "InstallMode"),
    "ServiceControl": ("ServiceControl", "Name", "Event", "Arguments", "Wait", "Component_"),
    "ServiceInstall": ("ServiceInstall", "Name", "DisplayName", "ServiceType", "StartType",
                       "ErrorControl", "LoadOrderGroup", "Dependencies", "StartName",
                       "Password", "Arguments", "Component_", "Description"),
    "Shortcut": ("Shortcut", "Directory_", "Name", "Component_", "Target", "Arguments",
                 "Description", "Hotkey", "Icon_", "IconIndex", "ShowCmd", "WkDir",
                 "DisplayResourceDLL", "DisplayResourceId", "DescriptionResourceDLL",
                 "DescriptionResourceId"),
    "Signature": ("Signature", "FileName", "MinVersion", "MaxVersion", "MinSize", "MaxSize",
                  "MinDate", "MaxDate", "Languages"),
    "Upgrade": ("UpgradeCode", "VersionMin", "VersionMax", "Language", "Attributes",
                "Remove", "ActionProperty"),
}

# The streams beside the tables: the one cabinet and the summary (whose
# name starts with the character 5), and an Authenticode signature's two
# where the installer is signed.
MSI_STREAMS = ("\x05SummaryInformation", "veko.cab")
MSI_SIGNATURE_STREAMS = ("\x05DigitalSignature", "\x05MsiDigitalSignatureEx")

# The summary: an installation database, its package's platform by the
# model's architecture, for Windows Installer 5.0, compressed, read-only
# recommended.
MSI_SUMMARY_TITLE = "Installation Database"
MSI_SUMMARY_KEYWORDS = "Installer"
MSI_TEMPLATES = {"x64": "x64", "x86": "Intel"}
MSI_SUMMARY_FIXED = ("Version: 500 (1f4)", "Source: 2 (2)", "Security: 2 (2)")

# The directories: the target's Program Files folder (by the model's
# architecture) and veko's folder in it.
MSI_INSTALLDIR = ("INSTALLDIR", "veko")
MSI_PROGRAM_FILES = {"x64": "ProgramFiles64Folder", "x86": "ProgramFilesFolder"}

# The one component: installed locally, removed with the product (not
# permanent, not shared, no registry key path, not 64-bit-only), its key
# path veko.exe; the one feature, shown, always installed, holding it.
MSI_COMPONENT = "Veko"
MSI_COMPONENT_ATTRIBUTES = "0"
MSI_KEY_PATH = "veko.exe"
MSI_FEATURE = [("Veko", "", "", "", "2", "1", "", "0")]
# Every file vital (msidbFileAttributesVital), none hidden, read-only or
# system, all in the cabinet.
MSI_FILE_ATTRIBUTES = "512"

# The properties of every release's installer, with their values; beside
# them the ones of the release's facts (version, codes, publisher, contact,
# home page), and no other. ARPNOMODIFY: one feature, nothing to modify.
MSI_FIXED_PROPERTIES = {
    "ALLUSERS": "1",
    "ARPNOMODIFY": "1",
    "ProductLanguage": "1033",
    "ProductName": "veko",
    "SecureCustomProperties": "WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED",
}

# The one launch condition: no downgrade.
MSI_LAUNCH_CONDITIONS = [("NOT WIX_DOWNGRADE_DETECTED",
                          "A later version of veko is already installed.")]

# The sequences, whole, every one a standard action of Windows Installer:
# as wixl writes them for a major upgrade, with the environment's two.
_STANDARD = [("CostInitialize", "", "800"), ("FileCost", "", "900"),
             ("CostFinalize", "", "1000")]
MSI_SEQUENCES = {
    "InstallExecuteSequence": [
        ("FindRelatedProducts", "", "25"), ("LaunchConditions", "", "100"),
        ("ValidateProductID", "", "700"), *_STANDARD,
        ("MigrateFeatureStates", "", "1200"), ("InstallValidate", "", "1400"),
        ("RemoveExistingProducts", "", "1401"), ("InstallInitialize", "", "1500"),
        ("ProcessComponents", "", "1600"), ("UnpublishFeatures", "", "1800"),
        ("RemoveFiles", "", "3500"), ("InstallFiles", "", "4000"),
        ("RegisterUser", "", "6000"), ("RegisterProduct", "", "6100"),
        ("PublishFeatures", "", "6300"), ("PublishProduct", "", "6400"),
        ("InstallFinalize", "", "6600"), *MSI_ENVIRONMENT_ACTIONS],
    "InstallUISequence": [
        ("FindRelatedProducts", "", "25"), ("LaunchConditions", "", "100"),
        ("ValidateProductID", "", "700"), *_STANDARD,
        ("MigrateFeatureStates", "", "1200"), ("ExecuteAction", "", "1300")],
    "AdminExecuteSequence": [
        *_STANDARD, ("InstallValidate", "", "1400"), ("InstallInitialize", "", "1500"),
        ("InstallFiles", "", "4000"), ("InstallFinalize", "", "6600"),
        ("InstallAdminPackage", "", "3900")],
    "AdminUISequence": [*_STANDARD, ("ExecuteAction", "", "1300")],
    "AdvtExecuteSequence": [
        ("CostInitialize", "", "800"), ("CostFinalize", "", "1000"),
        ("InstallValidate", "", "1400"), ("InstallInitialize", "", "1500"),
        ("PublishFeatures", "", "6300"), ("PublishProduct", "", "6400"),
        ("InstallFinalize", "", "6600")],
}

# Windows Installer's standard actions that the sequences may name; any
# other action is a custom one, code run at install time.
MSI_STANDARD_ACTIONS = frozenset(
    action for rows in MSI_SEQUENCES.values() for action, _, _ in rows)


def msi_database(facts):
    """Returns every table of the installer FACTS describe, each a sorted
    list of its rows (tuples of the fields as msiinfo exports them): a dict
    of MSI_TABLES's names. FACTS: version, upgrade, product and component
    codes, arch (x64 or x86), publisher, contact, homepage ("" for none),
    and files, a list of (name, size, md5 digest) in the order of their
    sequence."""
    properties = dict(MSI_FIXED_PROPERTIES, Manufacturer=facts["publisher"],
                      ProductCode="{" + facts["product"] + "}",
                      ProductVersion=facts["version"],
                      UpgradeCode="{" + facts["upgrade"] + "}", ARPCONTACT=facts["contact"])
    if facts["homepage"]:
        properties.update(ARPURLINFOABOUT=facts["homepage"], ARPHELPLINK=facts["homepage"])
    upgrade, version = "{" + facts["upgrade"] + "}", facts["version"]
    folder = MSI_PROGRAM_FILES[facts["arch"]]
    files = facts["files"]
    tables = {name: [] for name in MSI_TABLES}
    tables.update({
        "Component": [(MSI_COMPONENT, "{" + facts["component"] + "}", MSI_INSTALLDIR[0],
                       MSI_COMPONENT_ATTRIBUTES, "", MSI_KEY_PATH)],
        "Directory": [(MSI_INSTALLDIR[0], folder, MSI_INSTALLDIR[1]),
                      (folder, "TARGETDIR", "."), ("TARGETDIR", "", "SourceDir")],
        "Environment": MSI_ENVIRONMENT,
        "Feature": MSI_FEATURE,
        "FeatureComponents": [(MSI_FEATURE[0][0], MSI_COMPONENT)],
        "File": [(name, MSI_COMPONENT, name, str(size), "", "", MSI_FILE_ATTRIBUTES,
                  str(number)) for number, (name, size, _) in enumerate(files, 1)],
        "LaunchCondition": MSI_LAUNCH_CONDITIONS,
        "Media": [("1", str(len(files)), "", "#veko.cab", "", "")],
        "MsiFileHash": [(name, "0", *(str(part) for part in _hash_parts(md5)))
                        for name, _, md5 in files],
        "Property": list(properties.items()),
        "Upgrade": [(upgrade, "", version, "", "1", "", "WIX_UPGRADE_DETECTED"),
                    (upgrade, version, "", "", "2", "", "WIX_DOWNGRADE_DETECTED")],
        **MSI_SEQUENCES,
    })
    return {name: sorted(rows) for name, rows in tables.items()}


def _hash_parts(md5):
    """The four signed 32-bit numbers (little-endian) of an MD5 digest, as
    the MsiFileHash table holds them."""
    return [int.from_bytes(md5[i:i + 4], "little", signed=True) for i in range(0, 16, 4)]

# --- end of the Windows installer -------------------------------------------
