#!/usr/bin/env bash
# Checks the hardening of a linked Linux executable from its ELF headers:
# position independent (type DYN), RELRO with BIND_NOW, a non-executable
# stack and the stack protector linked in. A static executable has no
# interpreter; a dynamic one has.
#
# Usage: check_hardening.sh READELF EXECUTABLE static|dynamic
set -uo pipefail
readelf=$1
exe=$2
linkage=$3
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

header=$("$readelf" -hW "$exe") || exit 1
segments=$("$readelf" -lW "$exe")
dynamic=$("$readelf" -dW "$exe")
symbols=$("$readelf" -sW "$exe")

check "type DYN (position independent)" grep -Eq 'Type: +DYN' <<<"$header"
if [ "$linkage" = static ]; then
  check "no interpreter" test -z "$(grep -E '^ +INTERP ' <<<"$segments")"
else
  check "an interpreter" grep -Eq '^ +INTERP ' <<<"$segments"
fi
check "GNU_RELRO segment" grep -Eq '^ +GNU_RELRO ' <<<"$segments"
check "BIND_NOW" grep -Eq '\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic"
# The flags column of GNU_STACK reads RW, without E.
check "non-executable stack" grep -Eq '^ +GNU_STACK( +0x[0-9a-f]+){5} RW +0x' <<<"$segments"
check "stack protector linked in" grep -q ' __stack_chk_fail' <<<"$symbols"
exit $failed
