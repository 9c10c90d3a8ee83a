# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release tools' readers and decisions, on small fixtures: the build
record's packages and settings (epochs and architecture qualifiers
included), which of them the rebuild must repack or finds no mirror has,
the mirrors it reads, whether this machine can make the rebuild's root,
what of the caller's environment and settings a release takes, which
addresses a release may be made for, and what a new version writes."""

import contextlib
import filecmp
import importlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from release import archive, make  # noqa: E402
from release import model, processes  # noqa: E402
from release import record  # noqa: E402
from release import rebuild  # noqa: E402
from release import version  # noqa: E402
from release import manifests  # noqa: E402
from release import sysroot  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_changelogs  # noqa: E402
import check_msi  # noqa: E402
import wine_prefix  # noqa: E402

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
        # Only a static cross build links a sysroot's C library.
        self.assertEqual({t: p["sysroot"] for t, p in pipelines.items()
                          if t in ("arm64", "amd64", "riscv64", "win64")},
                         {"arm64": None, "amd64": "amd64", "riscv64": None, "win64": None})

    def test_commands_are_the_suite_tables_by_part(self):
        # The release check reads these for the commands it needs.
        parts = {part for (part,) in model.columns("suite", ["part"])}
        every = model.printed(["commands"])
        self.assertNotIn("-", every)
        # Each row is of one part: the parts' commands are the whole's.
        by_part = [model.printed(["commands", part]) for part in sorted(parts)]
        self.assertEqual(sorted(every), sorted(c for commands in by_part for c in commands))
        self.assertIn("rpmbuild", model.printed(["commands", "make"]))
        with self.assertRaisesRegex(ValueError, "no part"):
            model.printed(["commands", "../make"])
        self.assertIsNone(model.printed(["commands", "make", "sign"]))

    def test_the_build_gets_its_targets_row(self):
        arm64 = model.build_values("arm64", "amd64")
        self.assertEqual({k: arm64[k] for k in ("VEKO_VERSION", "VEKO_DEBIAN_ARCH", "VEKO_TRIPLE",
                                                "VEKO_CPUS", "VEKO_LICENSE_glibc")},
                         {"VEKO_VERSION": model.version(), "VEKO_DEBIAN_ARCH": "arm64",
                          "VEKO_TRIPLE": "aarch64-linux-gnu", "VEKO_CPUS": ["cortex-a53"],
                          "VEKO_LICENSE_glibc": "LGPL-2.1-or-later AND BSD-3-Clause"})
        self.assertEqual(model.build_values("", "arm64"), arm64)
        win64 = model.build_values("win64", "amd64")
        self.assertEqual((win64["VEKO_WINE"], win64["VEKO_DEBIAN_ARCH"], win64["VEKO_TRIPLE"]),
                         ("win64", "", "x86_64-w64-mingw32"))
        # A build machine the tables do not have builds with no target's row.
        self.assertEqual(model.build_values("", "hurd-i386")["VEKO_TRIPLE"], "")
        with self.assertRaisesRegex(ValueError, "not one of amd64"):
            model.build_values("arm64;x", "amd64")
        script = model.cmake_script({"A": 'a "b" \\ $c', "B": ["x", "y"]})
        self.assertEqual(script, 'set(A "a \\"b\\" \\\\ \\$c")\nset(B "x;y")\n')
        for value in ("a;b", ["a", "b;c"], "a\nb"):
            with self.assertRaisesRegex(ValueError, "';' or a line feed"):
                model.cmake_script({"A": value})

    def test_a_suite_table_it_does_not_declare_is_refused(self):
        with open(os.path.join(model.ROOT, model.SUITE), encoding="utf-8") as f:
            text = f.read()
        git = '{part = "make", package = "git", commands = ["git"]}'
        self.assertIn(git, text)
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "tests"))
            for changed, why in ((text.replace(git, git[:-1] + ', why = "vcs"}'),
                                  r"suite row 1: keys not declared \['why'\]"),
                                 (text.replace(git, '{part = "make", package = "git"}'),
                                  r"keys missing \['commands'\]"),
                                 (text.replace('commands = ["git"]', 'commands = "git"'),
                                  "commands is not a list"),
                                 (text.replace("suite = [", "packages = ["), "not the list suite"),
                                 (text + "[more]\n", "not the list suite"),
                                 ("suite = [\n", "is not TOML")):
                with self.subTest(why=why), mock.patch.object(model, "ROOT", root):
                    with open(os.path.join(root, model.SUITE), "w", encoding="utf-8") as f:
                        f.write(changed)
                    with self.assertRaisesRegex(ValueError, why):
                        model.suite_commands()

    def test_every_library_has_a_licence_and_files(self):
        libraries = model.libraries()
        self.assertEqual(libraries["glibc"]["license"], "LGPL-2.1-or-later AND BSD-3-Clause")
        self.assertTrue(all(facts["license"] and facts["files"]
                            for facts in libraries.values()))


class MakeTest(unittest.TestCase):
    def test_the_environment_keeps_the_allowed_variables_alone(self):
        caller = {"PATH": "/usr/bin", "HOME": "/home/someone", "SOURCE_DATE_EPOCH": "1",
                  "VEKO_HOMEPAGE": "https://example.org/", "CXXFLAGS": "-O0",
                  "CMAKE_GENERATOR": "Ninja", "TZ": "Pacific/Kiritimati", "LC_ALL": "C.UTF-8",
                  "LANG": "C.UTF-8", "BASH_FUNC_cmake%%": "() { :; }",
                  "LD_PRELOAD": "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"}
        kept = {"PATH": "/usr/bin", "HOME": "/home/someone", "SOURCE_DATE_EPOCH": "1",
                "VEKO_HOMEPAGE": "https://example.org/", "TZ": "UTC", "LC_ALL": "C",
                "LD_PRELOAD": caller["LD_PRELOAD"]}
        umask = os.umask(0o077)
        try:
            for preload, expected in ((caller["LD_PRELOAD"], kept),
                                      ("/tmp/libevil.so", {k: v for k, v in kept.items()
                                                           if k != "LD_PRELOAD"})):
                with mock.patch.dict(os.environ, dict(caller, LD_PRELOAD=preload), clear=True):
                    make.scrub_environment()
                    self.assertEqual(dict(os.environ), expected)
                self.assertEqual(os.umask(0o077), 0o022)
            for signing in ("VEKO_GPG_KEY", "VEKO_SIGN_CERT"):
                with mock.patch.dict(os.environ, {signing: "x"}, clear=True):
                    with self.assertRaisesRegex(make.Refused, "release sign"):
                        make.scrub_environment()
        finally:
            os.umask(umask)

    def test_settings_refused(self):
        # The rules themselves are AddressTest's; the release applies them.
        folder = f"https://example.org/r/{model.version()}/"
        for environment, refused in (
                ({}, None),
                ({"VEKO_RELEASE_URL": folder, "VEKO_HOMEPAGE": "https://example.org/"}, None),
                ({"VEKO_RELEASE_URL": "https://example.org/r/",
                  "VEKO_HOMEPAGE": "https://example.org/"}, "own folder"),
                ({"VEKO_HOMEPAGE": "ftp://example.org/"}, "https")):
            with self.subTest(environment=environment):
                if refused:
                    with self.assertRaisesRegex(make.Refused, refused):
                        make.check_addresses(environment)
                else:
                    make.check_addresses(environment)
        for packager, refused in (("The Veko developers <veko@example.org>", False),
                                  ("nobody at all", True), ("<a@b>", True),
                                  ("A <a@b> <c@d>", True), ("A <a b@c>", True)):
            with self.subTest(packager=packager):
                if refused:
                    with self.assertRaisesRegex(make.Refused, "name <address>"):
                        make.check_maintainer(packager)
                else:
                    make.check_maintainer(packager)

    def test_options_and_the_report_never_in_outdir(self):
        # Every file of OUTDIR is published and listed in SHA256SUMS.
        for argv, expected in (
                (["out"], (None, None, ["out"])),
                (["--report", "/tmp/r.json", "out"], ("/tmp/r.json", None, ["out"])),
                (["--sysroot-versions", "/tmp/v.json", "--report", "/tmp/r.json", "out"],
                 ("/tmp/r.json", "/tmp/v.json", ["out"])),
                (["--report", "out/r.json", "out"], "in OUTDIR"),
                (["--report", "out", "out"], "in OUTDIR"),
                (["--report", "out"], "usage"),
                (["--report", "/tmp/r.json", "--report", "/tmp/s.json", "out"], "usage"),
                (["--tools"], (None, None, ["--tools"])),
                (["--report", "/tmp/r.json", "--tools"], "usage.*--tools"),
                (["--sysroot-versions", "/tmp/v.json", "--tools"], "usage.*--tools")):
            with self.subTest(argv=argv):
                if isinstance(expected, str):
                    with self.assertRaisesRegex(make.Refused, expected):
                        make.options(argv)
                else:
                    self.assertEqual(make.options(argv), expected)

    def test_end_processes_of(self):
        """What a pipeline left running is ended by its TMPDIR alone: a
        process of a folder within it is, one of a folder beside it is not."""
        with tempfile.TemporaryDirectory() as top:
            folder, beside = os.path.join(top, "win64.tmp"), os.path.join(top, "win64.tmpx")
            started = [subprocess.Popen(["sleep", "60"], env=dict(os.environ, TMPDIR=tmp),
                                        start_new_session=True)
                       for tmp in (folder, os.path.join(folder, "veko-wine-1", "tmp"), beside)]
            try:
                make.end_processes_of(folder)
                for process in started[:2]:
                    with contextlib.suppress(subprocess.TimeoutExpired):
                        process.wait(timeout=5)
                self.assertEqual([p.poll() is not None for p in started], [True, True, False])
            finally:
                for process in started:
                    process.kill()
                    process.wait()


    def test_processes_ended_by_their_command_line(self):
        """The release check's leftovers are ended by a path of its folder in
        their command line: a path beside the folder's is not one, and the
        caller, whose command line may name it too, is never ended."""
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "work")
            started = [subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)",
                                         path], start_new_session=True)
                       for path in (f"{folder}/gnupg", f"{folder}x/gnupg")]
            try:
                ended = processes.end(command=os.fsencode(folder + "/"), seconds=5)
                self.assertEqual(sorted(ended), [started[0].pid])
                self.assertEqual([p.poll() is not None for p in started], [True, False])
                self.assertNotIn(os.getpid(), processes.found(command=b""))
            finally:
                for process in started:
                    process.kill()
                    process.wait()


class ArchiveTest(unittest.TestCase):
    """The archives' bytes are their contents' alone: two folders of the same
    files, made in another order, at other times and under another umask,
    give the same tarball, zip and deb."""

    FILES = {"usr/bin/veko": (0o755, b"\x7fELF" + bytes(3000)), "usr/share/doc/veko/a": (0o644, b"a"),
             "usr/share/doc/veko/b": (0o644, b"")}

    def folder(self, top, names, mtime, umask):
        root = os.path.join(top, "veko-1.2.3-x")
        old = os.umask(umask)
        try:
            for name in names:
                mode, data = self.FILES[name]
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "wb") as f:
                    f.write(data)
                os.chmod(os.path.join(root, name), mode)
                os.utime(os.path.join(root, name), (mtime, mtime))
            for folder, _, _ in os.walk(root):
                os.chmod(folder, 0o755)
        finally:
            os.umask(old)
        return root

    def made(self, write, suffix, *extra):
        made = []
        with tempfile.TemporaryDirectory() as top:
            for index, (names, mtime, umask) in enumerate(
                    ((sorted(self.FILES), 1, 0o022), (sorted(self.FILES)[::-1], 2 ** 31, 0o077))):
                root = self.folder(os.path.join(top, str(index)), names, mtime, umask)
                path = os.path.join(top, f"{index}{suffix}")
                write(root, *extra, path, 1700000000)
                with open(path, "rb") as f:
                    made.append(f.read())
        return made

    def test_the_same_bytes_from_the_same_files(self):
        for write, suffix in ((archive.write_tar, ".tar.gz"), (archive.write_zip, ".zip")):
            with self.subTest(suffix=suffix):
                one, two = self.made(write, suffix)
                self.assertEqual(one, two)
        with zipfile.ZipFile(io.BytesIO(one)) as zipped:
            self.assertEqual([(i.filename, i.external_attr >> 16, i.date_time)
                              for i in zipped.infolist()],
                             [(f"veko-1.2.3-x/{n}", 0o100000 | self.FILES[n][0],
                               (2023, 11, 14, 22, 13, 20)) for n in sorted(self.FILES)])

    @unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is Debian's")
    def test_the_same_deb_from_the_same_files(self):
        fields = {"Package": "veko", "Version": "1.2.3", "Architecture": "amd64",
                  "Maintainer": "A <a@example.org>", "Description": "x\n y"}
        one, two = self.made(archive.write_deb, ".deb", fields)
        self.assertEqual(one, two)
        with tempfile.NamedTemporaryFile(suffix=".deb") as deb:
            deb.write(one)
            deb.flush()
            control = subprocess.run(["dpkg-deb", "-f", deb.name], check=True,
                                     capture_output=True, text=True).stdout
            listing = subprocess.run(["dpkg-deb", "-c", deb.name], check=True,
                                     capture_output=True, text=True).stdout.splitlines()
        # Six folders, the root among them, at 1 KiB each; 3 KiB, 1 KiB and none.
        self.assertEqual(control.splitlines()[:5], [
            "Package: veko", "Version: 1.2.3", "Architecture: amd64",
            "Maintainer: A <a@example.org>", "Installed-Size: 10"])
        self.assertTrue(all(" root/root " in line and " 2023-11-14 " in line
                            for line in listing))

    def test_a_member_replaced_keeps_the_rest(self):
        with tempfile.TemporaryDirectory() as top:
            root = self.folder(top, sorted(self.FILES), 1, 0o022)
            path, again = os.path.join(top, "a.zip"), os.path.join(top, "b.zip")
            archive.write_zip(root, path, 1700000000)
            archive.replace_in_zip(path, "veko-1.2.3-x/usr/bin/veko", b"signed", 1700000000)
            with open(os.path.join(root, "usr/bin/veko"), "wb") as f:
                f.write(b"signed")
            archive.write_zip(root, again, 1700000000)
            self.assertTrue(filecmp.cmp(path, again, shallow=False))
            with self.assertRaisesRegex(ValueError, "has no veko-1.2.3-x/veko.exe"):
                archive.replace_in_zip(path, "veko-1.2.3-x/veko.exe", b"", 1700000000)

class SysrootTest(unittest.TestCase):
    VERSIONS = [{"package": p, "architecture": a, "version": f"{p}-{a}"}
                for a in ("arm64", "armel") for p in sysroot.PACKAGES]

    def test_versions_given_are_the_architectures_own(self):
        for arch in ("arm64", "armel"):
            self.assertEqual(sysroot.wanted(arch, self.VERSIONS, {}),
                             [f"{p}:{arch}={p}-{arch}" for p in sysroot.PACKAGES])
        with self.assertRaisesRegex(sysroot.Failed, "no libc6 for arm64"):
            sysroot.wanted("arm64", [v for v in self.VERSIONS
                                     if (v["package"], v["architecture"]) != ("libc6", "arm64")],
                           {})
        # A record's versions, as a rebuild passes them: the build
        # machine's own packages have no architecture and are left out.
        self.assertEqual(sysroot.versions_of([("sed", None, "4.9-1"),
                                              ("libc6", "arm64", "2.36-9")]),
                         [{"package": "libc6", "architecture": "arm64", "version": "2.36-9"}])

    def test_malformed_versions_files_are_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "versions.json")
            for text in ("{}", "[1]", '[{"package": "libc6", "version": "1"}]', "[", ""):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                with self.assertRaises(sysroot.Failed, msg=text):
                    sysroot.read_versions(path)

    def test_the_record_names_the_source_and_its_version(self):
        for control, source in (
                ("Package: libc6-dev\nVersion: 2.36-9\nSource: glibc\n", ("glibc", "2.36-9")),
                ("Package: libc6\nVersion: 2.36-9+b1\nSource: glibc (2.36-9)\n",
                 ("glibc", "2.36-9")),
                ("Package: linux-libc-dev\nVersion: 6.1-1\n", ("linux-libc-dev", "6.1-1"))):
            found = sysroot.entry(control)
            self.assertEqual((found["source"], found["source_version"]), source)

    def test_absolute_links_point_within_the_sysroot(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "lib", "x"))
            os.makedirs(os.path.join(root, "usr", "lib", "x"))
            open(os.path.join(root, "lib", "x", "libm.so.6"), "w", encoding="utf-8").close()
            link = os.path.join(root, "usr", "lib", "x", "libm.so")
            os.symlink("/lib/x/libm.so.6", link)
            os.symlink("libm.so.6", os.path.join(root, "lib", "x", "libm.so"))
            # A link out of the sysroot on the way is not followed: the
            # target is the sysroot's own name, never the build machine's.
            os.symlink("../../../../etc", os.path.join(root, "lib", "out"))
            through = os.path.join(root, "usr", "lib", "x", "through")
            os.symlink("/lib/out/passwd", through)
            sysroot.relative_links(root)
            self.assertEqual(os.readlink(link), "../../../lib/x/libm.so.6")
            self.assertEqual(os.readlink(os.path.join(root, "lib", "x", "libm.so")), "libm.so.6")
            self.assertEqual(os.readlink(through), "../../../lib/out/passwd")
            os.symlink("/../../etc/passwd", os.path.join(root, "usr", "lib", "x", "escape"))
            with self.assertRaisesRegex(sysroot.Failed, "outside the sysroot"):
                sysroot.relative_links(root)

    def test_only_a_linux_targets_architecture_is_taken(self):
        # ARCH names a folder under the sysroots' one: nothing is made for
        # one that is not a target's.
        with tempfile.TemporaryDirectory() as folder:
            sysroots = os.path.join(folder, "sysroots")
            with mock.patch.dict(os.environ, {"VEKO_SYSROOTS": sysroots}):
                for arch in ("../x", "amd64/..", "", "arm"):
                    with self.subTest(arch=arch):
                        with self.assertRaisesRegex(sysroot.Failed, "Debian architecture"):
                            sysroot.sysroot(arch)
                        with contextlib.redirect_stderr(io.StringIO()):
                            self.assertEqual(sysroot.main([arch]), 1)
            self.assertEqual(os.listdir(folder), [])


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
            # The mode asked for, or none.
            ((1000, "dev", self.ALL, True, self.IDS, "unshare"), "unshare"),
            ((1000, "dev", self.ALL, True, self.IDS, "root"), "no root mode"),
            ((0, "root", self.ALL, True, ("root:1:2\n", "root:1:2\n"), "unshare"), "unshare"),
            ((0, "root", self.ALL, False, ("", ""), "unshare"), "user namespaces"),
            ((0, "root", self.ALL, True, ("", ""), "unshare"), "/etc/subuid"),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                how, why = rebuild.mode(*arguments)
                if expected in ("root", "unshare"):
                    self.assertEqual((how, why), (expected, ""))
                else:
                    self.assertIsNone(how)
                    self.assertIn(expected, why)


class RebuildCompareTest(unittest.TestCase):
    def test_sums_compared_line_for_line(self):
        """The same sums pass; another sum fails, saying to rebuild before
        signing where a zip is among what differs."""
        deb, zip_ = "1" * 64 + "  veko_3.1.0_amd64.deb", "2" * 64 + "  veko-3.1.0-win64.zip"
        cases = [([deb, zip_], None), (["3" * 64 + deb[64:], zip_], "differs"),
                 ([deb, "3" * 64 + zip_[64:]], "before signing")]
        for rebuilt, says in cases:
            with self.subTest(rebuilt=rebuilt), tempfile.TemporaryDirectory() as top:
                for folder, lines in (("release", [deb, zip_]), ("out", rebuilt)):
                    os.mkdir(os.path.join(top, folder))
                    with open(os.path.join(top, folder, "SHA256SUMS"), "w",
                              encoding="utf-8") as f:
                        f.write("".join(line + "\n" for line in lines))
                with contextlib.redirect_stdout(io.StringIO()), \
                        contextlib.redirect_stderr(io.StringIO()):
                    compare = lambda: rebuild.compare(  # noqa: E731
                        os.path.join(top, "release"), os.path.join(top, "out"), ["a"], ["a"])
                    if says is None:
                        compare()
                    else:
                        with self.assertRaisesRegex(rebuild.Refused, says) as refused:
                            compare()
                        self.assertEqual("before signing" in str(refused.exception),
                                         says == "before signing")


class VersionTest(unittest.TestCase):
    """release version, on a copy of the files it writes."""

    # Long enough to wrap, with a character the rpm's form must keep.
    CHANGE = ("The version command writes the version once, adds this entry to "
              "both changelogs and names the new version in every guide; 100% of it.")
    # Tue, 05 Jan 2027 00:00:00 +0000: a day of one digit, which
    # Debian's form writes as two and the rpm's must too.
    EPOCH = "1799107200"

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veko-version-test-")
        self.addCleanup(shutil.rmtree, self.root)
        for name in (model.DESCRIPTION, version.CHANGELOG, version.RECIPE, *model.GUIDES):
            os.makedirs(os.path.dirname(os.path.join(self.root, name)), exist_ok=True)
            shutil.copy(os.path.join(model.ROOT, name), os.path.join(self.root, name))
        self.old = model.version()
        environment = {k: v for k, v in os.environ.items() if k != "VEKO_MAINTAINER"}
        for patch in (mock.patch.object(model, "ROOT", self.root),
                      mock.patch.dict(os.environ, dict(environment, SOURCE_DATE_EPOCH=self.EPOCH),
                                      clear=True)):
            patch.start()
            self.addCleanup(patch.stop)

    def read(self, name):
        with open(os.path.join(self.root, name), encoding="utf-8") as f:
            return f.read()

    def snapshot(self):
        return {name: self.read(name) for name in
                (model.DESCRIPTION, version.CHANGELOG, version.RECIPE, *model.GUIDES)}

    def new_version(self):
        major, minor, patch = self.old.split(".")
        return f"{major}.{minor}.{int(patch) + 1}"

    def test_writes_the_version_its_entries_and_the_guides(self):
        new, before, description = self.new_version(), self.snapshot(), model.description()
        with mock.patch("sys.stdout", io.StringIO()):
            self.assertEqual(version.main([new, self.CHANGE, "A second item."]), 0)
        self.assertEqual((model.version(), model.description()), (new, description))
        # The description changes by its version's line alone.
        old_lines = before[model.DESCRIPTION].splitlines(keepends=True)
        new_lines = self.read(model.DESCRIPTION).splitlines(keepends=True)
        self.assertEqual(len(new_lines), len(old_lines))
        self.assertEqual([(a, b) for a, b in zip(old_lines, new_lines) if a != b],
                         [(f'version = "{self.old}"\n', f'version = "{new}"\n')])
        changelog = self.read(version.CHANGELOG)
        self.assertTrue(changelog.endswith(before[version.CHANGELOG]))
        entry = changelog[:-len(before[version.CHANGELOG])]
        self.assertTrue(entry.startswith(f"veko ({new}) unstable; urgency=medium\n\n  * The "))
        self.assertIn("\n  * A second item.\n\n -- the Veko developers <veko@example.org>  "
                      "Tue, 05 Jan 2027 00:00:00 +0000\n\n", entry)
        self.assertTrue(all(len(line) <= 80 for line in entry.splitlines()))
        self.assertGreater(len(entry.splitlines()), 6, "the long item wraps")
        if shutil.which("dpkg-parsechangelog"):
            parsed = subprocess.run(["dpkg-parsechangelog", "-l",
                                     os.path.join(self.root, version.CHANGELOG)],
                                    check=True, capture_output=True, text=True).stdout
            self.assertIn(f"\nVersion: {new}\n", parsed)
            self.assertIn("\nTimestamp: " + self.EPOCH + "\n", parsed)
        recipe = self.read(version.RECIPE)
        self.assertIn(f"\nVersion:        {new}\n", recipe)
        self.assertEqual(recipe.split("\n%changelog\n", 1)[1], self.rpm_changelog())
        for guide in model.GUIDES:
            self.assertEqual(self.read(guide), before[guide].replace(self.old, new), guide)
        self.assertIn(f"veko-{new}-win64.msi", self.read("README.md"))
        self.assertIn("ManifestVersion 1.6.0", self.read("RELEASING.md"))

    def rpm_changelog(self):
        """The copy's deb changelog in the recipe's form."""
        return check_changelogs.rpm_changelog(self.read(version.CHANGELOG))

    def test_a_description_it_does_not_declare_is_refused(self):
        text = self.read(model.DESCRIPTION)
        amd64 = 'debian = "amd64", '
        for changed, why in (
                (text.replace('version = "', 'Version = "'), "project gives not each"),
                (text.replace('product = "Veko32"\n', ""), "project gives not each"),
                (text.replace('product = "Veko32"', 'product = 32'), "as a string"),
                (text.replace('\ndescription = "', '\ndescription = " "\n# "'), "as a string"),
                (text + "\n[release]\nurl = \"x\"\n", "release is not a table it declares"),
                (text.replace("[packages]", "[package]"), "package is not a table it declares"),
                (text.replace(amd64, amd64 + 'vendor = "pc", '),
                 r"linux row 1: keys not declared \['vendor'\]"),
                (text.replace(amd64, ""), r"linux row 1: .*missing \['debian'\]"),
                (text.replace('cpus = ["cortex-a53"]', 'cpus = "cortex-a53"'), "cpus is not a list"),
                (text.replace('mode = "755"', 'mode = 755', 1), "mode is not a string"),
                (text.replace('{object = "prof-freq.o"', '{file = "prof-freq.o"'),
                 "objects is not a list"),
                ("version = 3.1.0\n", "is not TOML")):
            with self.subTest(why=why):
                with open(os.path.join(self.root, model.DESCRIPTION), "w", encoding="utf-8") as f:
                    f.write(changed)
                before = self.snapshot()
                with self.assertRaisesRegex(ValueError, why):
                    model.described()
                with mock.patch("sys.stderr", io.StringIO()) as stderr:
                    self.assertEqual(version.main([self.new_version(), "A change."]), 1)
                self.assertRegex(stderr.getvalue(), why)
                self.assertEqual(self.snapshot(), before)

    def test_refuses_and_writes_nothing(self):
        before = self.snapshot()
        major, minor, patch = self.old.split(".")
        for argv in ([self.old, "Again."], [f"{major}.{minor}.{int(patch) - 1}" if int(patch)
                                            else f"{int(major) - 1}.9.9", "Earlier."],
                     [f"{major}.{minor}", "Two parts."], [f"{self.old}.1", "Four parts."],
                     [f"0{self.new_version()}", "A leading zero."],
                     [f"{major}.{minor}.70000", "Beyond Windows's 16 bits."],
                     [self.new_version()], [self.new_version(), " "]):
            with self.subTest(argv=argv), mock.patch("sys.stderr", io.StringIO()):
                self.assertNotEqual(version.main(argv), 0)
                self.assertEqual(self.snapshot(), before)


class AddressTest(unittest.TestCase):
    def test_a_release_is_for_https_addresses_and_its_version_folder(self):
        home, folder = "https://example.org/veko/", "https://example.org/veko/3.1.0/"
        cases = [
            (("", ""), None), (("", home), None), ((folder, home), None),
            (("http://127.0.0.1:8080/r/3.1.0/", "http://localhost/"), None),
            (("", "http://example.org/veko/"), "VEKO_HOMEPAGE must be an https URL, not http"),
            (("", "ftp://example.org/"), "not ftp"),
            (("", "https://example.org/a b"), "plain"),
            (("", "https:///veko/"), "plain"),
            (("http://example.org/veko/3.1.0/", home), "VEKO_RELEASE_URL must be an https"),
            (("http://127.0.0.2/veko/3.1.0/", home), "not http"),
            (("https://example.org/veko/", home), "own folder, ending in /3.1.0/"),
            (("https://example.org/veko/3.1.0", home), "own folder"),
            (("https://example.org/veko/13.1.0/", home), "own folder"),
            ((folder, ""), "needs VEKO_HOMEPAGE"),
        ]
        for (url, homepage), expected in cases:
            with self.subTest(url=url, homepage=homepage):
                error = manifests.settings_error(url, homepage, "3.1.0")
                if expected is None:
                    self.assertIsNone(error)
                else:
                    self.assertIn(expected, error or "")


class InstallerCheckTest(unittest.TestCase):
    def test_a_members_name_is_never_a_path(self):
        """A zip's member named to climb out of the check's folder is not
        written anywhere."""
        with tempfile.TemporaryDirectory() as top, \
                mock.patch.object(tempfile, "tempdir", top), \
                contextlib.redirect_stdout(io.StringIO()):
            check_msi.check_summary("the installer", os.path.join(top, "none.msi"), "win64",
                                    "3.1.0", 0, {"../climbed.bat": b"x", "veko.exe": b"y"})
            self.assertEqual(os.listdir(top), [])


class HelpTest(unittest.TestCase):
    """--help, of the package and of each command, prints its usage on
    standard output and succeeds; an unknown command still fails."""

    def test_help(self):
        main = importlib.import_module("release.__main__")
        for command in [None, *main.MODULES]:
            with self.subTest(command=command):
                out, err = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                    status = main.main([command, "--help"] if command else ["--help"])
                self.assertEqual((status, err.getvalue()), (0, ""))
                self.assertRegex(out.getvalue(), r"Usage: |\n  [a-z]")
        with contextlib.redirect_stderr(io.StringIO()):
            self.assertEqual(main.main(["nothing"]), 2)


class EntryTest(unittest.TestCase):
    """The package runs every command with Debian's Python, isolated: a
    caller's Python settings (here a PYTHONPATH whose debian module fails)
    reach none of them."""

    def test_isolated(self):
        package = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release")
        with tempfile.TemporaryDirectory() as shadow:
            os.mkdir(os.path.join(shadow, "debian"))
            with open(os.path.join(shadow, "debian", "__init__.py"), "w",
                      encoding="utf-8") as f:
                f.write('raise ImportError("the caller\'s debian module")\n')
            done = subprocess.run([sys.executable, package, "sign"], capture_output=True,
                                  text=True, check=False,
                                  env=dict(os.environ, PYTHONPATH=shadow))
        self.assertIn("usage", done.stderr)
        self.assertNotIn("caller's debian module", done.stderr)


class WineStartTest(unittest.TestCase):
    """A run is started again only where wine alone spoke, on either stream,
    and the run failed: never where veko wrote anything of its own."""

    SHELL = (b"Application could not be started, or no application associated with the "
             b"specified file.\nShellExecuteEx failed: Internal error.\n")

    def test_start_failures(self):
        for status, stdout, stderr, expected in (
                (1, self.SHELL, b"", True),
                (1, b"", self.SHELL, True),
                (1, b"", b"wine: could not load kernel32.dll, status c0000135\n", True),
                (0, self.SHELL, b"", False),
                (1, b"", b"", False),
                (1, b"", b"Invalid number.\n", False),
                (1, self.SHELL + b"Octal        377\n", b"", False),
                (1, b"", b"wine client error:0: x\nInvalid number.\n", False)):
            with self.subTest(stdout=stdout, stderr=stderr, status=status):
                self.assertEqual(wine_prefix.failed_to_start(status, stdout, stderr), expected)


if __name__ == "__main__":
    unittest.main()
