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
#
# apt reads the archive for ARCH with a state of its own beside the
# sysroots (apt/ARCH: its lists, its cache and an empty status), from the
# system's sources and keys, so that the system's dpkg gains no architecture
# and its apt no lists. The lists are fetched when there are none or they
# are a day old, by one run at a time.
#
# Usage: release/sysroot.sh ARCH   (VEKO_SYSROOT_PACKAGES may pin versions)
set -euo pipefail
[ "$#" -eq 1 ] || { echo "usage: python3 -m release sysroot ARCH" >&2; exit 1; }
arch=$1
packages=(libc6-dev libc6 linux-libc-dev)
root=${VEKO_SYSROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/veko/sysroots}

state=$root/apt/$arch
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
: >>"$state/status"
{
  echo "Dir::State::Lists \"$state/lists\";"
  echo "Dir::State::status \"$state/status\";"
  echo "Dir::Cache \"$state/cache\";"
  echo "APT::Architecture \"$arch\";"
  echo "APT::Architectures { \"$arch\"; };"
  # As root, apt's download sandbox user could not reach a private home.
  [ "$(id -u)" -ne 0 ] || echo 'APT::Sandbox::User "root";'
} >"$state/apt.conf"
export APT_CONFIG=$state/apt.conf
(
  flock 9
  if [ -z "$(find "$state/lists" -maxdepth 1 -name '*_Packages*' -mmin -1440)" ]; then
    apt-get update -q >"$state/update.log" 2>&1 || {
      cat "$state/update.log" >&2
      echo "sysroot.sh: apt-get update for $arch failed; its log is above" >&2
      exit 1
    }
  fi
) 9>"$state/lock"

# The versions: those VEKO_SYSROOT_PACKAGES names for ARCH ("package:arch=
# version", separated by spaces, as a rebuild from a build record gives
# them), or else apt's candidates, read in one call: "package version".
# shellcheck disable=SC2086 # (a list)
candidates=$(printf '%s\n' ${VEKO_SYSROOT_PACKAGES:-} |
  sed -n "s/^\([^:]*\):$arch=/\1 /p")
[ -n "$candidates" ] ||
  candidates=$(apt-cache policy "${packages[@]/%/:$arch}" 2>/dev/null |
    awk '/^[^ ]/ { sub(/:.*/, ""); name = $0 } /^ *Candidate: / { print name, $2 }')
wanted=()
for package in "${packages[@]}"; do
  version=$(awk -v p="$package" '$1 == p { print $2 }' <<<"$candidates")
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    echo "sysroot.sh: the archive has no $package for $arch" >&2
    exit 1
  fi
  wanted+=("$package:$arch=$version")
done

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
