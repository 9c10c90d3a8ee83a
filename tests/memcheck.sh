#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Runs veko under valgrind memcheck on a handful of arguments, a 100 KiB one
# among them, and fails on any memory error or leak, on any run that does
# not end with the status its arguments call for, and on valgrind itself
# failing (for one, on debugging information it cannot read), which is
# reported as such.
#
# Usage: memcheck.sh VALGRIND VEKO
set -u
valgrind=$1
veko=$2
long=$(head -c 102400 /dev/zero | tr '\0' '1')
# valgrind exits with this status when it found memory errors or leaks, and
# with no other.
errors_status=99
failed=0
# Each run in the background, its report in a file of its own, shown in
# order once all have ended.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
runs=0
# run EXPECTED_STATUS ARGUMENT...
run() {
  runs=$((runs + 1))
  check "$@" >"$reports/$runs" 2>&1 &
}
# check EXPECTED_STATUS ARGUMENT...: one run's report; FAIL lines fail it.
check() {
  local out
  out=$(mktemp -p "$reports")
  local expected=$1
  shift
  local shown="${*:-(no argument)}"
  [ "$#" -eq 1 ] && [ -z "$1" ] && shown="(empty argument)"
  shown=${shown:0:40}
  local status=0
  # No gdb server: its pipes are named in /tmp by PID, which another
  # PID namespace's valgrind may hold too.
  "$valgrind" --quiet --vgdb=no --error-exitcode=$errors_status --leak-check=full \
    --errors-for-leak-kinds=definite,indirect "$veko" "$@" >/dev/null \
    2>"$out" || status=$?
  if [ "$status" -eq $errors_status ]; then
    echo "FAIL veko $shown: memory errors"
    cat "$out"
  elif grep -q '^==[0-9]*==' "$out"; then
    echo "FAIL veko $shown: valgrind failed (status $status):"
    cat "$out"
  elif [ "$status" -ne "$expected" ]; then
    echo "FAIL veko $shown: status $status, expected $expected"
    cat "$out"
  else
    echo "ok   veko $shown (status $status)"
  fi
}
run 2
run 0 377o
run 0 ffffffffh
run 0 --help
run 0 --version
run 1 12x
run 1 ""
run 2 255 ffh
run 1 "$long"
run 1 "$long"h
run 1 $'\xff\x80h'
wait
for i in $(seq "$runs"); do
  cat "$reports/$i"
  ! grep -q '^FAIL' "$reports/$i" || failed=1
done
exit $failed
