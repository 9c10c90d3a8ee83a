# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The installer's policy on an installer of its own: what release/msi.py
makes of a small folder passes check_msi.py whole, and each fault planted
in a copy of it (with msibuild) fails the check that reads it."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from release import model, msi  # noqa: E402
sys.path.insert(0, HERE)
import check_msi  # noqa: E402
import checking  # noqa: E402

CONTACT = "someone <someone@example.org>"
HOMEPAGE = "https://example.org/veko/"
EPOCH = 1798000000
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"

# Each fault, the msibuild arguments that plant it, and the check it fails.
FAULTS = [
    ("a custom action running cmd.exe",
     ["-q", "INSERT INTO CustomAction (Action, Type, Source, Target) "
            "VALUES ('Cmd', 34, 'INSTALLDIR', 'cmd.exe /c echo')",
      "-q", "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('Cmd', 6500)"],
     "standard actions alone"),
    ("a value under Run",
     ["-q", "INSERT INTO Registry (Registry, Root, `Key`, Name, Value, Component_) "
            f"VALUES ('Run', 2, '{RUN_KEY}', 'veko', '[INSTALLDIR]veko.exe', 'Veko')"],
     "Registry,"),
    ("a service",
     ["-q", "INSERT INTO ServiceInstall (ServiceInstall, Name, DisplayName, ServiceType, "
            "StartType, ErrorControl, Component_) VALUES ('S', 'veko', 'veko', 16, 2, 1, 'Veko')"],
     "ServiceInstall,"),
    ("hidden from Installed apps",
     ["-q", "INSERT INTO Property (Property, Value) VALUES ('ARPSYSTEMCOMPONENT', '1')"],
     "Property,"),
    ("a permanent component",
     ["-q", "UPDATE Component SET Attributes = 16 WHERE Component = 'Veko'"], "Component,"),
    ("PATH overwritten whole",
     ["-q", "UPDATE Environment SET Value = '[INSTALLDIR]' WHERE Environment = 'Path'"],
     "Environment,"),
    ("the PATH entry gone", ["-q", "DROP TABLE Environment"], "every table of rows"),
    ("a table of its own", ["-q", "CREATE TABLE Extra (Name CHAR(72) NOT NULL PRIMARY KEY Name)"],
     "no table beyond"),
    ("a stream of its own", ["-a", "Extra.bin", "DATA"], "its streams"),
    ("a file's size", ["-q", "UPDATE File SET FileSize = 1 WHERE File = 'LICENSE'"], "File,"),
    ("another package code", ["-s", "veko", msi.PUBLISHER, "x64;1033",
                              "{00000000-0000-0000-0000-000000000000}"], "its summary"),
]


def verdict(path, members):
    """The checks check_msi.py fails on the win64 installer at PATH of the
    files MEMBERS, its output kept from the test's."""
    checking.failures.clear()
    with contextlib.redirect_stdout(io.StringIO()):
        check_msi.check_installer(path, "win64", model.version(), CONTACT, HOMEPAGE, EPOCH,
                                  members)
    failed = list(checking.failures)
    checking.failures.clear()
    return failed


@unittest.skipUnless(shutil.which("wixl") and shutil.which("msibuild") and
                     shutil.which("faketime"), "needs msitools' wixl and msibuild, and faketime")
class PolicyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="veko-msi-test-")
        folder = os.path.join(cls.work, "folder")
        os.mkdir(folder)
        cls.members = {name: f"{name} of the test\n".encode() for name in msi.files()}
        for name, data in cls.members.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        cls.installer = os.path.join(cls.work, "veko.msi")
        msi.build(folder, "win64", cls.installer, CONTACT, HOMEPAGE, EPOCH)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_the_installer_made_passes_whole(self):
        self.assertEqual(verdict(self.installer, self.members), [])

    def test_each_planted_fault_fails(self):
        data = os.path.join(self.work, "data")
        with open(data, "w", encoding="utf-8") as f:
            f.write("planted\n")
        for what, args, check in FAULTS:
            with self.subTest(what):
                planted = os.path.join(self.work, "planted.msi")
                shutil.copyfile(self.installer, planted)
                subprocess.run(["msibuild", planted, *(data if a == "DATA" else a for a in args)],
                               check=True, capture_output=True)
                failed = verdict(planted, self.members)
                self.assertTrue(any(check in f for f in failed), failed)

    def test_other_files_fail(self):
        other = dict(self.members, LICENSE=b"another licence\n")
        self.assertTrue(verdict(self.installer, other))


if __name__ == "__main__":
    unittest.main()
