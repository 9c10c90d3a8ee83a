# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2034
# (SC2034: $failed and $expected_report are read by the scripts that source
# this file.)
# Shared by the check scripts, which source it: one "ok" or "FAIL" line per
# check, and $failed set once any check fails, for the script's exit status.
failed=0
ok() { echo "ok   $1"; }
fail() {
  echo "FAIL $1"
  failed=1
}
# check NAME COMMAND...: runs COMMAND and reports NAME by its status.
check() {
  local name=$1
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}
# What `veko 377o` prints, without the final line feed, as the command-line
# tables expect it.
expected_report=$(python3 -c 'import json, sys
print(json.load(open(sys.argv[1]))["report of 255"], end="")' \
  "$(dirname "${BASH_SOURCE[0]}")/cli_texts.json")
# map_objects MAP: the build tree's objects that the linker's MAP names:
# loaded ones, and the members of the build tree's archives, which CMake
# keeps beside them (libNAME.a's in CMakeFiles/NAME.dir). The map's paths
# start where the linker ran: make runs it in the target's own directory,
# ninja at the top of the build tree (where CMakeCache.txt is), so each is
# taken from the first of the two that has it. Printed as full paths.
map_objects() {
  local dir top
  dir=$(dirname "$(realpath "$1")")
  top=$dir
  while [ "$top" != / ] && [ ! -f "$top/CMakeCache.txt" ]; do top=$(dirname "$top"); done
  # found PATH: PATH under the first of the two directories that has it.
  found() {
    if [ -e "$dir/$1" ]; then echo "$dir/$1"; else echo "$top/$1"; fi
  }
  sed -n 's/^LOAD \([^/][^ ]*\.o\(bj\)\?\)$/\1/p' "$1" |
    while read -r object; do found "$object"; done
  grep -oE '^[^/ (][^ (]*\.a\([^)]+\)' "$1" | sort -u |
    while IFS='()' read -r archive member; do
      archive=$(found "$archive")
      name=$(basename "$archive" .a)
      find "$(dirname "$archive")/CMakeFiles/${name#lib}.dir" -name "$member"
    done
}
