#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks the licence of every file of the tree, as REUSE reads them (reuse
# spdx): the project's files are MIT, and only the notices of the libraries
# linked in (packaging/notices/) may be under one of those libraries'
# licences, the identifiers of EXPRESSION. A file under another licence,
# vendored code for one, fails. So does LICENSE, which every package ships,
# unless it is REUSE's MIT text (LICENSES/MIT.txt) with the project's
# copyright line.
#
# Usage: check_licences.sh REUSE SOURCE_DIR EXPRESSION
set -uo pipefail
reuse=$1
source_dir=$2
expression=$3
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
cd "$source_dir" || exit 1
allowed=$(grep -oE '[A-Za-z0-9.+-]+' <<<"$expression" | grep -vxE 'AND|OR|WITH' |
  sort -u | tr '\n' ' ')
# "FILE LICENCE" a line, one for each licence a file has.
licences=$("$reuse" spdx 2>/dev/null |
  awk '/^FileName: / { file = $2 } /^LicenseInfoInFile: / { print file, $2 }')
files=$(cut -d' ' -f1 <<<"$licences" | sort -u | grep -c .)
check "reuse spdx names the tree's files ($files)" test "$files" -gt 1
others=$(while read -r file licence; do
           [ "$licence" = MIT ] && continue
           [[ $file == ./packaging/notices/* && " $allowed " == *" $licence "* ]] &&
             continue
           echo "$file $licence"
         done <<<"$licences")
check "every file is MIT, but notices under the licences of what is linked in ($allowed)" \
  test -z "$others"
[ -z "$others" ] || echo "$others"
check "LICENSE is LICENSES/MIT.txt with the Veko developers' copyright line" \
  test "$(cat LICENSE)" = "$(sed 's/^Copyright (c) <year> <copyright holders>$/Copyright (c) 2026 the Veko developers/' LICENSES/MIT.txt)"
exit $failed
