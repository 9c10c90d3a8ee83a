#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Prints the directory of a sysroot that holds the C library Debian 12's
# archive ships now for the Debian architecture ARCH: libc6-dev, libc6 and
# linux-libc-dev at apt's candidate versions, downloaded by apt (which checks
# them against the archive's signed indices) and unpacked. A cross build
# links this C library instead of the older copy that Debian's cross
# compilers come with, whose source the archive no longer has.
#
# The sysroot is made once for each set of versions, under VEKO_SYSROOTS
# (by default ~/.cache/veko/sysroots), and reused. Its file "packages" lists
# what it was made from, "package version source source-version" a line.
# ARCH must be one of dpkg's architectures, with apt's lists updated
# (dpkg --add-architecture ARCH && apt-get update).
#
# Usage: scripts/sysroot.sh ARCH
set -euo pipefail
[ "$#" -eq 1 ] || { echo "usage: scripts/sysroot.sh ARCH" >&2; exit 1; }
arch=$1
packages=(libc6-dev libc6 linux-libc-dev)

# One apt-cache call, which reads all of apt's lists: "package candidate".
candidates=$(apt-cache policy "${packages[@]/%/:$arch}" 2>/dev/null |
  awk '/^[^ ]/ { sub(/:.*/, ""); name = $0 } /^ *Candidate: / { print name, $2 }')
wanted=()
for package in "${packages[@]}"; do
  version=$(awk -v p="$package" '$1 == p { print $2 }' <<<"$candidates")
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    echo "sysroot.sh: apt has no $package for $arch; add the architecture" \
      "(dpkg --add-architecture $arch && apt-get update)" >&2
    exit 1
  fi
  wanted+=("$package:$arch=$version")
done

root=${VEKO_SYSROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/veko/sysroots}
# The layout's version is part of the name, so that a sysroot made by an
# older version of this script is not taken for one of this.
dir=$root/$arch-$(printf '%s\n' layout-2 "${wanted[@]}" | sha256sum | cut -c1-16)
if [ ! -f "$dir/packages" ]; then
  mkdir -p "$root"
  work=$(mktemp -d "$root/.new-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # apt's download sandbox user may not write to a private directory.
  chmod 755 "$work"
  (cd "$work" && apt-get download -q "${wanted[@]}" >/dev/null 2>&1) || {
    echo "sysroot.sh: apt-get download ${wanted[*]} failed" >&2
    exit 1
  }
  mkdir "$work/root"
  for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/root"
    dpkg-deb -f "$deb" Package Version Source |
      awk -F': ' '{ f[$1] = $2 } END {
        split(f["Source"] == "" ? f["Package"] : f["Source"], s, " ")
        v = s[2] == "" ? f["Version"] : substr(s[2], 2, length(s[2]) - 2)
        print f["Package"], f["Version"], s[1], v }' >>"$work/root/packages"
  done
  sort -o "$work/root/packages" "$work/root/packages"
  # Absolute links (/lib64/ld.so.1, say) made to point within the sysroot.
  find "$work/root" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" \
      "$work/root$target")" "$link"
  done
  # Another run may have made it meanwhile; either copy is the same.
  mv -T "$work/root" "$dir" 2>/dev/null || true
fi
echo "$dir"
