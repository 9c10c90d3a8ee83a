#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Runs veko against tables of command-line cases.

Each table is a JSON list of cases:
  name       what the case shows
  args       the arguments after the command name; each is a string (passed
             as UTF-8), {"hex": "80ff"} for raw bytes, or
             {"repeat": "1", "times": 102400} for a long run of one text
  stdout_to  optional: "file" (a regular file), "full" (/dev/full),
             "closed", or "reader_gone" (a pipe whose read end is closed)
             instead of a pipe
  stderr_to  optional: "closed" instead of a pipe
  sigpipe    optional: "ignored" starts the command with SIGPIPE ignored
  file_size_limit
             optional: the command's file-size limit in bytes (ulimit -f),
             with stdout_to "file"
  sigxfsz    optional: "ignored" starts the command with SIGXFSZ ignored
  status, stdout, stderr
             the expected exit status (-N for death by signal N) and the
             exact bytes of both streams: a string, or {"text": NAME} for a
             text of the --texts file

The --texts file is a JSON object of named texts, kept once for all tables;
"{NAME}" in a text stands for the named text. With --variant V, a text named
"NAME/V" stands in for NAME where the file has one. --text NAME=TEXT adds a
text the caller knows and the file cannot, such as the version the command
was built as ("release").

Usage: run_cli_cases.py [--crlf] [--wine ARCH] [--texts FILE] [--variant V]
                        [--text NAME=TEXT]... TABLE... -- COMMAND...
