#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Writes OUTPUT, a tar of the complete corresponding source of the GNU C
# Library at the Debian version VERSION: the contents of Debian's
# glibc-source package of that version (the upstream tarball and Debian's
# patches and packaging, under glibc-VERSION/), downloaded by apt, which
# checks it against the archive's signed indices. The tar is the same bytes
# wherever it is made: sorted, owned by root, with SOURCE_DATE_EPOCH's time.
#
# Usage: release/glibc_source.sh VERSION OUTPUT
set -euo pipefail
[ "$#" -eq 2 ] || { echo "usage: python3 -m release glibc-source VERSION OUTPUT" >&2; exit 1; }
version=$1
output=$2
: "${SOURCE_DATE_EPOCH:?glibc_source.sh: SOURCE_DATE_EPOCH must be set}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get download -q "glibc-source=$version" >/dev/null 2>&1) || {
  echo "glibc_source.sh: apt-get download glibc-source=$version failed" >&2
  exit 1
}
dpkg-deb -x "$work"/glibc-source_*.deb "$work/root"
mv "$work/root/usr/src/glibc" "$work/glibc-$version"
tar -c -C "$work" --format=gnu --sort=name --owner=0 --group=0 \
  --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX \
  "glibc-$version" >"$output"
