# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Makes the release of the checked-out commit in OUTDIR, exactly the
artifacts the release's model names (release/model.py): the source tarball
and the source rpm; for each Linux target of release/veko.toml's linux table a deb, a
portable tarball and, for the targets with an rpm architecture, an rpm; a
zip and an installer (an MSI) for each Windows target of
release/veko.toml's windows table; the source of each version of the C library linked
in; the build record (veko-VERSION.buildinfo); the SBOM
(veko-VERSION.spdx.json); and SHA256SUMS for them all.

Each target is one pipeline, all of them at once: its preset's workflow,
which configures, builds and tests (natively, under qemu on the target's
baseline CPU models, or under wine), then the gate on what ran
(release/tested.py), then the packages made of that same build
(release/package.py: the deb, the archives, the rpm and the installer), so
that every executable the release ships is the one its tests ran. A test that fails, was left out
for a missing tool or was narrowed away stops the release. Signing is
release sign's, over the release directory this makes.

From the environment, all optional:
- VEKO_RELEASE_URL, where the release's files will be published (ending
  in /): winget's and scoop's manifests for the zips are written too, with
  VEKO_HOMEPAGE as their home page (scoop's, which must have one, is the
  release URL without it);
- VEKO_HOMEPAGE, the project's home page: the debs, the rpms and the
  manual page name it (nothing names one without it);
