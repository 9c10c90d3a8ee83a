#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Signs a release that release/make.sh made, in its directory: the only
# code that sees the keys. SHA256SUMS must hold for every file first. Then,
# with a code-signing certificate, each zip's veko.exe is Authenticode-signed
# (SHA-256) with the release's SOURCE_DATE_EPOCH (its build record's) as the
# signing time and put back in its zip; each installer, once it is shown to
# be the one its zip's folder makes, is made again with the signed veko.exe
# and signed itself; and what names their bytes is written again: the
# package managers' manifests, the SBOM and SHA256SUMS.
# With a gpg key, SHA256SUMS.asc, an armoured detached signature of
# SHA256SUMS, is written last.
#
# From the environment, one of the two at least:
# - VEKO_SIGN_CERT, a PKCS#12 file, and VEKO_SIGN_PASSWORD_FILE, the file of
#   its password; with VEKO_SIGN_TSA, an RFC 3161 time-stamp authority's
#   http(s) URL, each signature is time-stamped there, so that it outlives
#   the certificate (and carries that authority's time);
# - VEKO_GPG_KEY, a key of the releaser's keyring (GNUPGHOME), its
#   passphrase read from the file VEKO_GPG_PASSPHRASE_FILE if it needs one.
# Passphrases and passwords are passed as files, never on a command line.
#
# Usage: release/sign.sh RELEASE_DIR
set -euo pipefail
die() {
  echo "sign.sh: $*" >&2
  exit 1
}
{ [ "$#" -eq 1 ] && [ -n "$1" ]; } || die "usage: python3 -m release sign RELEASE_DIR"
release=$(cd "$1" 2>/dev/null && pwd) || die "no release directory $1"
cd "$(dirname "$0")/.."
python=/usr/bin/python3
version=$("$python" -I release model version)
name=veko-$version

[ -n "${VEKO_SIGN_CERT:-}${VEKO_GPG_KEY:-}" ] ||
  die "nothing to sign with: set VEKO_SIGN_CERT or VEKO_GPG_KEY"
if [ -n "${VEKO_SIGN_CERT:-}" ]; then
  { [ -f "$VEKO_SIGN_CERT" ] && [ -f "${VEKO_SIGN_PASSWORD_FILE:-}" ]; } ||
    die "VEKO_SIGN_CERT needs VEKO_SIGN_PASSWORD_FILE, and both must be files"
  command -v osslsigncode >/dev/null || die "osslsigncode not found"
