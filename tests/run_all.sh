#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Runs the whole suite: the code under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzzer, the command-line table against
# a libc++ build, and the release check (tests/check_release.sh), whose
# releases build, test and package every target of targets/linux.txt and
# targets/windows.txt, each once: the release build's tests natively, every
# other Linux target's under qemu, the Windows executables' under wine.
# Exits non-zero on any failure, and ends by listing every part it left out.
#
# First it installs what the suite needs and is missing, when it runs as root
# with apt-get. Otherwise, outside CI, whatever is missing leaves its tests
# out, with a warning; under CI=true every tool must be there.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the suite needs, as Debian packages (tests/packages.txt), and each
# target's cross compiler. The Windows targets run under wine's 32-bit or
# 64-bit loader.
read -r -a packages <<<"$(bash scripts/table.sh suite package | tr '\n' ' ')"
while read -r package; do
  packages+=("$package")
done <<<"$(bash scripts/table.sh windows package)"
# The Linux targets. All but the build machine's own are cross-compiled with
# Debian's g++-<triple> and run under qemu, with GoogleTest built from its
# sources. A statically linked one links the C library of Debian's archive
# for its architecture, which scripts/sysroot.sh fetches with an apt state of
# its own: dpkg gains no architecture for it.
host=$(dpkg --print-architecture 2>/dev/null || true)
while read -r debian triple; do
  [ "$debian" = "$host" ] && continue
  packages+=("g++-$triple")
done <<<"$(bash scripts/table.sh linux debian triple)"
# diffoscope recommends hundreds of packages, for formats the release has none
# of.
without_recommends=(diffoscope-minimal)

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# GoogleTest reads its options from the environment; none may narrow the
# suite.
unset "${!GTEST_@}"

# Under CI a missing part of the suite is a failure; elsewhere a warning,
# which left_out.sh also appends to VEKO_LEFT_OUT, shown again at the end.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export VEKO_LEFT_OUT=$logs/left-out
: >"$VEKO_LEFT_OUT"
left_out() { bash tests/left_out.sh "$@" || exit 1; }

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

# What dpkg's architectures are once the suite has what it needs (i386 for
# wine's 32-bit part), for the check at the end that the suite added none.
architectures() {
  { dpkg --print-architecture && dpkg --print-foreign-architectures; } 2>/dev/null |
    sort | tr '\n' ' '
}
architectures_before=$(architectures)

echo "== sanitized build and fuzzer"
if command -v clang++ >/dev/null; then
  # Fresh, so that a build directory configured with another compiler cannot
  # leave the fuzzer out.
  cmake --workflow --preset sanitize --fresh
else
  left_out "clang++ was not found, so the sanitized build was NOT run"
fi

echo "== libc++ build"
if echo 'int main() {}' |
    clang++ -stdlib=libc++ -x c++ - -o /dev/null 2>/dev/null; then
  cmake --workflow --preset libcxx
else
  left_out "clang++ with libc++ was not found, so no libc++ build was tested"
fi

echo "== release"
bash tests/check_release.sh .

echo "== the machine as it was"
architectures_after=$(architectures)
if [ "$architectures_after" = "$architectures_before" ]; then
  echo "ok   dpkg's architectures unchanged: $architectures_after"
else
  echo "FAIL dpkg's architectures changed: $architectures_before-> $architectures_after"
  exit 1
fi

echo "== left out"
if [ -s "$VEKO_LEFT_OUT" ]; then
  sed 's/^/   /' "$VEKO_LEFT_OUT"
else
  echo "   nothing"
fi
