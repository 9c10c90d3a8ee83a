# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""How mmdebstrap can make release/rebuild.sh's fresh Debian root on this
machine, for whoever runs it: "root" as root; "unshare" for another user
whose user namespaces work and who has what mmdebstrap's unshare mode
needs (newuidmap and newgidmap, of Debian's uidmap, and ranges of its own in
/etc/subuid and /etc/subgid); otherwise "none: " and the reason, and the
rebuild cannot be made here.

Usage: rebuild_mode.py   (prints the mode; status 0 either way)
"""

import getpass
import os
import shutil
import subprocess


def mode(uid, user, found, namespaces, subids):
    """Returns ("root" or "unshare", "") where mmdebstrap can make a root,
    or (None, why) where it cannot: UID and USER are the caller's, FOUND the
    set of the commands on PATH, NAMESPACES whether `unshare --user` works,
    SUBIDS the text of /etc/subuid and of /etc/subgid."""
    if "mmdebstrap" not in found:
        return None, "mmdebstrap is not installed"
    if uid == 0:
        return "root", ""
    if not namespaces:
        return None, "not root, and user namespaces are not allowed here"
    missing = [c for c in ("newuidmap", "newgidmap") if c not in found]
    if missing:
        return None, f"not root, and {' and '.join(missing)} (Debian's uidmap) not found"
    for name, text in zip(("/etc/subuid", "/etc/subgid"), subids):
        owners = {line.split(":")[0] for line in text.splitlines() if ":" in line}
        if user not in owners and str(uid) not in owners:
            return None, f"not root, and {name} gives {user} no range"
    return "unshare", ""


def read(path):
    """Returns the text of PATH, or "" where there is none."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def main():
    """Prints this machine's mode for the caller."""
    found = {c for c in ("mmdebstrap", "newuidmap", "newgidmap") if shutil.which(c)}
    namespaces = os.getuid() != 0 and subprocess.run(
        ["unshare", "--user", "true"], check=False,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    how, why = mode(os.getuid(), getpass.getuser(), found, namespaces,
                    (read("/etc/subuid"), read("/etc/subgid")))
    print(how or f"none: {why}")

