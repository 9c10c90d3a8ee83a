# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks that every program the tree looks up is one the tables name, so
that tests/install.sh installs it and the release check asks for it: a
command of the suite table (tests/packages.toml), a cross compiler or
emulator of the target tables, or the project's own executable
(release/veko.toml's packages.files). The lookups are read from every CMake, shell and
Python file of the tree: CMake's find_program and the programs
execute_process runs by name, the shell's `command -v`, `type -P` and
`which`, Python's shutil.which, the programs it runs by a literal name and
the shell's lookups in its strings. A name made of the target tables'
columns (${VEKO_QEMU_ARCH}) is looked for with each row's value; any
other computed name is reported as computed, and passes only where
COMPUTED says where its names come from.

Usage: check_lookups.py SOURCE_DIR
"""

import ast
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

# The lookups whose names are computed, by file and expression, and where
# their names come from: each must still be in the tree.
COMPUTED = {
    ("release/make.py", "shutil.which(tool)"):
        "release make's commands, the suite table's and the cross compilers (make.tools)",
    ("release/buildinfo.py", "shutil.which(tool)"):
        "the commands release make passes it (make.tools)",
    ("release/buildinfo.py", "shutil.which(path)"):
        "the programs the compiler driver runs, as it names them (-print-prog-name)",
    ("tests/release_check.py", "shutil.which(t)"):
        "release make's commands (make --tools) and the suite table's",
    ("tests/CMakeLists.txt", "${emulator}"):
        "the cross toolchain's emulator, qemu-<qemu>-static (cmake/toolchains/linux-cross.cmake)",
    ("tests/linux_tests.cmake", "${CMAKE_OBJDUMP}"):
        "the toolchain's objdump, binutils' or the cross compiler's, as CMake found it",
}

# find_program's keywords, which end its list of names.
FIND_KEYWORDS = {"NAMES_PER_DIR", "HINTS", "PATHS", "PATH_SUFFIXES", "DOC", "REQUIRED",
                 "NO_CACHE", "REGISTRY_VIEW", "VALIDATOR", "ENV", "NO_DEFAULT_PATH",
                 "NO_PACKAGE_ROOT_PATH", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH",
                 "NO_SYSTEM_ENVIRONMENT_PATH", "NO_CMAKE_SYSTEM_PATH",
                 "NO_CMAKE_INSTALL_PREFIX", "CMAKE_FIND_ROOT_PATH_BOTH",
                 "ONLY_CMAKE_FIND_ROOT_PATH", "NO_CMAKE_FIND_ROOT_PATH"}
# The shell's lookups, in a script or in a string: the name is the word after.
SHELL_LOOKUP = re.compile(r"(?:^|[\s;&|(`!])(?:command\s+-[vV]|type\s+-[pP])\s+([^\s;&|)<>`]+)")
# `which` only where a command starts, so that prose is no lookup.
SHELL_WHICH = re.compile(r"(?:^|\$\(|[;&|`!]|\b(?:if|then|do|else))\s*which\s+([^\s;&|)<>`]+)")
# The functions that run a program named first: subprocess's and the
# tree's own helpers around them.
RUNNERS = {"run", "Popen", "check_call", "check_output", "call", "piped", "output"}
# The build's variables that hold a column of the target tables (the
# release's model gives them), by column.
TARGET_VARIABLES = {"VEKO_QEMU_ARCH": "qemu", "VEKO_TRIPLE": "triple"}
TARGET_COLUMN = re.compile(r"\$\{(" + "|".join(TARGET_VARIABLES) + r")\}")


def known_programs():
    """The programs the tables name: the suite table's commands (a command
    given by its path also by its name), the target tables' cross compilers
    and emulators, and the project's own executable (by its name, and by
    its installed path)."""
    commands = set(model.suite_commands())
    commands |= {os.path.basename(c) for c in commands}
    commands |= set(model.cross_compilers(""))
    commands |= set(model.emulators())
    for row in model.rows("files"):
        if row["from"] == "veko":
            # By its name, and by the path a system package installs it at.
            commands |= {os.path.basename(row["path"]), "/" + row["path"]}
    return commands


def tree_files(source):
    """The tree's files, relative to SOURCE: git's (tracked, and new ones
    it does not ignore) in a checkout, else every file but a build
    directory's."""
    if os.path.exists(os.path.join(source, ".git")):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], check=True, capture_output=True,
                                text=True).stdout
        return sorted({p for p in listed.split("\0") if p and os.path.isfile(os.path.join(source, p))})
    found = []
    for top, dirs, files in os.walk(source):
        # Build directories (the presets' build and build-NAME, or any with
        # a cache), which builds beside this one write to meanwhile.
        dirs[:] = [d for d in dirs if d not in (".git", "__pycache__") and
                   not (top == source and (d == "build" or d.startswith("build-"))) and
                   not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        found += [os.path.relpath(os.path.join(top, f), source) for f in files]
    return sorted(found)


def kind(path, text):
    """Which reader PATH, whose text is TEXT, is for: "cmake", "shell",
    "python", or None."""
    first = text.split("\n", 1)[0]
    name = os.path.basename(path)
    if name == "CMakeLists.txt" or name.endswith(".cmake"):
        return "cmake"
    if name.endswith(".py") or (first.startswith("#!") and "python" in first):
        return "python"
    if name.endswith(".sh") or (first.startswith("#!") and re.search(r"\b(ba)?sh\b", first)):
        return "shell"
    return None


def expand(name):
    """The names NAME stands for: itself, or with each of TARGET_VARIABLES
    every value of its column of the target tables; None where another
    variable makes it computed."""
    names = [name]
    for variable in set(TARGET_COLUMN.findall(name)):
        column = TARGET_VARIABLES[variable]
        values = [row[column] for table in ("linux", "windows") for row in model.rows(table)
                  if column in row]
        names = [n.replace(f"${{{variable}}}", v) for n in names for v in values]
    return None if any("$" in n for n in names) else names


def cmake_lookups(text):
    """Each find_program of the CMake TEXT: (line, name as written)."""
    code = re.sub(r'#[^\n]*', "", text)
    result = []
    for call in re.finditer(r"\bfind_program\s*\(([^)]*)\)", code, re.I):
        line = code.count("\n", 0, call.start()) + 1
        args = [a.strip('"') for a in call.group(1).split()]
        if "NAMES" in args or "NAME" in args:
            at = args.index("NAMES") if "NAMES" in args else args.index("NAME")
            names = []
            for arg in args[at + 1:]:
                if arg in FIND_KEYWORDS:
                    break
                names.append(arg)
        else:
            names = args[1:2]
        result += [(line, name) for name in names]
    # What configure runs by name: each COMMAND's program (one held in a
    # variable was looked up, or is the compiler's).
    for call in re.finditer(r"\bexecute_process\s*\(([^)]*)\)", code, re.I):
        line = code.count("\n", 0, call.start()) + 1
        args = [a.strip('"') for a in call.group(1).split()]
        result += [(line, args[at + 1]) for at, arg in enumerate(args[:-1])
                   if arg == "COMMAND" and "$" not in args[at + 1]]
    return result


def shell_names(text):
    """The names the shell lookups of TEXT (a script's line, or a string)
    look up."""
    return [m.group(1).strip("'\"") if not m.group(1).startswith(("$", '"$')) else m.group(1)
            for pattern in (SHELL_LOOKUP, SHELL_WHICH) for m in pattern.finditer(text)]


def shell_lookups(text):
    """Each lookup of the shell script TEXT, its comments left out: (line,
    name as written)."""
    result = []
    for number, line in enumerate(text.splitlines(), 1):
        code = re.sub(r"(^|\s)#.*", "", line)
        result += [(number, name) for name in shell_names(code)]
    return result


def docstrings(tree):
    """The ids of the docstring nodes of the Python TREE."""
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            body = node.body
            if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant):
                found.add(id(body[0].value))
    return found