--crlf expects every line feed as carriage return plus line feed. --wine gives
COMMAND, which starts with wine, a fresh prefix of ARCH (win32 or win64) and
one wine server for the whole run (tests/wine_prefix.py), both ended and
removed at the end, where a wine process left over fails the run; a case
that wine itself failed to start is run again, and cases whose command line
is longer than Windows allows are skipped there.
"""

import argparse
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile

import wine_prefix
# The release check's installer test starts and stops its prefix by these
# names.
from wine_prefix import start as start_wine, stop as stop_wine

# CreateProcess takes at most 32,767 UTF-16 units of command line.
WINDOWS_COMMAND_LINE_LIMIT = 32767
# A case's run ends within this, however loaded the machine.
CASE_SECONDS = 120


def arg_bytes(arg):
    if isinstance(arg, str):
        return arg.encode("utf-8")
    if "hex" in arg:
        return bytes.fromhex(arg["hex"])
    return (arg["repeat"] * arg["times"]).encode("utf-8")


def command_line_length(case):
    # The program path and quotes take a few hundred units at most.
    return 260 + sum(len(arg_bytes(a)) + 3 for a in case["args"])


def child_setup(closed, ignored, file_size_limit):
    def setup():
        for fd in closed:
            os.close(fd)
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)
        if file_size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (file_size_limit, file_size_limit))
    return setup


def load_texts(path, variant, given=()):
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        texts = json.load(f)
    texts.update(item.split("=", 1) for item in given)
    if variant:
        texts.update({name[:-len(variant) - 1]: text
                      for name, text in texts.items()
                      if name.endswith("/" + variant)})
    # "{NAME}" references, resolved until none is left; texts hold no other
    # braces.
    while any("{" in text for text in texts.values()):
        texts = {name: text.format(**texts) for name, text in texts.items()}
    return texts


def run_case(case, command, env, crlf, texts):
    """Runs COMMAND on CASE's arguments; returns how its status and output
    differ from CASE's (nothing when they do not), and its status and
    output."""
    args = command + [arg_bytes(a) for a in case["args"]]
    stdout = subprocess.PIPE
    closed = []
    sink = None
    if case.get("stdout_to") == "file":
        sink = tempfile.TemporaryFile()
        stdout = sink
    elif case.get("stdout_to") == "full":
        sink = open("/dev/full", "wb")
        stdout = sink
    elif case.get("stdout_to") == "closed":
        closed.append(1)
    elif case.get("stdout_to") == "reader_gone":
        read_end, write_end = os.pipe()
        os.close(read_end)
        sink = os.fdopen(write_end, "wb")
        stdout = sink
    if case.get("stderr_to") == "closed":
        closed.append(2)
    ignored = [number for key, number in (("sigpipe", signal.SIGPIPE),
                                          ("sigxfsz", signal.SIGXFSZ))
               if case.get(key) == "ignored"]
    limit = case.get("file_size_limit")
    try:
        proc = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, env=env,
                              timeout=CASE_SECONDS,
                              preexec_fn=child_setup(closed, ignored, limit)
                              if closed or ignored or limit is not None
                              else None)
        if case.get("stdout_to") == "file":
            sink.seek(0)
            proc.stdout = sink.read()
    except subprocess.TimeoutExpired:
        return [f"  did not end within {CASE_SECONDS} s"], {}
    finally:
        if sink:
            sink.close()

    def expected(text):
        if isinstance(text, dict):
            text = texts[text["text"]]
        if crlf:
            text = text.replace("\n", "\r\n")
        return text.encode("utf-8")

    got = {"status": proc.returncode, "stdout": proc.stdout or b"",
           "stderr": proc.stderr or b""}
    want = {"status": case["status"], "stdout": expected(case["stdout"]),
            "stderr": expected(case["stderr"])}
    return [f"  {field}: expected {want[field]!r}\n  {' ' * len(field)}"
            f"       got {got[field]!r}"
            for field in ("status", "stdout", "stderr")
            if got[field] != want[field]], got


def run_case_under_wine(case, command, env, crlf, texts):
    """run_case, again where wine itself failed to start the program (see
    wine_prefix.failed_to_start): veko never ran, so what is run again is
    never a wrong output of veko's."""
    for attempt in range(wine_prefix.START_ATTEMPTS):
        mismatches, got = run_case(case, command, env, crlf, texts)
        if not mismatches or not got or not wine_prefix.failed_to_start(
                got["status"], got["stdout"], got["stderr"]):
            break
        print(f"again {case['name']}: wine did not start it: "
              f"{got['stderr'].decode(errors='replace').strip()!r}")
    return mismatches


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.exit(__doc__)
    split = argv.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--wine", choices=("win32", "win64"))
    parser.add_argument("--texts")
    parser.add_argument("--variant")
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("tables", nargs="+")
    options = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    texts = load_texts(options.texts, options.variant, options.text)

    cases = []
    for table in options.tables:
        with open(table, encoding="utf-8") as f:
            cases += json.load(f)

    # The program runs without the libraries preloaded into its caller (the
    # release check's libfaketime, which moves the builds' clock): the
    # table states its whole output, and a target's loader under qemu, or
    # wine's, cannot load the build machine's library and says so, or fails.
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    prefix = tempfile.mkdtemp(prefix="veko-wine-") if options.wine else None
    passed = failed = skipped = 0
    left = {}
    try:
        if prefix:
            start_wine(env, prefix, command[0], options.wine)
        for case in cases:
            if options.wine and command_line_length(case) > \
                    WINDOWS_COMMAND_LINE_LIMIT:
                skipped += 1
                print(f"skip {case['name']}: longer than a Windows command "
                      f"line can be")
                continue
            if options.wine:
                mismatches = run_case_under_wine(case, command, env,
                                                 options.crlf, texts)
            else:
                mismatches, _ = run_case(case, command, env, options.crlf,
                                         texts)
            if mismatches:
                failed += 1
                print(f"FAIL {case['name']}")
                print("\n".join(mismatches))
            else:
                passed += 1
                print(f"ok   {case['name']}")
    finally:
        if prefix:
            left = stop_wine(env, prefix)
    for pid, line in sorted(left.items()):
        print(f"FAIL wine process {pid} outlived wineserver -k: {line}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed or left or not passed else 0)


if __name__ == "__main__":
    main()
