# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks the hardening of a linked Linux executable from its ELF headers
(read with pyelftools), as far as each applies to its linkage:
- static-pie: position independent (type DYN) with no interpreter, RELRO
  with BIND_NOW;
- static: a fixed-address executable (type EXEC) with RELRO, which has no
  dynamic section, so nothing is bound at run time;
- dynamic: position independent with an interpreter, RELRO with BIND_NOW;
and for all of them a non-executable stack, and the stack protector in each
object of the project's own code that the linker's MAP names (objects and
archive members of the build tree): the object calls the protector's
failure handler, or it has no function the protector guards and
COMPILE_COMMANDS shows it compiled with the protector on; and no function of
its source, or of the project's headers it read, opts out
(no_stack_protector, an optimize attribute or pragma). (The executable alone
cannot show any of that, since the static C library brings its own
handler.) The linkage is the one expected (the target list's), not the one
the build chose, so that a build that lost its static PIE fails.

Usage: check_hardening.py EXECUTABLE static-pie|static|dynamic
                          COMPILE_COMMANDS MAP SOURCE_DIR
"""

import glob
import json
import os
import re
import shlex
import sys

from elftools.elf.elffile import ELFFile
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

failed = False
OPT_OUT = re.compile(r"no_stack_protector|optimize *\(|gnu::optimize|"
                     r"pragma +GCC +(optimize|push_options)|stack_protect *\(")


def map_objects(map_path):
    """The build tree's objects that the linker's map names: loaded ones,
    and the members of the build tree's archives, which CMake keeps beside
    them (libNAME.a's in CMakeFiles/NAME.dir). The map's paths start where
    the linker ran: make runs it in the target's own directory, ninja at the
    top of the build tree (where CMakeCache.txt is), so each is taken from
    the first of the two that has it."""
    here = os.path.dirname(os.path.realpath(map_path))
    top = here
    while top != "/" and not os.path.isfile(os.path.join(top, "CMakeCache.txt")):
        top = os.path.dirname(top)

    def found(path):
        return os.path.join(here if os.path.exists(os.path.join(here, path)) else top, path)

    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    objects = [found(o) for o in re.findall(r"^LOAD ([^/ \n][^ \n]*\.o(?:bj)?)$", text, re.M)]
    for archive, member in sorted(set(re.findall(r"^([^/ (\n][^ (\n]*\.a)\(([^)\n]+)\)",
                                                 text, re.M))):
        archive = found(archive)
        name = os.path.basename(archive)[len("lib"):-len(".a")]
        objects += glob.glob(os.path.join(os.path.dirname(archive), "CMakeFiles",
                                          f"{name}.dir", "**", member), recursive=True)
    return objects


def compiled(commands, wanted):
    """The last of the stack protector's options ("none" if it had none) of
    the command that compiled WANTED, and its source; ("unknown", None) if no
    command did."""
    wanted = os.path.realpath(wanted)
    for entry in commands:
        args = entry.get("arguments") or shlex.split(entry["command"])
        if "-o" not in args:
            continue
        output = os.path.join(entry["directory"], args[args.index("-o") + 1])
        if os.path.realpath(output) == wanted:
            options = [a for a in args
                       if a.startswith(("-fstack-protector", "-fno-stack-protector"))]
            return (options[-1] if options else "none",
                    os.path.join(entry["directory"], entry["file"]))
    return "unknown", None


def opt_outs(source, depfile, source_dir):
    """The lines of SOURCE and of the project's headers DEPFILE names where
    a function opts out of the protector."""
    files = {source} if source else set()
    if os.path.exists(depfile):
        with open(depfile, encoding="utf-8", errors="replace") as f:
            files |= {p for p in re.split(r"[\s\\]+", f.read().replace(":", " "))
                      if p.startswith(source_dir + "/")}
    found = []
    for path in sorted(files):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                found += [f"{path}:{n}:{line.strip()}" for n, line in enumerate(f, 1)
                          if OPT_OUT.search(line)]
        except OSError:
            pass
    return found


def segments_of(elf):
    return {s["p_type"]: s for s in elf.iter_segments()}


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    exe, linkage, commands_path, map_path = sys.argv[1:5]
    source_dir = os.path.realpath(sys.argv[5])
    with open(exe, "rb") as f:
        elf = ELFFile(f)
        segments = segments_of(elf)
        dynamic = elf.get_section_by_name(".dynamic")
        tags = {t.entry.d_tag: t.entry.d_val for t in dynamic.iter_tags()} if dynamic else {}
        bind_now = bool(tags.get("DT_FLAGS", 0) & 0x8 or tags.get("DT_FLAGS_1", 0) & 0x1)
        if linkage in ("static-pie", "dynamic"):
            check("type DYN (position independent)", elf["e_type"] == "ET_DYN")
            if linkage == "static-pie":
                check("no interpreter (static)", "PT_INTERP" not in segments)
            else:
                check("an interpreter (dynamic)", "PT_INTERP" in segments)
            check("BIND_NOW", bind_now)
        elif linkage == "static":
            check("type EXEC (static, not position independent)", elf["e_type"] == "ET_EXEC")
            check("no interpreter (static)", "PT_INTERP" not in segments)
            check("no dynamic section, so nothing bound at run time", dynamic is None)
        else:
            check(f'linkage "{linkage}": not static-pie, static or dynamic', False)
        check("GNU_RELRO segment", "PT_GNU_RELRO" in segments)
        stack = segments.get("PT_GNU_STACK")
        check("non-executable stack", stack is not None and stack["p_flags"] == 6)

    with open(commands_path, encoding="utf-8") as f:
        commands = json.load(f)
    objects = map_objects(map_path)
    check(f"the map names the project's objects ({len(objects)})", objects)
    for path in objects:
        name = os.path.basename(path)
        option, source = compiled(commands, path)
        with open(path, "rb") as f:
            symbols = ELFFile(f).get_section_by_name(".symtab")
            # i386's position-independent code calls __stack_chk_fail_local.
            calls = symbols is not None and any(
                s.name in ("__stack_chk_fail", "__stack_chk_fail_local") and
                s["st_shndx"] == "SHN_UNDEF" for s in symbols.iter_symbols())
        if calls:
            check(f"{name}: stack protector (calls its failure handler)", True)
        else:
            check(f"{name}: compiled with the stack protector, which guards none of its "
                  f"functions (last option: {option})",
                  re.fullmatch(r"-fstack-protector(-strong|-all)?", option))
        found = opt_outs(source, path + ".d", source_dir)
        check(f"{name}: no function opts out of the protector"
              + (f" ({' '.join(found)})" if found else ""), not found)
    return status()


if __name__ == "__main__":
    sys.exit(main())
