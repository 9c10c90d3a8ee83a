#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Installs what the suite needs and is missing, with apt-get, as root: the
# Debian packages of tests/packages.txt, the Windows cross compilers of
# targets/windows.txt and the Linux ones of targets/linux.txt, and for
# wine's 32-bit part dpkg's i386 architecture, the one architecture it adds.
# The packages stay installed. Run by another user, or where a package
# cannot be installed, it says what is missing by the rule of left_out.sh:
# a warning, and under CI a failure (status 1).
#
# Usage: sudo bash tests/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
left_out() { bash tests/left_out.sh "$@" || exit 1; }
# The tables are read by the release's model, in Debian's Python, which a
# bare system may not have yet.
if [ ! -x /usr/bin/python3 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  apt-get update -q
  apt-get install -y -q python3
fi
table() { /usr/bin/python3 -I release model table "$@"; }

# What the suite needs, as Debian packages (tests/packages.txt), and each
# target's cross compiler. The Windows targets run under wine's 32-bit or
# 64-bit loader.
# Each table read into a variable first, so that a failure to read it stops
# the script rather than leaving its packages out.
suite=$(table suite package)
read -r -a packages <<<"${suite//$'\n'/ }"
windows=$(table windows package)
while read -r package; do
  packages+=("$package")
done <<<"$windows"
# The Linux targets. All but the build machine's own are cross-compiled with
# Debian's g++-<triple> and run under qemu, with GoogleTest built from its
# sources. A statically linked one links the C library of Debian's archive
# for its architecture, which release/sysroot.py (python3 -m release sysroot)
# fetches with an apt state of its own: dpkg gains no architecture for it.
host=""
if command -v dpkg >/dev/null; then
  host=$(dpkg --print-architecture)
fi
linux=$(table linux debian triple)
while read -r debian triple; do
  [ "$debian" = "$host" ] && continue
  packages+=("g++-$triple")
done <<<"$linux"
# diffoscope recommends hundreds of packages, for formats the release has none
# of.
without_recommends=(diffoscope-minimal)

# Prints the packages of the arguments that are not installed; all of them
# when there is no dpkg to ask.
missing() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
      grep -q 'install ok installed' || echo "$package"
  done
}

install_missing() {
  local needed
  needed=$(missing "$@" | sort -u | tr '\n' ' ')
  [ -n "$needed" ] || return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    left_out "not root or no apt-get, so these could not be installed: $needed"
    return 0
  fi
  # A new architecture's package lists come with the update.
  case " $needed " in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 ||
        dpkg --add-architecture i386
      ;;
  esac
  local plain=() lean=() package
  for package in $needed; do
    if [[ " ${without_recommends[*]} " == *" $package "* ]]; then
      lean+=("$package")
    else
      plain+=("$package")
    fi
  done
  apt-get update -q
  export DEBIAN_FRONTEND=noninteractive
  if ! { [ "${#plain[@]}" -eq 0 ] || apt-get install -y -q "${plain[@]}"; } ||
      ! { [ "${#lean[@]}" -eq 0 ] ||
          apt-get install -y -q --no-install-recommends "${lean[@]}"; }; then
    left_out "apt-get could not install some of: $needed"
  fi
}

install_missing "${packages[@]}"
