#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks the README against the facts it repeats: the Quick start shows the
# command CI runs (the last line of .ci/run), the table of Linux targets is
# cmake/linux_targets.txt's, and the versioned names are the version's.
#
# Usage: check_docs.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
readme=$source_dir/README.md

ci_command=$(tail -n 1 "$source_dir/.ci/run" | sed 's/^exec //')
check "Quick start shows CI's command: $ci_command" \
  grep -qxF "$ci_command" <<<"$(quick_start "$readme")"

# The table of Linux targets, row for row as the list gives it: the files
# the release names for each target, its linkage and the CPU models its
# tests run on.
version=$(bash "$source_dir/scripts/version.sh")
expected=$(
  echo "| architecture | files | linked | qemu CPU models |"
  echo "|---|---|---|---|"
  while read -r debian _ rpm _ cpu linkage _; do
    files="\`veko_${version}_$debian.deb\`"
    [ "$rpm" = - ] || files+=", \`veko-$version-1.$rpm.rpm\`"
    files+=", \`veko-$version-linux-$debian.tar.gz\`"
    case $linkage in
      static-pie) linked="static PIE" ;;
      static) linked="static, at a fixed address" ;;
      dynamic) linked="dynamic, with the C++ runtime static" ;;
      *) linked=$linkage ;;
    esac
    models="\`${cpu//+/\`, \`}\`"
    echo "| $debian | $files | $linked | $models |"
  done < <(bash "$source_dir/scripts/linux_targets.sh"))
listed=$(awk '/^## Linux targets/ { section = 1; next } /^## / { section = 0 }
    section && /^\|/' "$readme")
check "README's Linux targets are linux_targets.txt's, every column" \
  test "$listed" = "$expected"
[ "$listed" = "$expected" ] || diff <(echo "$expected") <(echo "$listed")

# Every versioned name follows project(VERSION), and the banner its major
# and minor version.
stale=$(grep -noE 'veko[-_][0-9]+\.[0-9]+\.[0-9]+' "$readme" |
  grep -vE "veko[-_]$version\$")
check "README's versioned file names are $version's" test -z "$stale"
[ -z "$stale" ] || echo "$stale"
banner=$(grep -oE 'Veko32 [0-9]+\.[0-9]+' "$readme" | sort -u)
check "README's banner is Veko32 ${version%.*}" \
  test "$banner" = "Veko32 ${version%.*}"
exit $failed
