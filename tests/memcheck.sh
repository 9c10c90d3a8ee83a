#!/usr/bin/env bash
# Runs veko under valgrind memcheck on a handful of arguments, a 100 KiB one
# among them, and fails on any memory error or leak.
set -u
veko=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
long=$(head -c 102400 /dev/zero | tr '\0' '1')
failed=0
run() {
  local shown="${*:-(no argument)}"
  [ "$#" -eq 1 ] && [ -z "$1" ] && shown="(empty argument)"
  shown=${shown:0:40}
  if valgrind --quiet --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect "$veko" "$@" >/dev/null 2>"$out"; then
    status=0
  else
    status=$?
  fi
  if [ "$status" -eq 99 ] || grep -q '^==[0-9]*==' "$out"; then
    echo "FAIL veko $shown"
    cat "$out"
    failed=1
  else
    echo "ok   veko $shown (status $status)"
  fi
}
run
run 377o
run ffffffffh
run 12x
run ""
run 255 ffh
run "$long"
run "$long"h
run $'\xff\x80h'
exit $failed