def literal_strings(node, constants):
    """The strings of NODE, a tuple or list of string literals or the name
    of a module's one (CONSTANTS), or None."""
    if isinstance(node, ast.Name):
        node = constants.get(node.id)
    if isinstance(node, (ast.Tuple, ast.List)) and all(
            isinstance(e, ast.Constant) and isinstance(e.value, str) for e in node.elts):
        return [e.value for e in node.elts]
    return None


def loop_values(name, ancestors, constants):
    """The values the variable NAME takes in the innermost loop or
    comprehension of ANCESTORS that binds it, where that loops over
    literals (CONSTANTS, the module's); else None."""
    for node in reversed(ancestors):
        loops = [node] if isinstance(node, ast.For) else getattr(node, "generators", [])
        for loop in loops:
            if isinstance(loop.target, ast.Name) and loop.target.id == name:
                return literal_strings(loop.iter, constants)
    return None


def is_which(call):
    """Whether CALL is shutil.which or a bare which."""
    func = call.func
    return (isinstance(func, ast.Attribute) and func.attr == "which" and
            isinstance(func.value, ast.Name) and func.value.id == "shutil") or \
        (isinstance(func, ast.Name) and func.id == "which")


def run_name(call, ancestors):
    """The program CALL runs by a name written in it: the first word of a
    literal command given to subprocess's functions or to the tree's run
    helpers, or of the literal list a variable of the function of
    ANCESTORS holds; else None."""
    func = call.func
    name = func.attr if isinstance(func, ast.Attribute) else getattr(func, "id", "")
    if name not in RUNNERS or not call.args:
        return None
    arg = call.args[0]
    if isinstance(arg, ast.Name):
        arg = assigned(arg.id, ancestors) or arg
    if isinstance(arg, ast.List) and arg.elts:
        arg = arg.elts[0]
    if isinstance(arg, ast.Constant) and isinstance(arg.value, str) and arg.value.split():
        return arg.value.split()[0]
    return None


