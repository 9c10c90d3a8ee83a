#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Prints the named columns of one of the project's tables, whose first line
# that is not a comment names the columns: linux and windows, the target
# tables (targets/linux.txt, targets/windows.txt); files, every package's
# files (packaging/files.txt); and suite, what the suite needs
# (tests/packages.txt). One row a line, the fields in the
# order the arguments name them and separated by one space, for the scripts
# that loop over them. It uses the shell alone, so that release.sh can list
# its tools before checking for any. An unknown column, or a row whose
# fields are not one for each column, is an error.
#
# Usage: scripts/table.sh linux|windows|files|suite COLUMN...
set -euo pipefail
die() {
  echo "table.sh: $*" >&2
  exit 2
}
[ "$#" -ge 2 ] || die "usage: scripts/table.sh linux|windows|files|suite COLUMN..."
case $1 in
  linux | windows) table=$(dirname "$0")/../targets/$1.txt ;;
  files) table=$(dirname "$0")/../packaging/files.txt ;;
  suite) table=$(dirname "$0")/../tests/packages.txt ;;
  *) die "no table $1" ;;
esac
shift
header=()
picked=()
while read -r -a fields; do
  case ${fields[0]-} in '' | '#'*) continue ;; esac
  if [ "${#header[@]}" -eq 0 ]; then
    header=("${fields[@]}")
    for column in "$@"; do
      for i in "${!header[@]}"; do
        [ "${header[$i]}" != "$column" ] || { picked+=("$i"); continue 2; }
      done
      die "$table has no column $column"
    done
    continue
  fi
  [ "${#fields[@]}" -eq "${#header[@]}" ] ||
    die "$table: ${fields[0]} has ${#fields[@]} fields for ${#header[@]} columns"
  row=()
  for i in "${picked[@]}"; do row+=("${fields[$i]}"); done
  echo "${row[*]}"
done <"$table"
