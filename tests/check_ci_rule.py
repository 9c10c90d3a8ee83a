# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Checks that no script the suite runs can talk CI out of its rule (under
CI=true every part of the suite runs, and a missing tool fails it).

The shell on CI's path to the tests (.ci/run, and every script it runs by
"bash FILE" or "exec bash FILE", transitively) is read as shfmt parses it,
and only statement shapes that carry a failure to the script's status are
allowed:
- the script starts with set -e, -u and -o pipefail, and no set turns an
  option off;
- "A || B" only where A is a test ([, [[, test, command -v, grep -q at a
  pipeline's end) or B ends in exit/return with a non-zero number;
- "A && B" only where A is a test, or where the list is the last statement
  of a function, a command substitution or a pipeline's block (so its
  status is theirs);
- "! A" only on a test, or as an if's condition whose then-branch fails;
- an if whose condition is not made of tests fails on the branch taken
  when the condition fails (exit/return non-zero, or left_out);
- no exit without a non-zero number, no command in the background, no eval,
  no coproc, no trap whose action exits or returns;
- a command substitution or process substitution, whose status is lost
  unless it is a plain assignment's, runs only commands that cannot be a
  step of the suite (dirname, nproc, id, echo, printf);
- CI is not assigned, exported, unset (by name or by an indirect expansion
  that could cover it) or dropped by env in any shell file of the tree,
  and .ci/run exports CI=true itself before it runs the suite, as its
  last statement;
- tests/run_all.sh runs the release check (pytest on tests/release) at its
  top level, or where pytest is missing, leaves it out by the rule.
The tree's Python and CMake files may not set, unset or delete CI either.

Usage: check_ci_rule.py SOURCE_DIR [SHFMT]
"""

import glob
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checking import check, status  # noqa: E402

# Setting or unsetting CI, in CMake or Python.
TOUCHES_CI = re.compile(r"(?<![\w$])(CI=|ENV\{CI\}|"
                        r"environ(\.pop|\[)\(?[\"']CI[\"']|env -u CI\b|"
                        r"unsetenv\([\"']CI[\"']\))")
AND, OR, PIPE, PIPE_ALL = 10, 11, 12, 13
# Commands that state a fact of the machine and cannot stand for a step of
# the suite, so a substitution may run them although their status is lost.
PURE = {"dirname", "nproc", "id", "echo", "printf"}
RELEASE_CHECK = ["/usr/bin/python3", "-m", "pytest"]


def parse(shfmt, path):
    """Returns the syntax tree of the bash script at PATH, as shfmt gives it."""
    with open(path, encoding="utf-8") as f:
        done = subprocess.run([shfmt, "-ln", "bash", "--to-json"], stdin=f, check=True,
                              capture_output=True, text=True)
    return json.loads(done.stdout)


def literal(word):
    """Returns WORD's text when it is made of literal and quoted parts
    alone, else None."""
    if word is None:
        return None
    text = ""
    for part in word.get("Parts", []):
        if part["Type"] == "Lit":
            text += part["Value"]
        elif part["Type"] == "SglQuoted":
            text += part["Value"]
        elif part["Type"] == "DblQuoted":
            inner = literal(part)
            if inner is None:
                return None
            text += inner
        else:
            return None
    return text


def words(call):
    """The literal text of each of a CallExpr's words, None for one that is
    not literal."""
    return [literal(w) for w in call.get("Args", [])]


def substitutions(node):
    """Yields every command and process substitution under NODE (words,
    redirections), not descending into them."""
    if isinstance(node, dict):
        if node.get("Type") in ("CmdSubst", "ProcSubst"):
            yield node
            return
        for value in node.values():
            yield from substitutions(value)
    elif isinstance(node, list):
        for value in node:
            yield from substitutions(value)


def calls(stmts):
    """Yields every CallExpr of STMTS, substitutions included."""
    for node in _nodes(stmts):
        if node.get("Type") == "CallExpr":
            yield node


def _nodes(node):
    if isinstance(node, dict):
        yield node
        for value in node.values():
            yield from _nodes(value)
    elif isinstance(node, list):
        for value in node:
            yield from _nodes(value)


class Script:
    """One script's reading: what it refuses, and the scripts it runs."""

    def __init__(self, source, path, tree, on_path):
        self.source, self.path, self.on_path = source, path, on_path
        self.refused, self.runs = [], []
        self.tree = tree

    def refuse(self, node, why):
        line = _line(node)
        self.refused.append(f"{os.path.relpath(self.path, self.source)}:{line}: {why}")

    def read(self):
        """Reads the whole script."""
        stmts = self.tree.get("Stmts", [])
        if self.on_path:
            first = stmts[0]["Cmd"] if stmts else {}
            if not (first.get("Type") == "CallExpr" and sets_strict(words(first))):
                self.refuse(first, "does not start with set -e, -u and -o pipefail")
        self.block(stmts, tail=False)

    def block(self, stmts, tail):
        """Reads STMTS; TAIL says the last one's status is the caller's."""
        for number, stmt in enumerate(stmts):
            self.stmt(stmt, tail and number == len(stmts) - 1)

    def stmt(self, stmt, tail=False, condition=False):
        cmd = stmt.get("Cmd") or {}
        if self.on_path:
            if stmt.get("Background"):
                self.refuse(stmt, "a command in the background, whose failure is lost")
            if stmt.get("Negated") and not condition and not is_test(stmt):
                self.refuse(stmt, "! turns a failure into success")
        for redirect in stmt.get("Redirs") or []:
            self.substituted(redirect)
        self.command(cmd, tail, condition)

    def command(self, cmd, tail, condition=False):
        kind = cmd.get("Type")
        if kind == "CallExpr":
            self.call(cmd)
        elif kind == "DeclClause":
            self.declaration(cmd)
        elif kind == "BinaryCmd":
            self.binary(cmd, tail, condition)
        elif kind == "IfClause":
            self.if_clause(cmd)
        elif kind in ("WhileClause", "UntilClause"):
            self.block(cmd.get("Cond", []), False)
            self.block(cmd.get("Do", []), False)
        elif kind == "ForClause":
            self.block(cmd.get("Do", []), False)
        elif kind == "CaseClause":
            for item in cmd.get("Items", []):
                self.block(item.get("Stmts", []), tail)
        elif kind in ("Block", "Subshell"):
            self.block(cmd.get("Stmts", []), tail)
        elif kind == "FuncDecl":
            self.block(cmd["Body"]["Cmd"].get("Stmts", [cmd["Body"]]), True)
        elif kind in ("TestClause", "ArithmCmd", None):
            self.substituted(cmd)
        elif self.on_path:
            self.refuse(cmd, f"a {kind}, which the rule does not allow")

    def binary(self, cmd, tail, condition):
        x, y = cmd["X"], cmd["Y"]
        if cmd["Op"] in (PIPE, PIPE_ALL):
            self.stmt(x, tail=True)
            self.stmt(y, tail=True)
            return
        # An if's "! A || ! B" fails on its then-branch, which the if's
        # rule holds to failing.
        if self.on_path and not (condition and negated(x) and negated(y)):
            if cmd["Op"] == OR and not is_test(x) and not fails(y):
                self.refuse(cmd, "|| whose right side does not fail: a failure turned "
                                 "into success")
            if cmd["Op"] == AND and not is_test(x) and not tail:
                self.refuse(cmd, "&& whose left side's failure does not stop the script")
        self.stmt(x, tail=tail, condition=True)
        self.stmt(y, tail=tail, condition=condition)

    def if_clause(self, cmd):
        cond = cmd.get("Cond", [])
        for stmt in cond:
            self.stmt(stmt, condition=True)
        self.block(cmd.get("Then", []), False)
        otherwise = cmd.get("Else")
        if otherwise:
            if otherwise.get("Cond"):
                self.if_clause(otherwise)
            else:
                self.block(otherwise.get("Then", []), False)
        if not self.on_path or all(is_test(s) for s in cond):
            return
        # The branch taken when the condition's command fails must fail.
        if cond and negated(cond[-1]):
            branch = cmd.get("Then", [])
        else:
            branch = (otherwise or {}).get("Then", []) if not (otherwise or {}).get("Cond") \
                else []
        if not (branch and fails(branch[-1], left_out=True)):
            self.refuse(cmd, "an if on a step's status whose failing branch does not fail")

    def call(self, cmd):
        for assign in cmd.get("Assigns") or []:
            if assign["Name"]["Value"] == "CI":
                self.refuse(cmd, "assigns CI")
            self.substituted(assign, plain=not cmd.get("Args"))
        args = words(cmd)
        if not args:
            return
        name = args[0]
        if self.on_path and name is None:
            self.refuse(cmd, "a command whose name is not written out")
        self.substituted(cmd.get("Args", [])[1:])
        self.ci_touched(cmd, name, args)
        if not self.on_path:
            return
        if name == "set" and any(a is None or a.startswith("+") for a in args[1:]):
            self.refuse(cmd, "set turns an option off")
        elif name == "exit" and not nonzero(args[1:]):
            self.refuse(cmd, "exit without a non-zero status")
        elif name in ("eval", "coproc"):
            self.refuse(cmd, f"{name}, which hides what runs")
        elif name == "trap":
            self.trap(cmd, args)
        script = ran_script(args)
        if script:
            self.runs.append((cmd, script))

    def trap(self, cmd, args):
        action = args[1] if len(args) > 1 else None
        if action is None:
            self.refuse(cmd, "a trap whose action is not written out")
            return
        tree = json.loads(subprocess.run(
            [SHFMT, "-ln", "bash", "--to-json"], input=action, check=True,
            capture_output=True, text=True).stdout)
        if any(words(c)[:1] in (["exit"], ["return"]) for c in calls(tree.get("Stmts", []))):
            self.refuse(cmd, "a trap that exits or returns, and so sets the status")

    def declaration(self, cmd):
        variant = cmd["Variant"]["Value"]
        for arg in cmd.get("Args", []):
            name = (arg.get("Name") or {}).get("Value")
            flag = literal(arg.get("Value")) if arg.get("Naked") and not name else None
            if name == "CI" and not self.is_ci_export(cmd, arg):
                self.refuse(cmd, f"{variant} CI")
            if flag and variant == "export" and flag.startswith("-n"):
                self.refuse(cmd, "export -n takes a variable out of the environment")
            # export X=$(...) returns export's status, not the command's.
            self.substituted(arg.get("Value"))

    def is_ci_export(self, cmd, arg):
        return (os.path.relpath(self.path, self.source) == os.path.join(".ci", "run")
                and cmd["Variant"]["Value"] == "export"
                and literal(arg.get("Value")) == "true"
                and cmd is self.ci_export())

    def ci_export(self):
        """The top-level export CI=true of .ci/run, or None."""
        for stmt in self.tree.get("Stmts", []):
            cmd = stmt["Cmd"]
            if cmd.get("Type") == "DeclClause" and cmd["Variant"]["Value"] == "export" and \
                    [(a.get("Name") or {}).get("Value") for a in cmd.get("Args", [])] == ["CI"] \
                    and literal(cmd["Args"][0].get("Value")) == "true":
                return cmd
        return None

    def ci_touched(self, cmd, name, args):
        if name == "unset" and "-f" not in args:
            for word in cmd.get("Args", [])[1:]:
                text = literal(word)
                covers = text == "CI" or any(
                    p.get("Type") == "ParamExp" and p.get("Excl") and
                    "CI".startswith(p["Param"]["Value"])
                    for p in _nodes(word))
                # Off CI's path a script may clear its environment for a
                # build of its own; on it, only names written out.
                if covers or (self.on_path and text is None and not any(
                        p.get("Type") == "ParamExp" and p.get("Excl") for p in _nodes(word))):
                    self.refuse(cmd, "unset, which could take CI away")
        elif name == "env" and any(a is not None and (a in ("-i", "--ignore-environment", "-")
                                                      or a.startswith("CI=") or a == "-u" and
                                                      b == "CI")
                                   for a, b in zip(args[1:], args[2:] + [None])):
            self.refuse(cmd, "env, which takes CI away or changes it")
        elif name in ("declare", "typeset", "readonly", "local") and "CI" in args[1:]:
            self.refuse(cmd, f"{name} CI")

    def substituted(self, node, plain=False):
        """Reads the substitutions under NODE; one that is not a plain
        assignment's may run pure commands alone."""
        for sub in substitutions(node):
            self.block(sub.get("Stmts", []), True)
            if plain and sub["Type"] == "CmdSubst" or not self.on_path:
                continue
            impure = sorted({w[0] or "?" for w in map(words, calls(sub.get("Stmts", [])))
                             if w and w[0] not in PURE})
            if impure:
                self.refuse(sub, f"a substitution whose status is lost runs {', '.join(impure)}")


def _line(node):
    for value in (node or {}).values():
        if isinstance(value, dict) and "Line" in value:
            return value["Line"]
        if isinstance(value, dict):
            found = _line(value)
            if found:
                return found
        if isinstance(value, list):
            for item in value:
                found = _line(item) if isinstance(item, dict) else None
                if found:
                    return found
    return 0


def sets_strict(args):
    """Whether ARGS, a set command's words, turn on errexit, nounset and
    pipefail."""
    if not args or args[0] != "set" or None in args:
        return False
    flags, options = "", []
    for number, arg in enumerate(args[1:], 1):
        if re.fullmatch(r"-[a-zA-Z]+", arg):
            flags += arg[1:]
            if arg.endswith("o") and number + 1 < len(args):
                options.append(args[number + 1])
    return "e" in flags and "u" in flags and "pipefail" in options


def nonzero(args):
    return len(args) == 1 and args[0] is not None and re.fullmatch(r"[1-9][0-9]*", args[0])


def is_test(stmt):
    """Whether STMT only tests something, so that its failure is an answer,
    not a step's failure: [, [[, test, command -v, (( )), grep -q, or a
    pipeline that ends in one."""
    if stmt.get("Negated"):
        stmt = dict(stmt, Negated=False)
    cmd = stmt.get("Cmd") or {}
    if cmd.get("Type") in ("TestClause", "ArithmCmd"):
        return True
    if cmd.get("Type") == "BinaryCmd" and cmd["Op"] in (PIPE, PIPE_ALL):
        return is_test(cmd["Y"])
    if cmd.get("Type") == "BinaryCmd":
        return is_test(cmd["X"]) and is_test(cmd["Y"])
    if cmd.get("Type") != "CallExpr":
        return False
    args = words(cmd)
    if not args or args[0] is None:
        return False
    return (args[0] in ("[", "test") or args[:2] == ["command", "-v"] or
            args[0] == "grep" and any(a and re.fullmatch(r"-[a-zA-Z]*q[a-zA-Z]*", a)
                                      for a in args[1:]))


def negated(stmt):
    """Whether STMT succeeds when a command of it fails: ! A, or a list of
    negated statements."""
    cmd = stmt.get("Cmd") or {}
    if stmt.get("Negated"):
        return True
    return cmd.get("Type") == "BinaryCmd" and cmd["Op"] in (AND, OR) and \
        negated(cmd["X"]) and negated(cmd["Y"])


def fails(stmt, left_out=False):
    """Whether STMT ends in exit or return with a non-zero number (or, with
    LEFT_OUT, in the suite's rule for a missing part, which fails under
    CI)."""
    cmd = stmt.get("Cmd") or {}
    if cmd.get("Type") in ("Block", "Subshell"):
        inner = cmd.get("Stmts", [])
        return bool(inner) and fails(inner[-1], left_out)
    if cmd.get("Type") != "CallExpr":
        return False
    args = words(cmd)
    if args[:1] in (["exit"], ["return"]):
        return bool(nonzero(args[1:]))
    return left_out and args[:1] == ["left_out"]


def ran_script(args):
    """The tree's script that ARGS runs with bash (or sources), or None."""
    while args and args[0] == "exec":
        args = args[1:]
    if len(args) >= 2 and args[0] in ("bash", "source", ".") and args[1] and \
            args[1].endswith(".sh"):
        return args[1]
    return None


def read_path(source, shfmt):
    """Reads .ci/run and every script it runs, transitively; returns the
    readings by path."""
    readings, todo = {}, [os.path.join(source, ".ci", "run")]
    while todo:
        path = os.path.normpath(todo.pop())
        if path in readings or not os.path.isfile(path):
            continue
        reading = Script(source, path, parse(shfmt, path), on_path=True)
        reading.read()
        readings[path] = reading
        # The scripts run from the tree's root, as .ci/run and run_all.sh cd
        # there first.
        todo += [os.path.join(source, script.replace("$here/", "tests/"))
                 for _, script in reading.runs]
    return readings


def entry_checks(source, readings):
    """.ci/run exports CI=true before it runs the suite, and run_all.sh runs
    the release check where nothing but the rule can leave it out."""
    entry = readings[os.path.join(source, ".ci", "run")]
    stmts = entry.tree.get("Stmts", [])
    export = entry.ci_export()
    last = words(stmts[-1]["Cmd"]) if stmts and stmts[-1]["Cmd"].get("Type") == "CallExpr" \
        else []
    check("CI's entry point exports CI=true, then runs the suite as its last statement",
          export is not None and last == ["exec", "bash", "tests/run_all.sh"]
          and stmts.index(next(s for s in stmts if s["Cmd"] is export)) < len(stmts) - 1)
    suite = readings.get(os.path.join(source, "tests", "run_all.sh"))
    check("tests/run_all.sh runs the release check (pytest) at its top level, or in a "
          "top-level if whose other branch leaves it out by the rule",
          suite is not None and runs_release_check(suite))


def runs_release_check(reading):
    """Whether READING runs pytest on tests/release at its top level, or as
    the then-branch of a top-level if whose else-branch is left_out."""
    for stmt in reading.tree.get("Stmts", []):
        cmd = stmt["Cmd"]
        if cmd.get("Type") == "CallExpr" and words(cmd)[:3] == RELEASE_CHECK:
            return True
        if cmd.get("Type") == "IfClause" and cmd.get("Else"):
            then = [words(s["Cmd"]) for s in cmd["Then"] if s["Cmd"].get("Type") == "CallExpr"]
            other = [words(s["Cmd"]) for s in cmd["Else"].get("Then", [])
                     if s["Cmd"].get("Type") == "CallExpr"]
            if any(w[:3] == RELEASE_CHECK and "tests/release" in w for w in then) and \
                    other and all(w[:1] == ["left_out"] for w in other):
                return True
    return False


def main():
    global SHFMT
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    source = os.path.abspath(sys.argv[1])
    SHFMT = sys.argv[2] if len(sys.argv) == 3 else "shfmt"
    readings = read_path(source, SHFMT)
    on_path = sorted(os.path.relpath(p, source) for p in readings)
    refused = [r for reading in readings.values() for r in reading.refused]
    check(f"the shell on CI's path propagates every failure ({', '.join(on_path)})",
          len(on_path) > 1 and not refused, "\n".join(refused))
    entry_checks(source, readings)

    shell = [p for pattern in ("release/*.sh", "tests/*.sh", "bench/*.sh", "res/*.sh")
             for p in glob.glob(os.path.join(source, pattern))
             if os.path.normpath(p) not in readings]
    touching = []
    for path in sorted(shell):
        reading = Script(source, path, parse(SHFMT, path), on_path=False)
        reading.read()
        touching += reading.refused
    others = [p for pattern in ("release/*.py", "tests/*.py", "tests/*.cmake",
                                "tests/CMakeLists.txt", "cmake/*.cmake", "CMakeLists.txt")
              for p in glob.glob(os.path.join(source, pattern))
              if os.path.basename(p) != os.path.basename(__file__)]
    for path in sorted(others):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # What runs, not what is said: docstrings and comments left out.
        text = re.sub(r'"""[\s\S]*?"""', lambda m: "\n" * m.group(0).count("\n"), text)
        for number, line in enumerate(text.splitlines(), 1):
            code = re.sub(r"(^|\s)#.*", "", line)
            if TOUCHES_CI.search(code):
                touching.append(f"{os.path.relpath(path, source)}:{number}: {line.strip()}")
    check(f"no other file sets or unsets CI ({len(shell)} shell and {len(others)} other "
          "files read)", shell and others and not touching, "\n".join(touching))
    return status()


SHFMT = "shfmt"

if __name__ == "__main__":
    sys.exit(main())