def assigned(name, ancestors):
    """The list literal the innermost function of ANCESTORS first assigns
    to NAME, or None."""
    functions = [n for n in ancestors if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))]
    for node in ast.walk(functions[-1]) if functions else ():
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.List) and any(
                isinstance(t, ast.Name) and t.id == name for t in node.targets):
            return node.value
    return None


def python_lookups(text):
    """Each lookup of the Python TEXT: (line, name, or None and the call's
    text where computed): shutil.which's, the programs it runs by name, and
    the shell's lookups in its strings but its docstrings."""
    tree = ast.parse(text)
    constants = {t.id: node.value for node in tree.body if isinstance(node, ast.Assign)
                 for t in node.targets if isinstance(t, ast.Name)}
    skipped = docstrings(tree)
    result = []

    def visit(node, ancestors):
        if isinstance(node, ast.Call) and is_which(node) and node.args:
            arg = node.args[0]
            if isinstance(arg, ast.Constant) and isinstance(arg.value, str):
                names = [arg.value]
            elif isinstance(arg, ast.Name):
                names = loop_values(arg.id, ancestors, constants)
            else:
                names = None
            if names is None:
                result.append((node.lineno, None, ast.get_source_segment(text, node)))
            result.extend((node.lineno, n, None) for n in names or [])
        elif isinstance(node, ast.Call) and run_name(node, ancestors):
            result.append((node.lineno, run_name(node, ancestors), None))
        elif isinstance(node, ast.Constant) and isinstance(node.value, str) and \
                id(node) not in skipped:
            result.extend((node.lineno, n, None) for n in shell_names(node.value))
        for child in ast.iter_child_nodes(node):
            visit(child, ancestors + [node])

    visit(tree, [])
    return result


def lookups(path, text):
    """Each lookup of the file PATH, whose text is TEXT: (line, names or
    None where computed, the name or call as written)."""
    reader = kind(path, text)
    if reader == "python":
        return [(line, [name] if name else None, name or call)
                for line, name, call in python_lookups(text)]
    found = cmake_lookups(text) if reader == "cmake" else \
        shell_lookups(text) if reader == "shell" else []
    return [(line, expand(name) if "$" not in name or TARGET_COLUMN.search(name) else None,
             name) for line, name in found]


def main(argv):
    """Checks the tree at ARGV[0]; returns the status."""
    if len(argv) != 1:
        print(__doc__.split("\n\n")[-1].strip(), file=sys.stderr)
        return 2
    source = argv[0]
    known = known_programs()
    unknown, computed, seen, count = [], [], set(), 0
    for path in tree_files(source):
        try:
            with open(os.path.join(source, path), encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, FileNotFoundError):
            continue
        for line, names, written in lookups(path, text):
            count += 1
            if names is None:
                seen.add((path, written))
                if (path, written) not in COMPUTED:
                    computed.append(f"{path}:{line}: {written} looks a computed name up; "
                                    "say where its names come from in COMPUTED")
            unknown += [f"{path}:{line}: {name}" for name in names or [] if name not in known]
    check(f"the tree looks programs up ({count} lookups read)", count > 0)
    check("every program the tree looks up is a command of the tables", not unknown,
          "\n".join(unknown))
    check("every computed lookup says where its names come from", not computed,
          "\n".join(computed))
    stale = [f"{path}: {written}" for path, written in COMPUTED if (path, written) not in seen]
    check("every computed lookup COMPUTED names is in the tree", not stale, "\n".join(stale))
    return status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