fi
[[ -z ${VEKO_SIGN_TSA:-} || $VEKO_SIGN_TSA =~ ^https?://[^[:space:]]+$ ]] ||
  die "VEKO_SIGN_TSA must be an http or https URL"
[ -z "${VEKO_GPG_KEY:-}" ] || command -v gpg >/dev/null || die "gpg not found"
[ ! -e "$release/SHA256SUMS.asc" ] || die "$release is signed already"
(cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) >/dev/null 2>&1 ||
  die "$release/SHA256SUMS does not hold for its files"
epoch=$("$python" -I release record environment "$release/$name.buildinfo" |
  sed -n 's/^SOURCE_DATE_EPOCH=\([0-9]*\)$/\1/p')
[ -n "$epoch" ] || die "no SOURCE_DATE_EPOCH in $name.buildinfo"
export SOURCE_DATE_EPOCH=$epoch

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${VEKO_SIGN_CERT:-}" ]; then
  timestamp=()
  [ -z "${VEKO_SIGN_TSA:-}" ] || timestamp=(-ts "$VEKO_SIGN_TSA")
  # authenticode IN OUT: OUT is IN (an executable or an installer) signed.
  authenticode() {
    osslsigncode sign -pkcs12 "$VEKO_SIGN_CERT" \
      -readpass "$VEKO_SIGN_PASSWORD_FILE" -h sha256 -n veko \
      -time "$SOURCE_DATE_EPOCH" "${timestamp[@]}" -in "$1" \
      -out "$2" >"$work/osslsigncode.log" 2>&1 ||
      { cat "$work/osslsigncode.log" >&2; die "osslsigncode could not sign $1"; }
  }
  # The installers are made again from the zips' folders with the release's
  # settings, the contact and the home page of its record.
  setting() {
    "$python" -I release record environment "$release/$name.buildinfo" | sed -n "s/^$1=//p"
  }
  homepage=$(setting VEKO_HOMEPAGE)
  contact=$(VEKO_MAINTAINER=$(setting VEKO_MAINTAINER) "$python" -I release model maintainer)
  # installer FOLDER TARGET OUT: the installer of FOLDER, as the release
  # makes it.
  installer() {
    "$python" -I release msi "$1" "$2" "$3" "$contact" ${homepage:+"$homepage"} ||
      die "the installer of $2 could not be made"
  }
  # The zips, and the installers of their folders, as the release's model
  # names them; each zip holds its folder.
  packages=$("$python" -I release model artifacts | awk '$4 == "zip" || $4 == "msi" { print $1, $3, $4 }')
  grep -q ' zip$' <<<"$packages" || die "the model names no zip"
  # installer_of TARGET: the name of TARGET's installer, if it has one.
  installer_of() { awk -v t="$1" '$2 == t && $3 == "msi" { print $1 }' <<<"$packages"; }
  # Each zip's folder, unpacked into the work folder. The installers signed
  # are the ones released: each made from its zip's folder is the release's
  # own, byte for byte. All are checked before any is signed.
  while read -r file target container; do
    [ "$container" = zip ] || continue
    (cd "$work" && unzip -q "$release/$file") || die "$file could not be unpacked"
    [ -f "$work/${file%.zip}/veko.exe" ] || die "$file has no ${file%.zip}/veko.exe"
    msi=$(installer_of "$target")
    [ -n "$msi" ] || continue
    installer "$work/${file%.zip}" "$target" "$work/veko.msi"
    cmp -s "$work/veko.msi" "$release/$msi" || die "$msi is not the installer of $file's folder"
  done <<<"$packages"
  while read -r file target container; do
    [ "$container" = zip ] || continue
    zip=$release/$file
    folder=$work/${file%.zip}
    member=${file%.zip}/veko.exe
    msi=$(installer_of "$target")
    authenticode "$work/$member" "$work/veko.signed.exe"
    "$python" -I release replace-member "$zip" "$member" "$work/veko.signed.exe"
    "$python" -I release archive "$zip"
    echo "sign.sh: $file: veko.exe signed"
    if [ -n "$msi" ]; then
      mv "$work/veko.signed.exe" "$work/$member"
      installer "$folder" "$target" "$work/veko.msi"
      authenticode "$work/veko.msi" "$work/veko.signed.msi"
      mv "$work/veko.signed.msi" "$release/$msi"
      echo "sign.sh: $msi: made with the signed veko.exe, and signed"
    fi
    rm -rf "$folder" "$work"/veko*.exe "$work"/veko*.msi
  done <<<"$packages"
  # What names the zips' bytes.
  if [ -f "$release/veko.json" ]; then
    "$python" -I release manifests --refresh "$release" ||
      die "the manifests could not be rewritten"
  fi
  "$python" -I release sbom --refresh "$release" "$version" ||
    die "the SBOM could not be rewritten"
  (cd "$release" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.part &&
    mv SHA256SUMS.part SHA256SUMS)
  echo "sign.sh: manifests, SBOM and SHA256SUMS rewritten"
fi
if [ -n "${VEKO_GPG_KEY:-}" ]; then
  passphrase=()
  [ -z "${VEKO_GPG_PASSPHRASE_FILE:-}" ] ||
    passphrase=(--pinentry-mode loopback --passphrase-file "$VEKO_GPG_PASSPHRASE_FILE")
  gpg --batch --yes --quiet --local-user "$VEKO_GPG_KEY" "${passphrase[@]}" \
    --armor --detach-sign --output "$release/SHA256SUMS.asc" "$release/SHA256SUMS" ||
    die "gpg could not sign SHA256SUMS"
  echo "sign.sh: SHA256SUMS.asc written"
fi
