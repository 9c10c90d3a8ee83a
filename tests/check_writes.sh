#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks that each of veko's messages reaches its stream in one write(2), as
# strace counts them: the report, the usage text (with no argument and for
# --help), the version and the error line, with the streams going to
# /dev/null and to a terminal (a pseudo-terminal that script(1) makes), where
# standard output would be line-buffered. A line written in pieces comes
# apart when many runs share one terminal, standard error or log (xargs -P,
# make -j).
#
# Usage: check_writes.sh STRACE VEKO
set -uo pipefail
strace=$1
veko=$2
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

# writes WHERE FD ARGUMENT...: how many writes veko makes to FD, with its
# output going to WHERE (null or tty).
writes() {
  local where=$1 fd=$2 command
  shift 2
  command=$(printf '%q ' "$strace" -f -qq -e trace=write,writev -o "$trace" \
    "$veko" "$@")
  : >"$trace"
  if [ "$where" = tty ]; then
    script -qec "$command" /dev/null >/dev/null 2>&1 </dev/null
  else
    bash -c "$command" >/dev/null 2>/dev/null
  fi
  grep -Ec "^([0-9]+ +)?writev?\\($fd," "$trace"
}

# one_write NAME FD ARGUMENT...: on /dev/null and on a terminal.
one_write() {
  local name=$1 fd=$2 where count
  shift 2
  for where in null tty; do
    count=$(writes "$where" "$fd" "$@")
    check "$name, to $where: one write to fd $fd (counted $count)" \
      test "$count" -eq 1
  done
}
one_write "report of 377o" 1 377o
one_write "usage text" 1
one_write "--help" 1 --help
one_write "-h" 1 -h
one_write "--version" 1 --version
one_write "invalid number" 2 12x
check "invalid number: nothing on fd 1" test "$(writes null 1 12x)" -eq 0
exit $failed
