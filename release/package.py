# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Makes the packages of one target's build, in the order the model lists
them (release/model.py), each of the files the build's install rules put
in place for it: a Linux target's deb (with dpkg-deb) and portable
tarball, and its rpm where it has an rpm architecture, built by the one rpm
recipe (packaging/rpm/veko.spec) from this build's files; a Windows
target's zip and its installer of the zip's folder (release/msi.py). The
archives' bytes depend on their contents alone (release/archive.py). Each
lands in the build directory.

release make runs this on each target's build once its tests passed; the
release check runs it on the builds of a later version.

From the environment: SOURCE_DATE_EPOCH, which must be set, and
VEKO_MAINTAINER and VEKO_HOMEPAGE, as for release make.

Usage: python3 -m release package BUILD_DIR [SOURCES]
  BUILD_DIR  a target's build of this tree, where the model's pipeline
             puts it (build, build-linux-ARCH, build-TARGET)
  SOURCES    the folder of the release's source tarball, which the rpm
             recipe unpacks; without it no rpm is made
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from release import archive, model, msi, policy


def rpm_arch(target):
    """Returns the rpm architecture of Linux TARGET, or "-" for none."""
    return next(row["rpm"] for row in model.rows("linux") if row["debian"] == target)


def glibc_version(build):
    """Returns the version of the C library linked into BUILD's executable,
    as its components.json says, or None where none is."""
    versions = [c[1] for c in model.read_components(os.path.join(build, "components.json"))
                if c[0] == "glibc"]
    return versions[0] if versions else None


def rpm(build, src, arch, sources, packager, homepage, log=None):
    """Builds BUILD's rpm for rpm architecture ARCH with SRC's rpm recipe,
    which unpacks the source tarball in SOURCES, into BUILD; returns its
    path. rpmbuild knows none of Debian's packages, so no build requirement
    is checked; its output goes to LOG."""
    topdir = os.path.join(build, "rpmbuild")
    shutil.rmtree(topdir, ignore_errors=True)
    defines = {"_topdir": topdir, "_sourcedir": sources, "veko_build_dir": build,
               "packager": packager}
    glibc = glibc_version(build)
    if glibc:
        defines["veko_glibc_version"] = glibc
    if homepage:
        defines["veko_homepage"] = homepage
    command = ["rpmbuild", "-bb", "--nodeps", "--target", arch]
    for key, value in defines.items():
        command += ["--define", f"{key} {value}"]
    command.append(os.path.join(src, "packaging", "rpm", "veko.spec"))
    subprocess.run(command, cwd=build, stdout=log, stderr=subprocess.STDOUT if log else None,
                   check=True)
    name = model.rpm_name(model.version(), arch)
    made = os.path.join(topdir, "RPMS", arch, name)
    if not os.path.isfile(made):
        raise ValueError(f"rpmbuild made no {made}")
    shutil.copy(made, os.path.join(build, name))
    return os.path.join(build, name)


def install(build, component, prefix, strip, log=None):
    """Installs BUILD's install COMPONENT into PREFIX, its executable
    stripped where STRIP; the tool's output goes to LOG."""
    command = ["cmake", "--install", build, "--component", component, "--prefix", prefix]
    subprocess.run(command + (["--strip"] if strip else []), check=True, stdout=log,
                   stderr=subprocess.STDOUT if log else None)


