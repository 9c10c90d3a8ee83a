# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""What a release may hold, whatever its model says: the rules, written
once, that the builders follow and the checks hold every artifact to. The
model (release/model.py) says what a release holds (its files, codes and
settings); these rules bound it, and no table of the model can widen them.
"""

# ---------------------------------------------------------------------------
# The Windows installer
#
# A per-machine install of the zip's folder (the windows component of
# packaging/files.txt) into Program Files\veko, with that folder on the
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
