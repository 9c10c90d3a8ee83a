# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""Signs a release that `release make` made, in its directory: the only
code that sees the keys. SHA256SUMS must hold for every file first. Then,
with a code-signing certificate, each zip's veko.exe is Authenticode-signed
(SHA-256) with the release's SOURCE_DATE_EPOCH (its build record's) as the
signing time and put back in its zip; each installer, once it is shown to
be the one its zip's folder makes, is made again with the signed veko.exe
and signed itself; and what names their bytes is written again: the
package managers' manifests, the SBOM and SHA256SUMS. With a gpg key,
SHA256SUMS.asc, an armoured detached signature of SHA256SUMS, is written
last.

From the environment, one of the two at least:
- VEKO_SIGN_CERT, a PKCS#12 file, and VEKO_SIGN_PASSWORD_FILE, the file of
  its password; with VEKO_SIGN_TSA, an RFC 3161 time-stamp authority's
  http(s) URL, each signature is time-stamped there, so that it outlives
  the certificate (and carries that authority's time);
- VEKO_GPG_KEY, a key of the releaser's keyring (GNUPGHOME), its
  passphrase read from the file VEKO_GPG_PASSPHRASE_FILE if it needs one.
Passphrases and passwords are passed as files, never on a command line.

Usage: python3 -m release sign RELEASE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from release import archive, model, record

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))


class Refusal(Exception):
    """What stops the signing: its one line for standard error."""


def step(env, *args):
    """Runs the release's command ARGS (python3 -I release ARGS) in the
    environment ENV; returns whether it succeeded."""
    return subprocess.run([PYTHON, "-I", HERE, *args], check=False, env=env).returncode == 0


def check_settings(env):
    """Refuses a signing the environment ENV does not make possible."""
    if not env.get("VEKO_SIGN_CERT") and not env.get("VEKO_GPG_KEY"):
        raise Refusal("nothing to sign with: set VEKO_SIGN_CERT or VEKO_GPG_KEY")
    if env.get("VEKO_SIGN_CERT"):
        if not (os.path.isfile(env["VEKO_SIGN_CERT"]) and
                os.path.isfile(env.get("VEKO_SIGN_PASSWORD_FILE", ""))):
            raise Refusal("VEKO_SIGN_CERT needs VEKO_SIGN_PASSWORD_FILE, and both must be files")
        if not shutil.which("osslsigncode"):
            raise Refusal("osslsigncode not found")
    if env.get("VEKO_SIGN_TSA") and not re.fullmatch(r"https?://\S+", env["VEKO_SIGN_TSA"]):
        raise Refusal("VEKO_SIGN_TSA must be an http or https URL")
    if env.get("VEKO_GPG_KEY") and not shutil.which("gpg"):
        raise Refusal("gpg not found")


