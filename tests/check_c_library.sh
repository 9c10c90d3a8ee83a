#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks, from the linker's map of the executable, where its C library came
# from: every start file and archive of the C library linked in (crt*.o,
# libc.a, libm.a and the like) from DIR, the C library the release names
# and carries the source of, and at least libc.a. With DIR "none" (a
# dynamically linked executable) no part of the C library is linked in.
# The objects of libc.a that OBJECTS lists (separated by ';', as the
# release's description has them), whose licences the notices name, are exactly the ones linked in of
# them. And the C library's headers that the compilers read, as the
# dependency files of the build tree DEPS say, are HEADERS' (the sysroot's, for a cross
# build), the library's own, whatever flags were added.
#
# Usage: check_c_library.sh MAP DIR|none OBJECTS HEADERS DEPS MAKE_PROGRAM
set -uo pipefail
map=$1
dir=$2
objects=$3
headers=$4
deps=$5
make_program=$6

# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

# Where features.h, which every glibc header includes first, was read from:
# the dependency files under DEPS, or ninja's log of them, which ninja keeps
# in place of the files.
dependencies() {
  if [ -f "$deps/build.ninja" ]; then
    "$make_program" -C "$deps" -t deps
  else
    find "$deps" -name '*.d' -exec cat {} +
  fi
}
read_from=$(dependencies | tr -s '[:space:][=\\=]' '[\n*]' |
  grep -E '/features\.h$' | while read -r file; do
    dirname "$(realpath -m "$file")"; done | sort -u)
check "the C library's headers read from $(realpath -m "$headers") (got ${read_from//$'\n'/ })" \
  test -n "$read_from" -a "$read_from" = "$(realpath -m "$headers")"

# The C library's files the map names, as real paths, one each.
files=$(grep -oE '[^ ()]*/(lib(c|m|pthread|dl|rt|resolv)\.a|[A-Za-z]*crt[1in]\.o)' "$map" |
  sort -u | while read -r file; do realpath -m "$file"; done | sort -u)
if [ "$dir" = none ]; then
  check "no part of the C library linked in (got: ${files//$'\n'/ })" \
    test -z "$(grep -E '/lib(c|m|pthread)\.a$' <<<"$files")"
  exit $failed
fi
dir=$(realpath -m "$dir")
check "libc.a linked in from $dir" grep -qxF "$dir/libc.a" <<<"$files"
others=$(grep -vE "^$dir/[^/]+$" <<<"$files")
check "every part of the C library from $dir" test -z "$others"
[ -z "$others" ] || echo "$others"
listed=$(tr ';' '\n' <<<"$objects" | sort)
linked=$(grep -oE 'libc\.a\([^)]+\.o\)' "$map" | sed 's/^libc\.a(//; s/)$//' | sort -u |
  comm -12 - <(echo "$listed"))
check "the objects whose licences the notices name, and no other listed, linked in: ${linked//$'\n'/ }" \
  test "$linked" = "$listed"
exit $failed
