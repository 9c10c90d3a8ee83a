# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release tools' readers and decisions, on small fixtures: the build
record's packages and settings (epochs and architecture qualifiers
included), which of them the rebuild must repack or finds no mirror has,
the mirrors it reads, and whether this machine can make the rebuild's
root."""

import io
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import model  # noqa: E402
from release import record  # noqa: E402
from release import rebuild  # noqa: E402

RECORD = """\
Format: 1.0
Source: veko
Version: 3.1.0
Installed-Build-Depends:
 base-files (= 12.4+deb12u9),
 libc6-dev:arm64 (= 2.36-9+deb12u9),
 login (= 1:4.13+dfsg1-1+deb12u1),
 passwd (= 1:4.13+dfsg1-1+deb12u1),
 python3 (= 3.11.2-1+b1)
Environment:
 SOURCE_DATE_EPOCH="1798000000"
 LC_ALL="C"
 VEKO_HOMEPAGE="https://example.org/veko/"
"""


def parse(text):
    return record.deb822.Deb822(io.StringIO(text))


class RecordTest(unittest.TestCase):
    def test_packages_keep_epochs_and_architectures(self):
        self.assertEqual(record.packages(parse(RECORD)), [
            ("base-files", None, "12.4+deb12u9"),
            ("libc6-dev", "arm64", "2.36-9+deb12u9"),
            ("login", None, "1:4.13+dfsg1-1+deb12u1"),
            ("passwd", None, "1:4.13+dfsg1-1+deb12u1"),
            ("python3", None, "3.11.2-1+b1")])

    def test_unavailable_are_the_build_machines_versions_the_archive_lacks(self):
        archive = {"base-files": {"12.4+deb12u9"}, "python3": {"3.11.2-1+b1"},
                   # The archive's newer update, not the installed one.
                   "login": {"1:4.13+dfsg1-1+deb12u2"},
                   "passwd": {"1:4.13+dfsg1-1+deb12u1"}}
        self.assertEqual(record.unavailable(record.packages(parse(RECORD)), archive),
                         ["login"])
        # A package the archive has not at all; a sysroot's is never repacked.
        self.assertEqual(record.unavailable(record.packages(parse(RECORD)), {}),
                         ["base-files", "login", "passwd", "python3"])

    def test_environment_is_the_honoured_settings(self):
        self.assertEqual(record.environment(parse(RECORD)), [
            ("SOURCE_DATE_EPOCH", "1798000000"),
            ("VEKO_HOMEPAGE", "https://example.org/veko/")])

    def test_malformed_records_are_refused(self):
        for text in ("Installed-Build-Depends:\n make (>= 4.3)\n",
                     "Installed-Build-Depends:\n make\n",
                     "Installed-Build-Depends:\n make (= 4.3) | bmake (= 1)\n",
                     "Source: veko\n",
                     "Installed-Build-Depends:\n make (= 4.3)\n"
                     "Environment:\n LC_ALL=C\n"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                paragraph = parse(text)
                record.packages(paragraph)
                record.environment(paragraph)


class ModelTest(unittest.TestCase):
    def test_artifacts_follow_the_tables_and_the_url(self):
        plain = model.artifacts("9.8.7", "amd64", ["2.36-9"])
        published = model.artifacts("9.8.7", "amd64", ["2.36-9"], url=True)
        names = [a["name"] for a in published]
        self.assertEqual(len(names), len(set(names)))
        self.assertEqual({a["name"] for a in published} - {a["name"] for a in plain},
                         {m["name"] for m in model.manifests()})
        self.assertEqual([a["name"] for a in plain if a["target"] == "s390x"],
                         ["veko_9.8.7_s390x.deb", "veko-9.8.7-linux-s390x.tar.gz",
                          "veko-9.8.7-1.s390x.rpm"])
        self.assertEqual([a["name"] for a in plain if a["target"] == "armel"],
                         ["veko_9.8.7_armel.deb", "veko-9.8.7-linux-armel.tar.gz"])
        self.assertIn("glibc-2.36-9-source.tar", names)
        self.assertEqual(names[-1], "veko-9.8.7.spdx.json")
        for container in ("zip", "msi"):
            self.assertEqual(len([a for a in plain if a["container"] == container]),
                             len(model.rows("windows")))
        self.assertTrue(all(a["dir"] != "-" for a in plain if a["kind"] == "binary"))

    def test_installer_codes(self):
        # A later version's installer replaces an earlier one only with the
        # same upgrade code and another product code; the component stays
        # the same. The codes of a released version never change.
        for target in [row["target"] for row in model.rows("windows")]:
            one, two = model.msi_codes("3.1.0", target), model.msi_codes("3.1.1", target)
            self.assertEqual(one, model.msi_codes("3.1.0", target))
            self.assertEqual((one["upgrade"], one["component"]),
                             (two["upgrade"], two["component"]))
            self.assertNotEqual(one["product"], two["product"])
        self.assertEqual(model.msi_codes("3.1.0", "win64")["product"],
                         "0DB8BD0A-F9D5-5BDC-B70E-71BC5F5D3A31")
        codes = [model.msi_codes("3.1.0", row["target"]) for row in model.rows("windows")]
        self.assertEqual(len({c["upgrade"] for c in codes}), len(codes))

    def test_the_build_machine_builds_natively(self):
        pipelines = {p["target"]: p for p in model.pipelines("arm64")}
        self.assertEqual((pipelines["arm64"]["preset"], pipelines["arm64"]["dir"]),
                         ("release", "build"))
        self.assertEqual((pipelines["amd64"]["preset"], pipelines["amd64"]["dir"]),
                         ("linux", "build-linux-amd64"))

    def test_every_library_has_a_licence_and_files(self):
        libraries = model.libraries()
        self.assertEqual(libraries["glibc"]["license"], "LGPL-2.1-or-later AND BSD-3-Clause")
        self.assertTrue(all(facts["license"] and facts["files"]
                            for facts in libraries.values()))


class RebuildMirrorsTest(unittest.TestCase):
    def test_absent_versions_are_named_with_their_architecture(self):
        archive = {"base-files": {"12.4+deb12u9"}, "python3": {"3.11.2-1+b1"},
                   "login": {"1:4.13+dfsg1-1+deb12u2"}, "passwd": {"1:4.13+dfsg1-1+deb12u1"},
                   # Another architecture's version is not the sysroot's.
                   "libc6-dev": {"2.36-9+deb12u9"}, "libc6-dev:arm64": {"2.36-9+deb12u10"}}
        self.assertEqual(rebuild.absent(record.packages(parse(RECORD)), archive),
                         ["libc6-dev:arm64=2.36-9+deb12u9", "login=1:4.13+dfsg1-1+deb12u1"])

    def test_mirrors(self):
        snapshot = [
            "deb [check-valid-until=no] http://snapshot.debian.org/archive/debian/"
            "20261223T000000Z/ bookworm main",
            "deb [check-valid-until=no] http://snapshot.debian.org/archive/debian/"
            "20261223T000000Z/ bookworm-updates main",
            "deb [check-valid-until=no] http://snapshot.debian.org/archive/debian-security/"
            "20261223T000000Z/ bookworm-security main"]
        local = "deb [trusted=yes] file:/tmp/repo ./"
        self.assertEqual(rebuild.mirrors_of([local], {"VEKO_SNAPSHOT": "20261223T000000Z"}),
                         snapshot + [local])
        self.assertEqual(rebuild.mirrors_of([local], {}), [local])
        self.assertEqual(rebuild.mirrors_of([], {}), rebuild.host_sources())
        for stamp in ("2026-12-23", "20261223", "20261223T000000"):
            with self.subTest(stamp=stamp), self.assertRaises(rebuild.Refused):
                rebuild.mirrors_of([], {"VEKO_SNAPSHOT": stamp})
        self.assertEqual([rebuild.local_folder(m) for m in (
            local, "deb [trusted=yes] file:///srv/r/ ./", snapshot[0])],
            ["/tmp/repo", "/srv/r", None])


class RebuildModeTest(unittest.TestCase):
    ALL = {"mmdebstrap", "newuidmap", "newgidmap"}
    IDS = ("dev:100000:65536\n", "dev:100000:65536\n")

    def test_modes(self):
        cases = [
            ((0, "root", self.ALL, False, ("", "")), "root"),
            ((0, "root", {"mmdebstrap"}, False, ("", "")), "root"),
            ((1000, "dev", self.ALL, True, self.IDS), "unshare"),
            ((1000, "dev", self.ALL, True, ("1000:1:2\n", "1000:1:2\n")), "unshare"),
            ((1000, "dev", set(), True, self.IDS), "mmdebstrap"),
            ((1000, "dev", self.ALL, False, self.IDS), "user namespaces"),
            ((1000, "dev", {"mmdebstrap", "newgidmap"}, True, self.IDS), "newuidmap"),
            ((1000, "dev", self.ALL, True, ("other:1:2\n", self.IDS[1])), "/etc/subuid"),
            ((1000, "dev", self.ALL, True, (self.IDS[0], "")), "/etc/subgid"),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                how, why = rebuild.mode(*arguments)
                if expected in ("root", "unshare"):
                    self.assertEqual((how, why), (expected, ""))
                else:
                    self.assertIsNone(how)
                    self.assertIn(expected, why)


if __name__ == "__main__":
    unittest.main()