def check_release(release):
    """Refuses a release that is signed already or whose SHA256SUMS does not
    hold."""
    if os.path.exists(os.path.join(release, "SHA256SUMS.asc")):
        raise Refusal(f"{release} is signed already")
    held = subprocess.run(["sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS"],
                          cwd=release, check=False, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    if held.returncode != 0:
        raise Refusal(f"{release}/SHA256SUMS does not hold for its files")


class Signer:
    """The Authenticode signing of a release's zips and installers, with the
    settings of its record, in the work folder WORK."""

    def __init__(self, release, version, settings, env, work):
        self.release, self.version, self.work = release, version, work
        self.env = env
        self.homepage = settings.get("VEKO_HOMEPAGE", "")
        self.contact = model.maintainer({"VEKO_MAINTAINER": settings.get("VEKO_MAINTAINER", "")})
        # The zips, and the installers of their folders, as the model names
        # them; each zip holds its folder.
        self.packages = [(a["name"], a["target"], a["container"])
                         for a in model.artifacts(version, model.host_architecture())
                         if a["container"] in ("zip", "msi")]
        if not any(container == "zip" for _, _, container in self.packages):
            raise Refusal("the model names no zip")

    def installer_of(self, target):
        """The name of TARGET's installer, or None where it has none."""
        return next((name for name, t, container in self.packages
                     if t == target and container == "msi"), None)

    def installer(self, folder, target, out):
        """Writes the installer of FOLDER to OUT, as the release makes it."""
        if not step(self.env, "msi", folder, target, out, self.contact,
                    *([self.homepage] if self.homepage else [])):
            raise Refusal(f"the installer of {target} could not be made")

    def authenticode(self, source, out):
        """Writes SOURCE (an executable or an installer) signed to OUT."""
        timestamp = ["-ts", self.env["VEKO_SIGN_TSA"]] if self.env.get("VEKO_SIGN_TSA") else []
        log = os.path.join(self.work, "osslsigncode.log")
        with open(log, "w", encoding="utf-8") as f:
            done = subprocess.run(
                ["osslsigncode", "sign", "-pkcs12", self.env["VEKO_SIGN_CERT"], "-readpass",
                 self.env["VEKO_SIGN_PASSWORD_FILE"], "-h", "sha256", "-n", "veko", "-time",
                 self.env["SOURCE_DATE_EPOCH"], *timestamp, "-in", source, "-out", out],
                stdout=f, stderr=subprocess.STDOUT, check=False, env=self.env)
        if done.returncode != 0:
            with open(log, encoding="utf-8", errors="replace") as f:
                sys.stderr.write(f.read())
            raise Refusal(f"osslsigncode could not sign {source}")

    def zips(self):
        """The zips with their targets."""
        return [(name, target) for name, target, container in self.packages
                if container == "zip"]

    def check_installers(self):
        """Unpacks each zip into the work folder and refuses an installer
        that its folder does not make, byte for byte, before any is signed."""
        for name, target in self.zips():
            if subprocess.run(["unzip", "-q", os.path.join(self.release, name)], cwd=self.work,
                              check=False).returncode != 0:
                raise Refusal(f"{name} could not be unpacked")
            folder = os.path.join(self.work, name[:-len(".zip")])
            if not os.path.isfile(os.path.join(folder, "veko.exe")):
                raise Refusal(f"{name} has no {name[:-len('.zip')]}/veko.exe")
            msi = self.installer_of(target)
            if not msi:
                continue
            made = os.path.join(self.work, "veko.msi")
            self.installer(folder, target, made)
            if not same_bytes(made, os.path.join(self.release, msi)):
                raise Refusal(f"{msi} is not the installer of {name}'s folder")

    def sign(self):
        """Signs each zip's veko.exe and puts it back, and makes and signs
        the installer of the signed folder."""
        for name, target in self.zips():
            folder = os.path.join(self.work, name[:-len(".zip")])
            member = f"{name[:-len('.zip')]}/veko.exe"
            signed_exe = os.path.join(self.work, "veko.signed.exe")
            zip_path = os.path.join(self.release, name)
            self.authenticode(os.path.join(self.work, member), signed_exe)
            with open(signed_exe, "rb") as f:
                archive.replace_in_zip(zip_path, member, f.read(),
                                       int(self.env["SOURCE_DATE_EPOCH"]))
            print(f"sign.py: {name}: veko.exe signed", flush=True)
            msi = self.installer_of(target)
            if msi:
                os.replace(signed_exe, os.path.join(self.work, member))
                made = os.path.join(self.work, "veko.msi")
                self.installer(folder, target, made)
                self.authenticode(made, os.path.join(self.work, "veko.signed.msi"))
                shutil.move(os.path.join(self.work, "veko.signed.msi"),
                            os.path.join(self.release, msi))
                print(f"sign.py: {msi}: made with the signed veko.exe, and signed", flush=True)
            shutil.rmtree(folder)
            for left in os.listdir(self.work):
                if left.startswith("veko") and left.endswith((".exe", ".msi")):
                    os.remove(os.path.join(self.work, left))

    def refresh(self):
        """Writes again what names the zips' bytes: the manifests, the SBOM
        and SHA256SUMS."""
        if os.path.isfile(os.path.join(self.release, "veko.json")):
            if not step(self.env, "manifests", "--refresh", self.release):
                raise Refusal("the manifests could not be rewritten")
        if not step(self.env, "sbom", "--refresh", self.release, self.version):
            raise Refusal("the SBOM could not be rewritten")
        write_sums(self.release)
        print("sign.py: manifests, SBOM and SHA256SUMS rewritten", flush=True)


def same_bytes(one, two):
    """Whether the files ONE and TWO hold the same bytes."""
    with open(one, "rb") as a, open(two, "rb") as b:
        return a.read() == b.read()


def write_sums(release):
    """Writes RELEASE's SHA256SUMS again, for the files it names, in its
    order, as sha256sum writes them."""
    path = os.path.join(release, "SHA256SUMS")
    with open(path, encoding="utf-8") as f:
        names = [line.split()[1] for line in f if line.strip()]
    with open(path + ".part", "w", encoding="utf-8") as f:
        for name in names:
            f.write(f"{model.sha256(os.path.join(release, name))}  {name}\n")
    os.replace(path + ".part", path)


def gpg_sign(release, env):
    """Writes SHA256SUMS.asc, the armoured detached signature of SHA256SUMS
    by VEKO_GPG_KEY."""
    passphrase = (["--pinentry-mode", "loopback", "--passphrase-file",
                   env["VEKO_GPG_PASSPHRASE_FILE"]] if env.get("VEKO_GPG_PASSPHRASE_FILE")
                  else [])
    done = subprocess.run(["gpg", "--batch", "--yes", "--quiet", "--local-user",
                           env["VEKO_GPG_KEY"], *passphrase, "--armor", "--detach-sign",
                           "--output", os.path.join(release, "SHA256SUMS.asc"),
                           os.path.join(release, "SHA256SUMS")], check=False, env=env)
    if done.returncode != 0:
        raise Refusal("gpg could not sign SHA256SUMS")
    print("sign.py: SHA256SUMS.asc written", flush=True)


def sign(argument):
    """Signs the release in the folder ARGUMENT (see the module's
    description); raises Refusal where it cannot."""
    release = os.path.abspath(argument)
    if not os.path.isdir(release):
        raise Refusal(f"no release directory {argument}")
    version = model.version()
    env = dict(os.environ)
    check_settings(env)
    check_release(release)
    buildinfo = os.path.join(release, model.record_name(version))
    try:
        settings = dict(record.environment(record.read(buildinfo)))
    except (OSError, ValueError):
        settings = {}
    if not settings.get("SOURCE_DATE_EPOCH", "").isdigit():
        raise Refusal(f"no SOURCE_DATE_EPOCH in {model.record_name(version)}")
    env["SOURCE_DATE_EPOCH"] = settings["SOURCE_DATE_EPOCH"]
    if env.get("VEKO_SIGN_CERT"):
        work = tempfile.mkdtemp()
        try:
            signer = Signer(release, version, settings, env, work)
            signer.check_installers()
            signer.sign()
            signer.refresh()
        finally:
            shutil.rmtree(work)
    if env.get("VEKO_GPG_KEY"):
        gpg_sign(release, env)


def main(argv):
    """Signs the release ARGV names; returns the status, 1 with one line on
    standard error where it refuses."""
    if len(argv) != 1 or not argv[0]:
        print("sign.py: usage: python3 -m release sign RELEASE_DIR", file=sys.stderr)
        return 1
    try:
        sign(argv[0])
    except Refusal as refusal:
        print(f"sign.py: {refusal}", file=sys.stderr)
        return 1
    return 0
