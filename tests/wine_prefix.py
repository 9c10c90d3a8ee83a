# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""A wine prefix of a test's own, whose every process ends with the test.

  start(env, root, wine, arch)  makes a fresh prefix of ARCH (win32 or
                                win64) in the empty or new folder ROOT,
                                points ENV at it and starts its server
  stop(env, root)               ends every process of the prefix, removes
                                ROOT, and returns those that outlived
                                wineserver -k (which it killed): a test
                                that started the prefix fails on any
  run(command, env, **options)  subprocess.run of a command under wine,
                                its output captured, again when wine
                                itself could not start the program
  failed_to_start(status, stdout, stderr)
                                whether a program's run says that wine
                                could not start it

The machine may run other jobs' wine at the same time, of this user or
another: a process is the prefix's by the WINEPREFIX in its environment,
never by its name.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import processes as release_processes  # noqa: E402

# A loaded machine makes wine slow to start, not wrong: these are generous.
BOOT_SECONDS = 600
SERVER_SECONDS = 120
# How often a program is started again after wine failed to start it.
START_ATTEMPTS = 3

# What wine says when it failed to start a program, before any of the
# program's own code ran: the loader's messages, and start.exe's, which
# the loader falls back on when it could not map the executable (under
# load, "Internal error"). A run that wrote nothing else, on either
# stream, and failed is one where the program never ran, so starting it
# again is not giving a wrong output of the program's a second chance.
START_FAILURES = re.compile(
    rb"Application could not be started, or no application associated"
    rb"|ShellExecuteEx failed"
    rb"|wine: could not load kernel32\.dll"
    rb"|wine client error:")


def detached():
    """The options of a wine process that must hold no pipe of the caller's
    (a server, or a process that may leave services running): ctest waits
    for a test's output pipe to close, so a service that kept it would make
    a finished test hang."""
    return {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
            "stderr": subprocess.DEVNULL, "start_new_session": True}


def start(env, root, wine, arch):
    """Makes a prefix of ARCH in ROOT/prefix with WINE (the wine command),
    points ENV at it, waits until wineboot is done with it and starts its
    server for the rest of the test."""
    # The server's socket directory is made under TMPDIR unless
    # /run/user/UID exists (which stop also cleans). wine turns the
    # arguments' bytes into UTF-16 by the locale's character set, so the
    # locale is UTF-8's whatever the caller's (LC_ALL=C would make them
    # ASCII). The preload of the caller (the release check's libfaketime)
    # is one wine's loader cannot load.
    os.makedirs(root, exist_ok=True)
    for part in ("prefix", "tmp"):
        os.mkdir(os.path.join(root, part))
    env.pop("LD_PRELOAD", None)
    env.update(WINEPREFIX=os.path.realpath(os.path.join(root, "prefix")),
               TMPDIR=os.path.join(root, "tmp"), WINEDEBUG="-all",
               WINEARCH=arch, WINEDLLOVERRIDES="mscoree,mshtml=",
               LC_ALL="C.UTF-8", DISPLAY="")
    # wineboot returns before the services it started are done writing the
    # prefix; the server ends once they are, and -w waits for that.
    subprocess.run([wine, "wineboot", "--init"], env=env, check=True,
                   timeout=BOOT_SECONDS, **detached())
    subprocess.run(["wineserver", "-w"], env=env, check=True,
                   timeout=BOOT_SECONDS, **detached())
    # One server and one set of services for every program the test runs,
    # started here and not by the first program, whose pipes they would
    # inherit.
    subprocess.run(["wineserver", "-p"], env=env, check=True,
                   timeout=SERVER_SECONDS, **detached())
    subprocess.run([wine, "wineboot"], env=env, check=True,
                   timeout=BOOT_SECONDS, **detached())


def processes(prefix):
    """The PIDs and command lines of the processes whose environment names
    PREFIX as their WINEPREFIX."""
    mark = b"WINEPREFIX=" + os.fsencode(prefix)
    return release_processes.found(environment=lambda entry: entry == mark)


def quietly(command, env):
    """Runs COMMAND, detached, for at most SERVER_SECONDS; whether it ran
    does not matter to the caller."""
    try:
        subprocess.run(command, env=env, timeout=SERVER_SECONDS, **detached())
    except (OSError, subprocess.TimeoutExpired):
        pass


def stop(env, root):
    """Ends every process of the prefix in ROOT, removes ROOT and the
    server's socket directory, and returns {PID: command line} of the
    processes that outlived wineserver -k and -w, which it killed."""
    prefix = env.get("WINEPREFIX")
    left = {}
    # Also after a failed or timed-out start: the server may be up already.
    if prefix and os.path.isdir(prefix):
        quietly(["wineserver", "-k"], env)
        quietly(["wineserver", "-w"], env)
        mark = b"WINEPREFIX=" + os.fsencode(prefix)
        left = release_processes.end(environment=lambda entry: entry == mark,
                                     seconds=SERVER_SECONDS)
        remove_server_directory(prefix)
    shutil.rmtree(root, ignore_errors=True)
    return left


def remove_server_directory(prefix):
    """Removes the socket directory wine makes for PREFIX in
    /run/user/UID/wine, named after the prefix's device and inode (so no
    other prefix's while this one exists)."""
    info = os.stat(prefix)
    shutil.rmtree(f"/run/user/{os.getuid()}/wine/"
                  f"server-{info.st_dev:x}-{info.st_ino:x}", ignore_errors=True)


def failed_to_start(status, stdout, stderr):
    """Whether a run that ended with STATUS and wrote the bytes STDOUT and
    STDERR is one where wine could not start the program: it failed and
    wrote nothing but wine's messages of that, on either stream (start.exe
    writes its own to standard output)."""
    lines = [line for line in (stdout or b"").splitlines() + (stderr or b"").splitlines()
             if line.strip()]
    return (status != 0 and bool(lines) and
            all(START_FAILURES.match(line.strip()) for line in lines))


def run(command, env, **options):
    """subprocess.run(COMMAND) with its output captured, started again (at
    most START_ATTEMPTS times in all) when wine itself could not start the
    program; OPTIONS are subprocess.run's."""
    for attempt in range(START_ATTEMPTS):
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, **options)
        said = [os.fsencode(text) if isinstance(text, str) else text
                for text in (done.stdout, done.stderr)]
        if not failed_to_start(done.returncode, *said):
            break
    return done
