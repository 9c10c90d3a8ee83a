#!/usr/bin/python3
"""Checks what veko.exe carries for Windows: machine, subsystem, imported
DLLs, version record and icon.

Usage: check_windows_exe.py veko.exe
"""

import struct
import sys

import pefile

VERSION = (3, 1, 0, 0)
VERSION_TEXT = "3.1.0.0"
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


def check_version(pe, failures):
    fixed = pe.VS_FIXEDFILEINFO[0]
    check(failures, "file version", (fixed.FileVersionMS >> 16,
          fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
          fixed.FileVersionLS & 0xFFFF), VERSION)
    check(failures, "product version", (fixed.ProductVersionMS >> 16,
          fixed.ProductVersionMS & 0xFFFF, fixed.ProductVersionLS >> 16,
          fixed.ProductVersionLS & 0xFFFF), VERSION)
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
    for key, want in (("FileVersion", VERSION_TEXT),
                      ("ProductVersion", VERSION_TEXT),
                      ("ProductName", "Veko32"),
                      ("OriginalFilename", "veko.exe")):
        check(failures, key, strings.get(key), want)
    if not strings.get("FileDescription"):
        failures.append("FileDescription is missing")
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


def main():
    pe = pefile.PE(sys.argv[1])
    failures = []
    check(failures, "machine", pe.FILE_HEADER.Machine,
          pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
    check(failures, "PE32", pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
    check(failures, "subsystem", pe.OPTIONAL_HEADER.Subsystem,
          pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
    imported = {entry.dll.decode().lower()
                for entry in pe.DIRECTORY_ENTRY_IMPORT}
    if not imported <= SYSTEM_DLLS:
        failures.append(f"imports DLLs beyond the system's: "
                        f"{sorted(imported - SYSTEM_DLLS)}")
    check_version(pe, failures)
    check_icon(pe, failures)
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{'FAILED' if failures else 'OK'}: {sys.argv[1]}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
