#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks that the libraries the packages say are inside the executable (the
# build's components.txt, from which its notices, its deb's Built-Using and
# the release's SBOM come) are the ones the linker's MAP shows it took
# parts of: each archive member and object from outside the build tree,
# named by the library it belongs to. A file of no known library fails, so
# that nothing is linked in unnamed. In a dynamic link the start files are
# left out, glibc's and GCC's, which every program has and their licences
# let any program link (glibc's exception, the GCC Runtime Library
# Exception): they are all of glibc a dynamic executable holds.
#
# Usage: check_components.sh MAP COMPONENTS LINKAGE
set -uo pipefail
map=$1
components=$2
linkage=$3
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
# library FILE: the library FILE belongs to, by its name, or nothing.
library() {
  case $1 in
    libc.a | libm.a | libm-[0-9]*.a | libmvec.a | libpthread.a | libdl.a | \
      librt.a | libc_nonshared.a | crt1.o | rcrt1.o | Scrt1.o | crti.o | crtn.o)
      echo glibc ;;
    libstdc++.a | libsupc++.a) echo libstdc++ ;;
    libgcc.a | libgcc_eh.a | crtbegin*.o | crtend*.o) echo libgcc ;;
    crt2*.o | libmingw32.a | libmingwex.a | libmoldname.a | libmsvcrt*.a | \
      lib*32.a) echo mingw-w64-runtime ;;
  esac
}
# The files from outside the build tree: archives whose members were taken,
# and objects loaded whole.
files=$({ grep -oE '(^|[ (])/[^ ()]+\.a\([^)]+\)' "$map" | sed 's/^[ (]//; s/(.*//'
          sed -n 's/^LOAD \(\/[^ ]*\.o\(bj\)\?\)$/\1/p' "$map"; } | sort -u)
check "the map names files from outside the build tree ($(grep -c . <<<"$files"))" \
  test -n "$files"
linked=""
unknown=""
while read -r file; do
  name=$(basename "$file")
  what=$(library "$name")
  if [ -z "$what" ]; then
    unknown+=" $name"
  elif [ "$linkage" = dynamic ] &&
      [[ $name == *crt[1in].o || $name == crtbegin*.o || $name == crtend*.o ||
         $name == libc_nonshared.a ]]; then
    continue
  else
    linked+="$what"$'\n'
  fi
done <<<"$files"
check "every file linked in is of a known library${unknown:+ (not:$unknown)}" \
  test -z "$unknown"
linked=$(sort -u <<<"$linked" | grep . | tr '\n' ' ')
named=$(cut -d'|' -f1 "$components" | sort -u | grep . | tr '\n' ' ')
check "the libraries linked in are the ones the packages name: $linked" \
  test "$linked" = "$named"
[ "$linked" = "$named" ] || echo "the packages name: $named"
exit $failed
