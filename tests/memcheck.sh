#!/usr/bin/env bash
# Runs veko under valgrind memcheck on a handful of arguments, a 100 KiB one
# among them, and fails on any memory error or leak, and on any run that does
# not end with the status its arguments call for.
#
# Usage: memcheck.sh VEKO
set -u
veko=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
long=$(head -c 102400 /dev/zero | tr '\0' '1')
failed=0
# run EXPECTED_STATUS ARGUMENT...
run() {
  local expected=$1
  shift
  local shown="${*:-(no argument)}"
  [ "$#" -eq 1 ] && [ -z "$1" ] && shown="(empty argument)"
  shown=${shown:0:40}
  local status=0
  valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect "$veko" "$@" >/dev/null \
    2>"$out" || status=$?
  if [ "$status" -eq 99 ] || grep -q '^==[0-9]*==' "$out"; then
    echo "FAIL veko $shown: memory errors"
    cat "$out"
    failed=1
  elif [ "$status" -ne "$expected" ]; then
    echo "FAIL veko $shown: status $status, expected $expected"
    cat "$out"
    failed=1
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
exit $failed
