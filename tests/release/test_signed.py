# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The release signed with throwaway keys: what signing changed, its
signatures and time stamps, its signed executables, and its secrets kept."""

import os
import re
import shutil
import subprocess
import sys

from check_windows_exe import manifest_text
from checking import check as report
from release_check import (
    HERE, PYTHON, artifact_names, flip_byte, model, out_of, q, ran, run, same_bytes,
    version_of)


def test_signed_release(signed, checks):
    """Only the zips, installers and what names their bytes changed, and
    SHA256SUMS.asc verifies, failing once tampered with."""
    checks(signed_release, signed)


def test_signed_artifacts(signed, checks):
    """The signed release reads as published (check_artifacts.py --key)."""
    checks(signed_artifacts, signed)


def test_signed_executables(signed, checks):
    """Each signed veko.exe and installer verifies, is time-stamped, fails
    once tampered with, and the executable passes the tables under wine."""
    checks(signed_executables, signed)


def test_signed_secrets(signed, checks):
    """No secret in a log, a process's command line or environment, or the
    release."""
    checks(signed_secrets, signed)


def signed_release(state):
    """What signing changed, and the signature of SHA256SUMS."""
    signed, b = state["signed"], out_of(state)
    env = dict(os.environ, GNUPGHOME=os.path.join(state["keys"], "gnupg"))
    ran("signed release: SHA256SUMS.asc, and SHA256SUMS holds for the signed files",
        ["bash", "-c", "test -f SHA256SUMS.asc && sha256sum --quiet --strict -c SHA256SUMS"],
        cwd=signed)
    changed = sorted(n for n in os.listdir(signed)
                     if not same_bytes(os.path.join(signed, n), os.path.join(b, n)))
    windows = sorted(artifact_names(state, "zip") + artifact_names(state, "msi"))
    # What names their bytes.
    names_bytes = set(artifact_names(state, kind="manifest") + artifact_names(state, kind="sbom") +
                      ["SHA256SUMS", "SHA256SUMS.asc"])
    report(f"signed release: every zip and installer changed, and else only the manifests, "
           f"the SBOM and SHA256SUMS ({' '.join(changed)})",
           [n for n in changed if n in windows] == windows and
           all(n in windows or n in names_bytes for n in changed))
    ran("signed release: gpg --verify SHA256SUMS.asc SHA256SUMS",
        ["gpg", "--batch", "--quiet", "--verify", os.path.join(signed, "SHA256SUMS.asc"),
         os.path.join(signed, "SHA256SUMS")], env=env)
    tampered = os.path.join(state["work"], "SHA256SUMS.tampered")
    with open(os.path.join(signed, "SHA256SUMS"), encoding="utf-8") as f:
        text = f.read()
    # One digit of the first sum changed, to one it is not.
    with open(tampered, "w", encoding="utf-8") as f:
        f.write(("1" if text[0] == "0" else "0") + text[1:])
    done = run(["gpg", "--batch", "--quiet", "--verify",
                os.path.join(signed, "SHA256SUMS.asc"), tampered], env=env)
    report("signed release: a tampered SHA256SUMS fails gpg --verify", done.returncode != 0)
    # As a user verifies it, with the public key imported and no more: gpg
    # says what README's "Verifying a download" says it says.
    user = dict(os.environ, GNUPGHOME=os.path.join(state["work"], "user-gnupg"))
    os.makedirs(user["GNUPGHOME"], mode=0o700)
    run(["gpg", "--batch", "--import", os.path.join(state["keys"], "public.asc")], env=user)
    said = run(["gpg", "--verify", os.path.join(signed, "SHA256SUMS.asc"),
                os.path.join(signed, "SHA256SUMS")], env=user).stdout
    with open(os.path.join(state["a"], "README.md"), encoding="utf-8") as f:
        readme = f.read()
    words = readme.split("\n## Verifying a download\n")[1].split("\n## ")[0]
    # The messages it quotes: the phrases in backticks, of words, in the
    # paragraph after the command.
    paragraph = words.split("gpg --verify SHA256SUMS.asc SHA256SUMS", 2)[-1].split("\n\n")[1]
    quoted = [" ".join(q.split()) for q in re.findall(r"`([^`]+)`", paragraph) if " " in q]
    report(f"signed release: gpg --verify, as a user runs it, says what README says it says "
           f"({', '.join(quoted)})", quoted and all(q in said for q in quoted), said)


def signed_artifacts(state):
    """The signed release reads as published, and as publishable; a copy of
    it without its manifests is not publishable."""
    # The checker of the commit released, which it compares the source with.
    checker = [PYTHON, os.path.join(state["a"], "tests", "check_artifacts.py")]
    key = ["--key", os.path.join(state["keys"], "public.asc"), "--publishable"]
    ran("signed release: check_artifacts.py --key --publishable",
        [*checker, state["signed"], *key], stdout=None, stderr=None)
    copy = os.path.join(state["work"], "unpublishable")
    shutil.copytree(state["signed"], copy)
    for name in artifact_names(state, kind="manifest"):
        os.remove(os.path.join(copy, name))
    done = run([*checker, copy, *key])
    failed = [line for line in done.stdout.splitlines() if line.startswith("FAIL publishable")]
    report("signed release without its manifests: check_artifacts.py --publishable refuses it",
           done.returncode != 0 and any("manifests" in line for line in failed),
           "\n".join(failed) or done.stdout[-2000:])


def signed_executables(state):
    """Each signed veko.exe verifies, is time-stamped, fails once tampered
    with, and passes the command-line tables under wine."""
    work, ca = state["work"], os.path.join(state["keys"], "ca.pem")
    rows = model(state, "table", "windows", "target", "wine", "machine")
    wines = {row["target"]: row["wine"] for row in rows}
    machines = {row["target"]: row["machine"] for row in rows}
    # The manifest the executable embeds, as the build makes it from its
    # template, with the product its version record names.
    product = model(state, "product")
    manifest = os.path.join(work, "veko.manifest")
    with open(manifest, "w", encoding="utf-8", newline="\n") as f:
        f.write(manifest_text(product, version_of(state)))
    for target, wine in wines.items():
        zip_name = artifact_names(state, "zip", target)[0]
        into = os.path.join(work, f"signed-{target}")
        subprocess.run(["unzip", "-q", os.path.join(state["signed"], zip_name), "-d", into],
                       check=True)
        exe = os.path.join(into, zip_name[:-len(".zip")], "veko.exe")
        ran(f"signed release: {target} veko.exe: osslsigncode verify -CAfile",
            ["osslsigncode", "verify", "-CAfile", ca, "-in", exe])
        # Signing added the signature and changed nothing else: without it,
        # the executable is the tested build's, as the unsigned release has it.
        unsigned = os.path.join(work, f"unsigned-{target}")
        subprocess.run(["unzip", "-q", os.path.join(out_of(state), zip_name), "-d", unsigned],
                       check=True)
        stripped = os.path.join(work, f"signature-removed-{target}.exe")
        run(["osslsigncode", "remove-signature", "-in", exe, "-out", stripped])
        report(f"signed release: {target} veko.exe without its signature is the unsigned "
               "release's, byte for byte",
               same_bytes(stripped, os.path.join(unsigned, zip_name[:-len(".zip")], "veko.exe")))
        # As shipped, signed: its machine, ASLR and DEP, console subsystem,
        # imports, version record, icon and manifest.
        ran(f"signed release: {target} veko.exe as shipped: check_windows_exe.py",
            [PYTHON, os.path.join(HERE, "check_windows_exe.py"), exe, machines[target],
             version_of(state), product, manifest])
        authenticode_holds(f"signed release: {target} veko.exe", exe, 4096, state,
                           [r"^Timestamp Server Signature verification: ok"],
                           "time-stamped by VEKO_SIGN_TSA, and the time stamp verifies")
        # The installer, signed and time-stamped, holds the signed veko.exe
        # (check_artifacts.py compares its files with the zip's).
        authenticode_holds(f"signed release: {target} installer",
                           os.path.join(state["signed"], artifact_names(state, "msi", target)[0]),
                           70000, state, [r"^Signature verification: ok",
                                          r"^Timestamp Server Signature verification: ok"],
                           "osslsigncode verify, time-stamped")
        tests = os.path.join(state["a"], "tests")
        ran(f"signed release: {target} veko.exe passes the command-line tables under wine",
            [sys.executable, os.path.join(tests, "run_cli_cases.py"), "--wine", wine,
             "--crlf", "--variant", "windows", "--texts",
             os.path.join(tests, "cli_texts.json"), "--text", f"release={version_of(state)}",
             os.path.join(tests, "cli_cases.json"),
             os.path.join(tests, "cli_cases_windows.json"), "--", "wine", exe])


def authenticode_holds(what, path, offset, state, says, saying):
    """PATH's Authenticode signature, verified against the test CA and the
    time-stamp authority's, gives lines matching each of SAYS (reported as
    WHAT: SAYING), and fails once the byte at OFFSET is changed."""
    ca = os.path.join(state["keys"], "ca.pem")
    verified = run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile",
                    os.path.join(state["tsa"], "ca.pem"), "-in", path]).stdout
    report(f"{what}: {saying}", all(re.search(s, verified, re.M) for s in says), verified)
    tampered = os.path.join(state["work"], "tampered-" + os.path.basename(path))
    shutil.copy(path, tampered)
    flip_byte(tampered, offset)
    done = run(["osslsigncode", "verify", "-CAfile", ca, "-in", tampered])
    report(f"{what} tampered fails osslsigncode verify", done.returncode != 0)


def signed_secrets(state):
    """No secret in a log, a process's command line or environment (strace -v
    wrote each process's environment beside its command line), a file of the
    release or a member of its archives."""
    work, signed = state["work"], state["signed"]
    unpacked = os.path.join(work, "signed-unpacked")
    os.makedirs(unpacked)
    for name in os.listdir(signed):
        path, into = os.path.join(signed, name), os.path.join(unpacked, name)
        os.makedirs(into)
        if name.endswith(".zip"):
            run(["unzip", "-q", path, "-d", into])
        elif name.endswith((".tar.gz", ".tar")):
            run(["tar", "-xf", path, "-C", into])
        elif name.endswith(".deb"):
            run(["dpkg-deb", "-x", path, into])
            run(["dpkg-deb", "-e", path, os.path.join(into, "DEBIAN")])
        elif name.endswith(".rpm"):
            run(["sh", "-c", f"rpm2cpio {q(path)} | cpio -idm --quiet"], cwd=into)
        elif name.endswith(".msi"):
            run(["msiextract", "-C", into, path])
    run(["find", unpacked, "-name", "*.gz", "!", "-name", "*.tar.gz", "-exec",
         "gzip", "-dkf", "{}", "+"])
    trace = os.path.join(work, "execve.trace")
    with open(trace, encoding="utf-8", errors="replace") as f:
        traced = f.read()
    report("signed release: strace wrote the processes' environments (-v)",
           re.search(r'execve\(.*\[".*=.*"', traced))
    report("signed release: strace saw the processes (gpg and osslsigncode among them)",
           re.search(r'execve\("[^"]*/gpg"', traced) and
           re.search(r'execve\("[^"]*/osslsigncode"', traced))
    for secret in state["secrets"]:
        found = run(["grep", "-rlF", "--", secret, os.path.join(work, "log-signed"),
                     trace, signed, unpacked]).stdout.strip()
        report(f"signed release: the {secret.split()[0]} secret in no log, command line, "
               "environment, file of the release or member of its archives",
               found == "", found)