- VEKO_MAINTAINER, who publishes the packages, "name <address>"
  (the description's where it is not set, as the log says);
- VEKO_RELEASE_TESTS=off, for release rebuild alone, which compares a
  rebuild's bytes with a release whose tests ran: the tests are built but
  not run. A release made so is not one to publish.
The packages are built from the unpacked tarball, and every time stamp
comes from SOURCE_DATE_EPOCH (the last commit's time when it is not set),
so two runs on the same commit with the same toolchain give the same bytes
wherever and whenever they run, whatever the caller's umask, time zone,
locale and host name.

A statically linked cross target links the C library of a sysroot made
for it before its build is configured (release/sysroot.py), at apt's
candidate versions, or at those of the JSON file --sysroot-versions names
(as release rebuild gives the build record's).

Each target's pipeline is reported on standard output, a line as it
finishes. With --report FILE (a file outside OUTDIR, whose every file is
published), what each pipeline's gate found is written there too, as
JSON, once the pipelines are done, whether or not they passed: a list of
{"pipeline": NAME, "tested": the gate's finding (release/tested.py's
verdict, null where the gate did not run: the tests off, or the workflow
stopped before it), "packaged": whether its packages were finished}, in
the model's order.

Usage: python3 -m release make [--report FILE] [--sysroot-versions FILE] OUTDIR
                                        (a relative OUTDIR or FILE is the caller's)
       python3 -m release make --tools  (prints the commands it needs, a JSON list)
"""

import contextlib
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

from release import (buildinfo, glibc_source, manifests, model, package, processes, sysroot,
                     tested)

# Debian's own Python, whose version the build record names, runs the
# release and every step of it.
PYTHON = "/usr/bin/python3"
RELEASE = os.path.join(model.ROOT, "release")

# The caller's environment has no say in the bytes. Of its variables the
# release and its builds keep only these: where the tools are, the home and
# temporary directories (which change no byte), the settings a release
# honours (the model's), the rebuild's and the sysroots' own; and
# faketime's, so that the release check can move the clock, with the one
# clock its wrapper shares (without it, each process makes a clock of its
# own, which it takes away from the processes it started when it ends, and
# leaves behind when it is killed). CXXFLAGS, LDFLAGS, CC, CMAKE_GENERATOR
# and the like never reach a build, nor does a function the caller's shell
# exported.
ALLOWED = ("PATH", "HOME", "TMPDIR", "XDG_CACHE_HOME", *model.SETTINGS, "VEKO_RELEASE_TESTS",
           "VEKO_SYSROOTS", "FAKETIME", "FAKETIME_SHARED")
FAKETIME_PRELOAD = r"[^: ]*/libfaketime[A-Za-z]*\.so\.1"
# The signing settings are sign's; a releaser who sets them here expects a
# signed release, and gets none.
SIGNING = ("VEKO_GPG_KEY", "VEKO_SIGN_CERT")

# The one line a bad call is refused with.
USAGE = ("usage: python3 -m release make [--report FILE] [--sysroot-versions FILE] OUTDIR"
         " | --tools")

class Refused(Exception):
    """Why the release stops, as its one line on standard error says."""


# Pipelines say how they went as they end, each line whole.
PROGRESS = threading.Lock()


def progress(message):
    """Prints MESSAGE, for people, on standard output: the builds' own
    output goes to their logs."""
    with PROGRESS:
        print(f"release make: {message}", flush=True)


def debian_python():
    """Returns whether this is Debian's Python, isolated from the caller's
    Python settings and packages."""
    return (os.path.realpath(sys.executable) == os.path.realpath(PYTHON) and
            bool(sys.flags.isolated))


def scrub_environment():
    """Leaves of the process's environment only what ALLOWED keeps (and
    faketime's preload), with the umask, time zone and locale every release
    has: staging directories and files get the same permissions, the zip's
    DOS times (local times) the same zone, and sorting and messages the
    same locale."""
    for variable in SIGNING:
        if os.environ.get(variable):
            raise Refused(f"{variable} is read by release sign, which signs a release made here")
    kept = {name: os.environ[name] for name in ALLOWED if name in os.environ}
    preload = os.environ.get("LD_PRELOAD", "")
    if re.fullmatch(FAKETIME_PRELOAD, preload):
        kept["LD_PRELOAD"] = preload
    os.environ.clear()
    os.environ.update(kept, TZ="UTC", LC_ALL="C")
    os.umask(0o022)


def tools(host):
    """Returns the commands the release needs on a build machine of Debian
    architecture HOST: its own architecture is built natively, the other
    Linux targets with Debian's cross compilers, the Windows ones with
    MinGW-w64's: the suite table's make commands, whose packages the build
    record names, and the target tables' cross compilers."""
    return [*model.suite_commands("make"), *model.cross_compilers(host)]


def check_addresses(environment):
    """Refuses ENVIRONMENT's VEKO_RELEASE_URL and VEKO_HOMEPAGE where the
    manifests' rules (release/manifests.py) do not take them: https only,
    and the release URL the version's own folder."""
    why = manifests.settings_error(environment.get("VEKO_RELEASE_URL") or "",
                                   environment.get("VEKO_HOMEPAGE") or "", model.version())
    if why:
        raise Refused(why)


def check_maintainer(packager):
    """Refuses a PACKAGER that is not "name <address>"."""
    if not re.fullmatch(r"[^<>]+ <[^<>@ ]+@[^<>@ ]+>", packager):
        raise Refused('VEKO_MAINTAINER must be "name <address>"')


def check_commit():
    """Refuses a tree that is not a git checkout with every change
    committed: the release is the commit's."""
    if not os.path.exists(".git"):
        raise Refused("not a git checkout: the release is made from a commit")
    status = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"],
                            stdout=subprocess.PIPE, text=True, check=False)
    if status.returncode != 0:
        raise Refused("git status failed")
    if status.stdout:
        raise Refused("the work tree has uncommitted changes")


def piped(first, second, output=None):
    """Runs FIRST with its output into SECOND's input, SECOND's output into
    the file OUTPUT (or the caller's); refuses where either fails."""
    with contextlib.ExitStack() as files:
        sink = files.enter_context(open(output, "wb")) if output else None
        writer = subprocess.Popen(first, stdout=subprocess.PIPE)
        reader = subprocess.Popen(second, stdin=writer.stdout, stdout=sink)
        writer.stdout.close()
        if reader.wait() != 0 or writer.wait() != 0:
            raise Refused(f"{first[0]} | {second[0]} failed")


def make_source(stage, made, version, epoch):
    """Writes MADE's source tarball of VERSION: the commit's files only, in name
    order, owned by root, with EPOCH's time and no name or time in the gzip
    header. Returns the folder it unpacks to, as a user unpacks it."""
    name = model.source_folder(version)
    os.mkdir(os.path.join(stage, name))
    tarball = os.path.join(made, model.source_tarball(version))
    piped(["git", "archive", "--format=tar", "HEAD"],
          ["tar", "-x", "-C", os.path.join(stage, name)])
    piped(["tar", "-c", "-C", stage, "--format=gnu", "--sort=name", "--owner=0", "--group=0",
           "--numeric-owner", f"--mtime=@{epoch}", "--mode=u=rwX,go=rX", name],
          ["gzip", "-9n"], tarball)
    unpacked = os.path.join(stage, "unpacked")
    os.mkdir(unpacked)
    subprocess.run(["tar", "-xzf", tarball, "-C", unpacked], check=True)
    return os.path.join(unpacked, name)


class Pipeline(threading.Thread):
    """One target's pipeline, run beside the others, with its output in its
    log: its preset's workflow, which configures, builds and tests, and
    stops at the first step that fails, so that no build whose tests did
    not all pass is packaged; then the gate on what ran;
    then the packages made, the rpm from the source tarball in MADE.
    Without TESTING (VEKO_RELEASE_TESTS=off) the tests are built, not
    run. Its sysroot, where it links one, is made first, at VERSIONS (as
    sysroot.read_versions() returns them) or apt's candidates."""

    def __init__(self, pipeline, src, stage, made, testing, versions):
        super().__init__(daemon=True)
        self.pipeline, self.src, self.made, self.testing = pipeline, src, made, testing
        self.versions, self.env = versions, dict(os.environ, VEKO_TARGET=pipeline["target"])
        self.log = os.path.join(stage, f"{pipeline['name']}.log")
        # The pipeline's temporary folder, which every process it starts
        # inherits as TMPDIR (a wine prefix's too), so that what outlives it
        # is found by that alone, whoever started it.
        self.tmp = self.env["TMPDIR"] = os.path.join(stage, f"{pipeline['name']}.tmp")
        self.passed, self.stopped, self.process = False, False, None
        # What the gate found, and whether the packages were made.
        self.found, self.packaged = None, False
        self.process_lock = threading.Lock()

    def step(self, log, *command):
        """Runs one COMMAND of the pipeline in the source, with VEKO_TARGET
        naming its target (and VEKO_SYSROOT its sysroot); returns whether
        it passed."""
        with self.process_lock:
            if self.stopped:
                return False
            self.process = subprocess.Popen(
                command, cwd=self.src, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                process_group=0)
        return self.process.wait() == 0

    def steps(self, log):
        """Runs the pipeline's steps into LOG; returns whether all passed."""
        name, preset = self.pipeline["name"], self.pipeline["preset"]
        if self.pipeline["sysroot"]:
            try:
                self.env["VEKO_SYSROOT"] = sysroot.sysroot(self.pipeline["sysroot"],
                                                           self.versions)
            except (sysroot.Failed, OSError, subprocess.CalledProcessError) as error:
                log.write(f"no sysroot: {error}\n".encode())
                return False
            log.write(f"sysroot: {self.env['VEKO_SYSROOT']}\n".encode())
        if not self.testing:
            passed = (self.step(log, "cmake", "--preset", preset) and
                      self.step(log, "cmake", "--build", "--preset", preset))
            if passed:
                progress(f"{name}: tests built, not run (VEKO_RELEASE_TESTS=off)")
                self.finish(log)
                self.packaged = True
                progress(f"{name}: packaged")
            return passed
        if not self.step(log, "cmake", "--workflow", "--preset", preset):
            return False
        # The gate: every test of the build ran and passed, none narrowed
        # away; else no package of it is released.
        self.found = tested.verdict(os.path.join(self.src, self.pipeline["dir"]), self.src,
                                    self.pipeline["table"])
        gate = self.found["line"]
        log.write(f"{gate}\n".encode())
        if not self.found["accepted"]:
            progress(f"{name}: {gate}")
            return False
        self.finish(log)
        self.packaged = True
        progress(f"{name}: tested ({gate}), then packaged")
        return True

    def finish(self, log):
        """Makes the packages of the build (release/package.py),
        with the tools' output in LOG; raises where one is not made."""
        package.package(self.pipeline, self.src, self.made, model.maintainer(os.environ),
                        os.environ.get("VEKO_HOMEPAGE") or "",
                        int(os.environ["SOURCE_DATE_EPOCH"]), log)

    def run(self):
        """Runs the pipeline, and says so where it fails; then ends whatever
        it left running and removes its temporary folder."""
        os.mkdir(self.tmp)
        with open(self.log, "wb", buffering=0) as log:
            try:
                self.passed = self.steps(log)
            # Whatever goes wrong fails this pipeline alone, as its log says.
            except Exception as error:
                log.write(f"{error!r}\n".encode())
            finally:
                end_processes_of(self.tmp)
                shutil.rmtree(self.tmp, ignore_errors=True)
        if not self.passed:
            progress(f"{self.pipeline['name']}: FAILED")

    def stop(self):
        """Ends what the pipeline runs, and runs nothing more."""
        with self.process_lock:
            self.stopped = True
            if self.process and self.process.poll() is None:
                os.killpg(self.process.pid, signal.SIGTERM)


def end_processes_of(folder):
    """Ends every process whose TMPDIR is FOLDER or in it (a wine server
    that a test's prefix left, say): they were started for a pipeline that
    has ended."""
    mark = b"TMPDIR=" + os.fsencode(folder)
    processes.end(environment=lambda entry: entry == mark or entry.startswith(mark + b"/"))


def make_source_rpm(stage, made, version, spec, packager, homepage):
    """Writes MADE's source rpm of VERSION, the source rpm that the binary rpms name
    as theirs, from SPEC, the rpm recipe in the tarball, with paths
    relative to STAGE so that none is recorded; under fakeroot, so that its
    files are root's whoever makes it."""
    for folder in ("SOURCES", "SPECS"):
        os.makedirs(os.path.join(stage, "rpm", folder))
    shutil.copy(os.path.join(made, model.source_tarball(version)),
                os.path.join(stage, "rpm", "SOURCES"))
    shutil.copy(spec, os.path.join(stage, "rpm", "SPECS", "veko.spec"))
    defines = {"_topdir": "rpm", "packager": packager}
    if homepage:
        defines["veko_homepage"] = homepage
    defines.update({"_buildhost": "reproducible", "use_source_date_epoch_as_buildtime": "1",
                    "clamp_mtime_to_source_date_epoch": "1"})
    command = ["fakeroot", "rpmbuild", "-bs", "rpm/SPECS/veko.spec"]
    for key, value in defines.items():
        command += ["--define", f"{key} {value}"]
    done = subprocess.run(command, cwd=stage, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=False)
    if done.returncode != 0:
        sys.stderr.buffer.write(done.stdout)
        raise Refused("rpmbuild -bs failed; its log is above")
    shutil.copy(os.path.join(stage, "rpm", "SRPMS", model.source_rpm(version)), made)


def write_report(path, running):
    """Writes to PATH at once what each of the pipelines RUNNING found, as
    the module's usage says."""
    found = [{"pipeline": p.pipeline["name"], "tested": p.found, "packaged": p.packaged}
             for p in running]
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(found, f, indent=1)
    os.replace(path + ".part", path)


def run_pipelines(pipelines, src, stage, made, testing, versions, alongside, report=None):
    """Runs each of PIPELINES at once, their sysroots at VERSIONS, and
    ALONGSIDE() meanwhile; writes
    what they found to REPORT, where given; refuses, with the failed
    pipelines' logs, unless every one passed. None is left running when
    this returns."""
    running = [Pipeline(pipeline, src, stage, made, testing, versions)
               for pipeline in pipelines]
    try:
        for pipeline in running:
            pipeline.start()
        alongside()
        for pipeline in running:
            pipeline.join()
    finally:
        for pipeline in running:
            pipeline.stop()
        for pipeline in running:
            if pipeline.is_alive():
                pipeline.join()
    if report:
        write_report(report, running)
    failed = [pipeline for pipeline in running if not pipeline.passed]
    for pipeline in failed:
        with open(pipeline.log, "rb") as f:
            sys.stderr.buffer.write(f.read())
    if failed:
        names = " ".join(pipeline.pipeline["name"] for pipeline in failed)
        raise Refused(f"the pipeline of {names} failed; its log is above")


def glibc_versions(src):
    """Returns each version of the C library linked into a build of SRC, in
    order."""
    builds = [os.path.dirname(path)
              for path in glob.glob(os.path.join(src, "build*", "components.json"))]
    return sorted({version for version in map(package.glibc_version, builds) if version})


def publish(out, artifacts, src, made, homepage, glibc):
    """Puts every one of ARTIFACTS in OUT where the model says it is made: a
    target's packages in its build under SRC, the rest in MADE; the
    manifests (for a release URL) and the SBOM are written there, about the
    files there; then SHA256SUMS, last, once every artifact is in place.
    Refuses an OUT that then holds anything else."""
    os.makedirs(out, exist_ok=True)
    for file in ("SHA256SUMS", "SHA256SUMS.asc"):
        if os.path.lexists(os.path.join(out, file)):
            os.remove(os.path.join(out, file))
    names = [artifact["name"] for artifact in artifacts]
    for artifact in artifacts:
        if artifact["kind"] in ("manifest", "sbom"):
            continue
        folder = os.path.join(src, artifact["dir"]) if artifact["kind"] == "binary" else made
        if not os.path.isfile(os.path.join(folder, artifact["name"])):
            raise Refused(f"{artifact['name']} was not made")
        shutil.copy(os.path.join(folder, artifact["name"]), out)
    url = os.environ.get("VEKO_RELEASE_URL")
    if url and subprocess.run([PYTHON, "-I", RELEASE, "manifests", out, src, url, homepage],
                              stdout=subprocess.DEVNULL, check=False).returncode != 0:
        raise Refused("the manifests could not be written")
    if subprocess.run([PYTHON, "-I", RELEASE, "sbom", out, src, *glibc],
                      check=False).returncode != 0:
        raise Refused("the SBOM could not be written")
    for name in names:
        if not os.path.isfile(os.path.join(out, name)):
            raise Refused(f"{name} was not written")
    extra = sorted(set(os.listdir(out)) - set(names))
    if extra:
        raise Refused(f"{out} holds what the release does not: {' '.join(extra)}")
    with open(os.path.join(out, "SHA256SUMS.part"), "wb") as f:
        subprocess.run(["sha256sum", *names], cwd=out, stdout=f, check=True)
    os.replace(os.path.join(out, "SHA256SUMS.part"), os.path.join(out, "SHA256SUMS"))


def record_environment():
    """Returns the settings that reach the builds, as the build record
    lists them: the time, the locale and the zone every release has, then
    the model's settings that are set. The home, temporary and tool
    directories are left out: they change no byte."""
    environment = {"SOURCE_DATE_EPOCH": os.environ["SOURCE_DATE_EPOCH"],
                   **model.FIXED_ENVIRONMENT}
    environment.update({name: os.environ[name] for name in model.SETTINGS
                        if name != "SOURCE_DATE_EPOCH" and os.environ.get(name)})
    return environment


def make(out, needed, stage, versions, report=None):
    """Makes the release in OUT, with the commands NEEDED, staging in
    STAGE, its sysroots at VERSIONS (None for apt's candidates), with what
    the pipelines found in REPORT, where given."""
    testing = (os.environ.get("VEKO_RELEASE_TESTS") or "on") == "on"
    if testing:
        # Every test runs: a tool missing fails the target's configure, as
        # under CI.
        os.environ["VEKO_ALL_TESTS"] = "on"
    homepage = os.environ.get("VEKO_HOMEPAGE") or ""
    packager = model.maintainer(os.environ)
    if not os.environ.get("SOURCE_DATE_EPOCH"):
        os.environ["SOURCE_DATE_EPOCH"] = subprocess.run(
            ["git", "log", "-1", "--format=%ct"], stdout=subprocess.PIPE, text=True,
            check=True).stdout.strip()
    version = model.version()
    # What the release makes outside the targets' builds, as it is made.
    made = os.path.join(stage, "made")
    os.mkdir(made)
    src = make_source(stage, made, version, os.environ["SOURCE_DATE_EPOCH"])
    if not os.environ.get("VEKO_MAINTAINER"):
        progress(f"no VEKO_MAINTAINER: the packages name the project's own maintainer, "
                 f"{packager}")
    pipelines = model.pipelines(model.host_architecture())

    def source_rpm():
        """The source rpm, made while the pipelines run."""
        make_source_rpm(stage, made, version, os.path.join(src, "packaging", "rpm", "veko.spec"),
                        packager, homepage)
        progress(f"source: {model.source_tarball(version)} and {model.source_rpm(version)}")

    run_pipelines(pipelines, src, stage, made, testing, versions, source_rpm, report)
    # The complete corresponding source of each version of the C library
    # linked in, as its licence asks of a release that embeds it.
    glibc = glibc_versions(src)
    for glibc_version in glibc:
        file = model.glibc_source(glibc_version)
        try:
            glibc_source.write(glibc_version, os.path.join(made, file),
                               os.environ["SOURCE_DATE_EPOCH"])
        except (ValueError, OSError, subprocess.CalledProcessError) as error:
            raise Refused(f"no source for glibc {glibc_version}: {error}") from error
        progress(f"glibc {glibc_version}: {file}")
    try:
        buildinfo.write(os.path.join(made, model.record_name(version)),
                        os.path.join(made, model.source_tarball(version)), version,
                        record_environment(),
                        needed, [os.path.join(src, p["dir"]) for p in pipelines])
    except (ValueError, OSError) as error:
        raise Refused(f"the build record could not be written: {error}") from error
    progress(f"build record: {model.record_name(version)}")
    artifacts = model.artifacts(version, model.host_architecture(), glibc,
                                bool(os.environ.get("VEKO_RELEASE_URL")))
    publish(out, artifacts, src, made, homepage, glibc)
    print(f"release {version} in {out}:")
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as f:
        print(f.read(), end="", flush=True)
    for line in unpublishable(os.environ):
        progress(line)


def unpublishable(environment):
    """What a release made with ENVIRONMENT's settings lacks of what the
    README promises its users, a line each (none where it lacks nothing):
    said last, where the maintainer reads it."""
    lines = []
    if not environment.get("VEKO_RELEASE_URL"):
        lines.append("note: no VEKO_RELEASE_URL, so this release holds no winget or scoop "
                     "manifests and no LICENSE beside them, and cannot be published to "
                     "winget or scoop")
    if not environment.get("VEKO_HOMEPAGE"):
        lines.append("note: no VEKO_HOMEPAGE, so its packages name no home page, where the "
                     "README sends users for the key's fingerprint")
    if lines:
        lines.append("note: `python3 -m release check --publishable OUTDIR` refuses it")
    return lines


def checked(argv):
    """Refuses a bad call (ARGV, the module's usage) or a machine or tree
    the release cannot be made on; returns OUTDIR (None for --tools) and
    the commands the release runs."""
    scrub_environment()
    if len(argv) != 1 or not argv[0]:
        raise Refused(USAGE)
    os.chdir(model.ROOT)
    needed = tools(model.host_architecture())
    if argv[0] == "--tools":
        return None, needed
    for tool in needed:
        if not shutil.which(tool):
            raise Refused(f"{tool} not found")
    if (os.environ.get("VEKO_RELEASE_TESTS") or "on") not in ("on", "off"):
        raise Refused("VEKO_RELEASE_TESTS is on or off")
    check_addresses(os.environ)
    check_maintainer(model.maintainer(os.environ))
    check_commit()
    return argv[0], needed


def options(argv):
    """Returns the files of ARGV's leading --report FILE and
    --sysroot-versions FILE, in either order (absolute, as the caller meant
    them; None for one not given), and the arguments after them; refuses
    them given with --tools, and a report inside OUTDIR, which is published
    whole."""
    given = {"--report": None, "--sysroot-versions": None}
    while argv[:1] and argv[0] in given and given[argv[0]] is None:
        if len(argv) < 2 or not argv[1]:
            raise Refused(USAGE)
        given[argv[0]], argv = os.path.abspath(argv[1]), argv[2:]
    report = given["--report"]
    if any(given.values()) and (len(argv) != 1 or not argv[0] or argv[0] == "--tools"):
        raise Refused(USAGE)
    if report and os.path.commonpath([report, os.path.abspath(argv[0])]) == \
            os.path.abspath(argv[0]):
        raise Refused(f"the report {report} is in OUTDIR, whose every file is published")
    return report, given["--sysroot-versions"], argv


def sysroot_versions(path):
    """Returns the sysroots' versions of the JSON file at PATH; refuses a
    file that does not hold them."""
    try:
        return sysroot.read_versions(path)
    except sysroot.Failed as error:
        raise Refused(f"--sysroot-versions: {error}") from error


def stopped(signal_number, _frame):
    """Ends the release on a signal, as on an error: what it started ends,
    and its staging folder goes."""
    raise SystemExit(128 + signal_number)


def main(argv):
    """Makes the release ARGV asks for (the module's usage); returns the
    status."""
    if not debian_python():
        # The package's entry point runs every command with it, where it is.
        print(f"release make: {PYTHON}, Debian's Python, not found", file=sys.stderr)
        return 1
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stopped)
    try:
        # A relative OUTDIR or FILE is the caller's.
        report, versions_file, argv = options(argv)
        versions = sysroot_versions(versions_file) if versions_file else None
        out = os.path.abspath(argv[0]) if len(argv) == 1 and argv[0] else None
        outdir, needed = checked(argv)
        if outdir is None:
            print(json.dumps(needed))
            return 0
        stage = tempfile.mkdtemp()
        try:
            make(out, needed, stage, versions, report)
        finally:
            shutil.rmtree(stage, ignore_errors=True)
    except Refused as error:
        print(f"release make: {error}", file=sys.stderr)
        return 1
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        print(f"release make: {error}", file=sys.stderr)
        return 1
    return 0