def depends(executable, interpreter):
    """Returns the Depends of a deb holding EXECUTABLE: none for a static
    one; for a dynamic one the C library, from the newest symbol version it
    needs of it. Raises ValueError for one that needs another library than
    the C library's (its INTERPRETER, the dynamic loader, among them),
    which the field would not name."""
    dynamic = subprocess.run(["readelf", "-dW", executable], check=True,
                             capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    if not needed:
        return None
    others = sorted(set(needed) - {"libc.so.6", "libm.so.6", os.path.basename(interpreter)})
    if others:
        raise ValueError(f"{executable} needs {', '.join(others)}, which no Depends names")
    versions = subprocess.run(["readelf", "-VW", executable], check=True,
                              capture_output=True, text=True).stdout
    newest = max((tuple(int(p) for p in v.split(".")) for v in
                  re.findall(r"Name: GLIBC_([0-9.]+)", versions)), default=None)
    if newest is None:
        raise ValueError(f"no C library version read from {executable}")
    return f"libc6 (>= {'.'.join(map(str, newest))})"


def deb_fields(build, arch, executable, packager, homepage):
    """Returns the control fields of BUILD's deb for Debian architecture
    ARCH holding EXECUTABLE, in their order, as Debian's policy gives them;
    a package that embeds statically linked code names the source packages
    it was built from, at their exact versions (Built-Using)."""
    project = model.project()
    summary = project["description"][:1].lower() + project["description"][1:]
    long = "\n".join(f" {line}" if line else " ." for line in
                     project["long_description"].splitlines())
    built_using = sorted({f"{c[3]} (= {c[4]})" for c in
                          model.read_components(os.path.join(build, "components.json"))
                          if c[3] != "NOASSERTION"})
    fixed = policy.DEB_CONTROL_VALUES
    fields = {"Package": fixed["Package"], "Version": model.version(), "Architecture": arch,
              "Maintainer": packager}
    row = next(row for row in model.rows("linux") if row["debian"] == arch)
    needs = depends(executable, row["interpreter"])
    if needs:
        fields["Depends"] = needs
    fields.update({"Section": fixed["Section"], "Priority": fixed["Priority"]})
    if homepage:
        fields["Homepage"] = homepage
    if built_using:
        fields.update({"Source": fixed["Source"], "Built-Using": ", ".join(built_using)})
    fields["Description"] = f"{summary}\n{long}"
    return fields


def deb(build, arch, path, packager, homepage, epoch, log=None):
    """Writes BUILD's deb for Debian architecture ARCH to PATH: the system's
    layout and lintian's overrides."""
    with tempfile.TemporaryDirectory(prefix="veko-staged-deb-") as stage:
        root = os.path.join(stage, "root")
        for component in ("system", "lintian"):
            install(build, component, os.path.join(root, "usr"), True, log)
        os.chmod(root, 0o755)
        fields = deb_fields(build, arch, os.path.join(root, "usr", "bin", "veko"),
                            packager, homepage)
        archive.write_deb(root, fields, path, epoch)


def folder_archive(build, component, path, epoch, log=None):
    """Writes BUILD's install COMPONENT, in the one folder PATH's name
    names, to the tarball or zip PATH; a Linux executable is stripped, a
    Windows one was when it was linked, so that it can be signed after it
    is zipped."""
    zipped = path.endswith(".zip")
    with tempfile.TemporaryDirectory(prefix="veko-staged-archive-") as stage:
        root = os.path.join(stage, os.path.basename(path)[:-len(".zip" if zipped else ".tar.gz")])
        install(build, component, root, not zipped, log)
        (archive.write_zip if zipped else archive.write_tar)(root, path, epoch)


def installer(zip_path, target, out, packager, homepage, epoch, log=None):
    """Writes to OUT Windows TARGET's installer of the folder the zip at
    ZIP_PATH unpacks to; the output of a tool that fails goes to LOG."""
    folder = tempfile.mkdtemp(prefix="veko-package-")
    try:
        with zipfile.ZipFile(zip_path) as zipped:
            zipped.extractall(folder)
        top = os.path.join(folder, os.path.basename(zip_path)[:-len(".zip")])
        msi.build(top, target, out, packager, homepage, epoch)
    except subprocess.CalledProcessError as error:
        said = f"{' '.join(error.cmd)} failed:\n{error.stdout or ''}{error.stderr or ''}"
        (log or sys.stderr.buffer).write(said.encode())
        raise
    finally:
        shutil.rmtree(folder)


def package(pipeline, src, sources, packager, homepage, epoch, log=None):
    """Makes the packages of PIPELINE's build of SRC (see the module's
    description), with the source tarball in SOURCES (None for no rpm),
    PACKAGER and HOMEPAGE as the packages name them and EPOCH their time;
    tools' output goes to LOG. Raises ValueError, OSError or
    subprocess.CalledProcessError where a package is not made."""
    build = os.path.join(src, pipeline["dir"])
    for item in model.target_artifacts(model.version(), model.host_architecture()):
        if item["dir"] != pipeline["dir"]:
            continue
        path = os.path.join(build, item["name"])
        if item["container"] == "deb":
            deb(build, pipeline["target"], path, packager, homepage, epoch, log)
        elif item["container"] == "tarball":
            folder_archive(build, "portable", path, epoch, log)
        elif item["container"] == "zip":
            folder_archive(build, "windows", path, epoch, log)
        elif item["container"] == "rpm" and sources:
            rpm(build, src, rpm_arch(pipeline["target"]), sources, packager, homepage, log)
        elif item["container"] == "msi":
            zip_path = os.path.join(build, f"{item['name'][:-len('.msi')]}.zip")
            installer(zip_path, pipeline["target"], path, packager, homepage, epoch, log)


def pipeline_of(build):
    """Returns the model's pipeline whose build directory is BUILD, in this
    tree; raises ValueError where none is."""
    for pipeline in model.pipelines(model.host_architecture()):
        if os.path.realpath(os.path.join(model.ROOT, pipeline["dir"])) == \
                os.path.realpath(build):
            return pipeline
    raise ValueError(f"{build} is no target's build directory of {model.ROOT}")


def main(argv):
    """Finishes the packages ARGV asks for (the module's usage); returns
    the status."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if len(argv) not in (1, 2) or not epoch.isdigit():
        print(__doc__.split("Usage: ")[1].rstrip(), file=sys.stderr)
        return 2
    try:
        package(pipeline_of(argv[0]), model.ROOT,
                os.path.abspath(argv[1]) if len(argv) == 2 else None,
                model.maintainer(os.environ), os.environ.get("VEKO_HOMEPAGE") or "",
                int(epoch))
    except (ValueError, OSError) as error:
        print(f"release package: {error}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"release package: {error.cmd[0]} failed", file=sys.stderr)
        return 1
    return 0
