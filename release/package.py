# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Finishes the packages of one target's build after CPack made its debs,
portable tarballs and zips, in the order the model lists them
(release/model.py): each deb, tarball and zip is written again so that
its bytes depend on its contents alone (release/archive.py); a target with
an rpm architecture gets its rpm, built by the one rpm recipe
(packaging/rpm/veko.spec) from this build's files; and a Windows target
gets its installer of the zip's folder (release/msi.py). Each lands in the
build directory, beside CPack's.

release make runs this on each target's build once its tests passed; the
release check runs it on the builds of a later version.

From the environment: SOURCE_DATE_EPOCH, which must be set, and
VEKO_MAINTAINER and VEKO_HOMEPAGE, as for release make.

Usage: python3 -m release package BUILD_DIR SOURCES
  BUILD_DIR  a target's build of this tree, where the model's pipeline
             puts it (build, build-linux-ARCH, build-TARGET)
  SOURCES    the folder of the release's source tarball, which the rpm
             recipe unpacks
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from release import archive, model, msi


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
    """Finishes the packages of PIPELINE's build of SRC (see the module's
    description), with the source tarball in SOURCES, PACKAGER and HOMEPAGE
    as the packages name them and EPOCH their time; tools' output goes to
    LOG. Raises ValueError, OSError or subprocess.CalledProcessError where
    a package is not made."""
    build = os.path.join(src, pipeline["dir"])
    for item in model.target_artifacts(model.version(), model.host_architecture()):
        if item["dir"] != pipeline["dir"]:
            continue
        path = os.path.join(build, item["name"])
        if item["container"] == "deb":
            archive.normalize_deb(path)
        elif item["container"] == "tarball":
            archive.normalize_tar(path, epoch)
        elif item["container"] == "zip":
            archive.normalize_zip(path, epoch)
        elif item["container"] == "rpm":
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
    if len(argv) != 2 or not epoch.isdigit():
        print(__doc__.split("Usage: ")[1].rstrip(), file=sys.stderr)
        return 2
    try:
        package(pipeline_of(argv[0]), model.ROOT, os.path.abspath(argv[1]),
                model.maintainer(os.environ), os.environ.get("VEKO_HOMEPAGE") or "",
                int(epoch))
    except (ValueError, OSError) as error:
        print(f"release package: {error}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"release package: {error.cmd[0]} failed", file=sys.stderr)
        return 1
    return 0
