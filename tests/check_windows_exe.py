#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks what veko.exe carries for Windows: machine, subsystem, address
space layout randomisation (high-entropy for a 64-bit one) and DEP, imported
DLLs, version record, icon and manifest.

Usage: check_windows_exe.py veko.exe MACHINE VERSION PRODUCT MANIFEST
MACHINE as pefile names it without its prefix (I386, AMD64); VERSION as in
3.1.0; PRODUCT the product name of the version record;
MANIFEST the file the resource script embeds, whose assembly version is the
four-part VERSION.
"""

import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST = 24
RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
RESOURCES = os.path.join(RES, "veko.rc")
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# Shipped with every Windows; anything else would have to travel with the exe.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def check(failures, what, got, want):
    if got != want:
        failures.append(f"{what}: expected {want!r}, got {got!r}")


def resources(pe, type_id):
    """Yields (name id, language id, data) of every resource of a type."""
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                yield name.id, language.id, pe.get_data(
                    entry.OffsetToData, entry.Size)


def manifest_text(product, version):
    """The manifest the build embeds for PRODUCT at VERSION (3.1.0), as
    res/veko.manifest.in makes it."""
    with open(os.path.join(RES, "veko.manifest.in"), encoding="utf-8") as f:
        return f.read().replace("@VEKO_PRODUCT@", product).replace(
            "@VEKO_VERSION_QUAD@", version + ".0")


def record_strings(product, version_text):
    """The version record's strings as res/veko.rc gives them, with the
    product and VERSION_TEXT (3.1.0.0) for the build's macros."""
    macros = {"VEKO_PRODUCT": product, "VEKO_VERSION_TEXT": version_text}
    with open(RESOURCES, encoding="utf-8") as f:
        text = f.read()
    block = text.split('BLOCK "040904B0"', 1)[1].split("END", 1)[0]
    return {key: "".join(literal or macros[name]
                         for literal, name in re.findall(r'"([^"]*)"|(\w+)', value))
            for key, value in re.findall(r'^\s*VALUE "(\w+)",\s*(.+)$', block, re.M)}


def check_version(pe, version, product, failures):
    fixed = pe.VS_FIXEDFILEINFO[0]
    check(failures, "file version", (fixed.FileVersionMS >> 16,
          fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
          fixed.FileVersionLS & 0xFFFF), version)
    check(failures, "product version", (fixed.ProductVersionMS >> 16,
          fixed.ProductVersionMS & 0xFFFF, fixed.ProductVersionLS >> 16,
          fixed.ProductVersionLS & 0xFFFF), version)
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID] = {k.decode(): v.decode()
                                        for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry.get(b"Translation"))
    check(failures, "string blocks", list(tables), [b"040904B0"])
    strings = tables.get(b"040904B0", {})
    check(failures, "the version record's strings", strings,
          record_strings(product, ".".join(map(str, version))))
    check(failures, "translation", translations, ["0x0409 0x04b0"])
    languages = {lang for _, lang, _ in resources(pe, 16)}
    check(failures, "version record language", languages, {0x0409})


def check_icon(pe, failures):
    groups = sorted(resources(pe, 14))
    if not groups:
        failures.append("no icon group")
        return
    # The group with the lowest id comes first in the resource directory.
    _, _, group = groups[0]
    _, kind, count = struct.unpack_from("<HHH", group)
    check(failures, "icon group type", kind, 1)
    icons = {name: data for name, _, data in resources(pe, 3)}
    sizes = []
    for i in range(count):
        width, height, colours, _, planes, bits, _, icon_id = (
            struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i))
        header = struct.unpack_from("<IiiHH", icons[icon_id])
        sizes.append((width, height, colours, bits, header[4]))
    check(failures, "icons (width, height, colours, bits, bitmap bits)",
          sorted(sizes), [(16, 16, 16, 4, 4), (32, 32, 16, 4, 4)])


def check_manifest(pe, manifest, version, failures):
    manifests = list(resources(pe, RT_MANIFEST))
    check(failures, "manifest resource ids", [name for name, _, _ in manifests],
          [1])
    if not manifests:
        return
    embedded = manifests[0][2]
    check(failures, "manifest is the file's bytes", embedded == manifest,
          True)
    root = ElementTree.fromstring(embedded)
    identities = [e.get("version")
                  for e in root.iter(ASM_V1 + "assemblyIdentity")]
    check(failures, "manifest's assembly version", identities,
          [".".join(map(str, version))])
    levels = [(e.get("level"), e.get("uiAccess"))
              for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    check(failures, "requestedExecutionLevel (level, uiAccess)", levels,
          [("asInvoker", "false")])
    systems = [e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")]
    if not systems:
        failures.append("the manifest names no supported Windows")


def check_layout(pe, wide, failures):
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    # A 64-bit image can be placed anywhere in its address space.
    names = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
             "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
    if wide:
        names.append("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")
    for name in names:
        check(failures, name, bool(flags & pefile.DLL_CHARACTERISTICS[name]),
              True)
    # Without its relocations the image cannot move, whatever DYNAMIC_BASE
    # says.
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    check(failures, "relocation table present", relocations.Size > 0, True)
    check(failures, "relocations not stripped",
          pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED, False)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    path, machine, version, product, manifest = sys.argv[1:]
    version = tuple(int(part) for part in version.split(".")) + (0,)
    pe = pefile.PE(path)
    failures = []
    wide = machine != "I386"
    check(failures, "machine", pe.FILE_HEADER.Machine,
          pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_" + machine])
    check(failures, "PE32+" if wide else "PE32", pe.OPTIONAL_HEADER.Magic,
          pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS if wide
          else pefile.OPTIONAL_HEADER_MAGIC_PE)
    check(failures, "subsystem", pe.OPTIONAL_HEADER.Subsystem,
          pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
    imported = {entry.dll.decode().lower()
                for entry in pe.DIRECTORY_ENTRY_IMPORT}
    if not imported <= SYSTEM_DLLS:
        failures.append(f"imports DLLs beyond the system's: "
                        f"{sorted(imported - SYSTEM_DLLS)}")
    check_layout(pe, wide, failures)
    check_version(pe, version, product, failures)
    check_icon(pe, failures)
    with open(manifest, "rb") as f:
        check_manifest(pe, f.read(), version, failures)
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{'FAILED' if failures else 'OK'}: {path}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
