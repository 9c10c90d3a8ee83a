#!/usr/bin/env bash
# Checks that each of veko's messages reaches its stream in one write(2), as
# strace counts them: the report, the usage text, the version and the error
# line. A line written in pieces comes apart when many runs share one
# standard error or log (xargs -P, make -j).
#
# Usage: check_writes.sh STRACE VEKO
set -uo pipefail
strace=$1
veko=$2
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

# writes FD ARGUMENT...: one line per write veko makes to FD, "fd:bytes".
writes() {
  local fd=$1
  shift
  "$strace" -f -qq -e trace=write,writev -o "$trace" "$veko" "$@" \
    >/dev/null 2>/dev/null
  grep -Ec "^([0-9]+ +)?writev?\\($fd," "$trace"
}

# one_write NAME FD ARGUMENT...
one_write() {
  local name=$1 fd=$2 count
  shift 2
  count=$(writes "$fd" "$@")
  check "$name: one write to fd $fd (counted $count)" test "$count" -eq 1
}
one_write "report of 377o" 1 377o
one_write "usage text" 1
one_write "--version" 1 --version
one_write "invalid number" 2 12x
check "invalid number: nothing on fd 1" test "$(writes 1 12x)" -eq 0
exit $failed
