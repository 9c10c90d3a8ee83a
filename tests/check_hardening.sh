#!/usr/bin/env bash
# Checks the hardening of a linked Linux executable from its ELF headers, as
# far as each applies to its linkage:
# - static-pie: position independent (type DYN) with no interpreter, RELRO
#   with BIND_NOW;
# - static: a fixed-address executable (type EXEC) with RELRO, which has no
#   dynamic section, so nothing is bound at run time;
# - dynamic: position independent with an interpreter, RELRO with BIND_NOW;
# and for all of them a non-executable stack, and the stack protector in the
# project's own code: its objects call the protector's failure handler. (The
# executable alone cannot show that, since the static C library brings its
# own handler.)
#
# Usage: check_hardening.sh READELF EXECUTABLE static-pie|static|dynamic
#                           OBJECT_OR_ARCHIVE...
# shellcheck disable=SC2317 # (its functions are called through check)
set -uo pipefail
readelf=$1
exe=$2
linkage=$3
shift 3
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

header=$("$readelf" -hW "$exe") || exit 1
segments=$("$readelf" -lW "$exe")
dynamic=$("$readelf" -dW "$exe")

has_segment() { grep -Eq "^ +$1 " <<<"$segments"; }
no_segment() { ! has_segment "$1"; }
bind_now() {
  grep -Eq '\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic"
}

case $linkage in
  static-pie)
    check "type DYN (position independent)" grep -Eq 'Type: +DYN' <<<"$header"
    check "no interpreter (static)" no_segment INTERP
    check "BIND_NOW" bind_now
    ;;
  static)
    check "type EXEC (static, not position independent)" \
      grep -Eq 'Type: +EXEC' <<<"$header"
    check "no interpreter (static)" no_segment INTERP
    check "no dynamic section, so nothing bound at run time" \
      grep -q 'no dynamic section' <<<"$dynamic"
    ;;
  dynamic)
    check "type DYN (position independent)" grep -Eq 'Type: +DYN' <<<"$header"
    check "an interpreter (dynamic)" has_segment INTERP
    check "BIND_NOW" bind_now
    ;;
  *)
    fail "linkage \"$linkage\": not static-pie, static or dynamic"
    ;;
esac
check "GNU_RELRO segment" has_segment GNU_RELRO
# The flags column of GNU_STACK reads RW, without E.
check "non-executable stack" \
  grep -Eq '^ +GNU_STACK( +0x[0-9a-f]+){5} RW +0x' <<<"$segments"
# i386's position-independent code calls __stack_chk_fail_local.
protected=$(for object in "$@"; do "$readelf" -sW "$object"; done |
            grep -cE ' UND __stack_chk_fail(_local)?$')
check "stack protector in the project's own code" test "$protected" -gt 0
exit $failed
