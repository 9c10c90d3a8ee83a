#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Adds a release's packages to the package repositories in REPO_DIR,
# making them where they are new and keeping every version published
# before; served as they are over http(s), from URL (ending in /):
# - REPO_DIR/apt, an APT repository of the suite "stable", component main:
#   the debs of every Linux target in pool/main/v/veko/, for each
#   architecture main/binary-ARCH/Packages (and .gz, .xz), and
#   dists/stable/Release, signed as InRelease and Release.gpg;
# - REPO_DIR/rpm, an RPM repository (createrepo_c) of the rpms, each signed
#   with rpmsign, and repodata/repomd.xml signed as repomd.xml.asc.
# The repositories' public key is published beside them, as apt reads it
# (apt/veko-archive-keyring.gpg) and as rpm does (rpm/RPM-GPG-KEY-veko),
# with the files that point apt and dnf at them (apt/veko.sources,
# rpm/veko.repo), which name URL and the key.
#
# What is published is what RELEASE_DIR's SHA256SUMS lists (all of a
# release, or the packages of one target), once SHA256SUMS holds for every
# file, and, where the release is signed, once SHA256SUMS.asc verifies
# with the publishing key. A package the repository has already is left as
# it is if it has the same bytes, and refused if not: a version, once
# published, never changes. Release's Date is SOURCE_DATE_EPOCH's time, or
# now where it is not set.
#
# From the environment: VEKO_GPG_KEY, the key of the releaser's keyring
# (GNUPGHOME) that signs, and VEKO_GPG_PASSPHRASE_FILE, the file of its
# passphrase if it needs one, as release/sign.sh reads them.
#
# Usage: release/publish.sh RELEASE_DIR REPO_DIR URL
set -euo pipefail
die() {
  echo "publish.sh: $*" >&2
  exit 1
}
[ "$#" -eq 3 ] || die "usage: python3 -m release publish RELEASE_DIR REPO_DIR URL"
release=$(cd "$1" 2>/dev/null && pwd) || die "no release directory $1"
mkdir -p "$2"
repo=$(cd "$2" && pwd)
url=$3
# The URL is written into the sources and repo files as it is.
[[ $url =~ ^https?://[A-Za-z0-9._~:/?#@!\$\&\'()*+,\;=%-]+/$ ]] ||
  die "URL must be a plain http or https URL ending in /"
cd "$(dirname "$0")/.."
export LC_ALL=C TZ=UTC
umask 022
for tool in apt-ftparchive createrepo_c rpmsign gpg gzip xz sha256sum; do
  command -v "$tool" >/dev/null || die "$tool not found"
done
[ -n "${VEKO_GPG_KEY:-}" ] || die "VEKO_GPG_KEY names no key to sign with"
passphrase=()
[ -z "${VEKO_GPG_PASSPHRASE_FILE:-}" ] ||
  passphrase=(--pinentry-mode loopback --passphrase-file "$VEKO_GPG_PASSPHRASE_FILE")
gpg_sign() { gpg --batch --yes --quiet --local-user "$VEKO_GPG_KEY" "${passphrase[@]}" "$@"; }
gpg --batch --list-secret-keys "$VEKO_GPG_KEY" >/dev/null 2>&1 ||
  die "VEKO_GPG_KEY $VEKO_GPG_KEY is no secret key of the keyring"

[ -f "$release/SHA256SUMS" ] || die "$release has no SHA256SUMS"
(cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) >/dev/null 2>&1 ||
  die "$release/SHA256SUMS does not hold for its files"
if [ -f "$release/SHA256SUMS.asc" ]; then
  gpg --batch --quiet --verify "$release/SHA256SUMS.asc" "$release/SHA256SUMS" 2>/dev/null ||
    die "$release/SHA256SUMS.asc does not verify"
fi
mapfile -t listed < <(awk '{ print $2 }' "$release/SHA256SUMS")
debs=() rpms=()
for file in "${listed[@]}"; do
  [[ $file != */* && $file != .* ]] || die "SHA256SUMS names $file, not a file of the release"
  case $file in
    *.src.rpm) ;;
    *.rpm) rpms+=("$file") ;;
    *.deb) debs+=("$file") ;;
  esac
done
[ "$((${#debs[@]} + ${#rpms[@]}))" -gt 0 ] || die "$release has no deb or rpm"
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
[[ $epoch =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH must be in seconds"

# add FILE DIR: FILE of the release into DIR, unless DIR has it already.
add() {
  local to=$2/$1
  if [ -e "$to" ]; then
    cmp -s "$release/$1" "$to" || die "$to is published already, with other bytes"
    return 0
  fi
  mkdir -p "$2"
  cp "$release/$1" "$to.part" && mv "$to.part" "$to"
  echo "publish.sh: apt: $1"
}

# The APT repository.
apt=$repo/apt
pool=pool/main/v/veko
for deb in "${debs[@]}"; do
  add "$deb" "$apt/$pool"
done
if [ -d "$apt/$pool" ]; then
  dists=$apt/dists/stable
  mapfile -t architectures < <(/usr/bin/python3 -I release model table linux debian)
  for arch in "${architectures[@]}"; do
    dir=$dists/main/binary-$arch
    mkdir -p "$dir"
    (cd "$apt" && apt-ftparchive --arch "$arch" packages "$pool") >"$dir/Packages"
    gzip -9n -c "$dir/Packages" >"$dir/Packages.gz"
    xz -9 -c "$dir/Packages" >"$dir/Packages.xz"
  done
  rm -f "$dists/Release" "$dists/InRelease" "$dists/Release.gpg"
  (cd "$dists" && apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=veko -o APT::FTPArchive::Release::Label=veko \
    -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
    -o "APT::FTPArchive::Release::Architectures=${architectures[*]}" \
    -o APT::FTPArchive::Release::Components=main \
    -o "APT::FTPArchive::Release::Description=veko's packages" \
    -o "APT::FTPArchive::Release::Date=$(date -u -R -d "@$epoch")" \
    release .) >"$dists/Release.part"
  mv "$dists/Release.part" "$dists/Release"
  gpg_sign --clearsign --output "$dists/InRelease" "$dists/Release" ||
    die "gpg could not sign $dists/Release"
  gpg_sign --armor --detach-sign --output "$dists/Release.gpg" "$dists/Release" ||
    die "gpg could not sign $dists/Release"
  gpg --batch --export "$VEKO_GPG_KEY" >"$apt/veko-archive-keyring.gpg"
  cat >"$apt/veko.sources" <<EOF
Types: deb
URIs: ${url}apt
Suites: stable
Components: main
Signed-By: /etc/apt/keyrings/veko-archive-keyring.gpg
EOF
  echo "publish.sh: apt: dists/stable signed"
fi

# The RPM repository. Each rpm is signed as it is added.
rpm=$repo/rpm
for file in "${rpms[@]}"; do
  if [ ! -e "$rpm/packages/$file" ]; then
    mkdir -p "$rpm/packages"
    cp "$release/$file" "$rpm/packages/$file.part.rpm"
    said=$(rpmsign --addsign --define "__gpg $(command -v gpg)" \
      --define "_gpg_name $VEKO_GPG_KEY" \
      --define "_gpg_sign_cmd_extra_args --batch ${passphrase[*]}" \
      "$rpm/packages/$file.part.rpm" 2>&1) || die "rpmsign could not sign $file: $said"
    mv "$rpm/packages/$file.part.rpm" "$rpm/packages/$file"
    echo "publish.sh: rpm: $file, signed"
  else
    # The one published: the release's, with a signature added.
    [ "$(rpm -qp --queryformat '%{SHA256HEADER}' "$release/$file" 2>/dev/null)" = \
      "$(rpm -qp --queryformat '%{SHA256HEADER}' "$rpm/packages/$file" 2>/dev/null)" ] ||
      die "$rpm/packages/$file is published already, with other contents"
  fi
done
if [ -d "$rpm/packages" ]; then
  rm -f "$rpm/repodata/repomd.xml.asc"
  createrepo_c --quiet --update --revision "$epoch" --set-timestamp-to-revision "$rpm" ||
    die "createrepo_c could not index $rpm"
  gpg_sign --armor --detach-sign --output "$rpm/repodata/repomd.xml.asc" \
    "$rpm/repodata/repomd.xml" || die "gpg could not sign repomd.xml"
  gpg --batch --armor --export "$VEKO_GPG_KEY" >"$rpm/RPM-GPG-KEY-veko"
  cat >"$rpm/veko.repo" <<EOF
[veko]
name=veko
baseurl=${url}rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=${url}rpm/RPM-GPG-KEY-veko
EOF
  echo "publish.sh: rpm: repodata signed"
fi
