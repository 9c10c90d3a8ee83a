#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks the documentation against the facts it repeats: README.md's Quick
# start shows the command CI runs (the last line of .ci/run),
# CONTRIBUTING.md's table of Linux targets is targets/linux.txt's, and
# the versioned names and the banner in every guide are the version's.
#
# Usage: check_docs.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
readme=$source_dir/README.md
docs=("$readme" "$source_dir/CONTRIBUTING.md" "$source_dir/RELEASING.md"
      "$source_dir/bench/README.md")

ci_command=$(tail -n 1 "$source_dir/.ci/run" | sed 's/^exec //')
check "Quick start shows CI's command: $ci_command" \
  grep -qxF "$ci_command" <<<"$(quick_start "$readme")"

# The table of Linux targets, row for row as the list gives it: the files
# the release names for each target, its linkage and the CPU models its
# tests run on, by name (the features each turns off are the list's alone).
version=$(/usr/bin/python3 "$source_dir/scripts/model.py" version)
expected=$(
  echo "| architecture | files | linked | qemu CPU models |"
  echo "|---|---|---|---|"
  while read -r debian rpm cpu linkage; do
    files="\`veko_${version}_$debian.deb\`"
    [ "$rpm" = - ] || files+=", \`veko-$version-1.$rpm.rpm\`"
    files+=", \`veko-$version-linux-$debian.tar.gz\`"
    case $linkage in
      static-pie) linked="static PIE" ;;
      static) linked="static, at a fixed address" ;;
      dynamic) linked="dynamic, with the C++ runtime static" ;;
      *) linked=$linkage ;;
    esac
    models=""
    for model in ${cpu//+/ }; do
      models+="${models:+, }\`${model%%,*}\`"
    done
    echo "| $debian | $files | $linked | $models |"
  done <<<"$(/usr/bin/python3 "$source_dir/scripts/model.py" table linux debian rpm cpu linkage)")
listed=$(awk '/^## Linux targets/ { section = 1; next } /^## / { section = 0 }
    section && /^\|/' "$source_dir/CONTRIBUTING.md")
check "CONTRIBUTING.md's Linux targets are targets/linux.txt's, every column" \
  test "$listed" = "$expected"
[ "$listed" = "$expected" ] || diff <(echo "$expected") <(echo "$listed")

# README.md's table of portable tarballs names each target's once.
want=$(/usr/bin/python3 "$source_dir/scripts/model.py" table linux debian |
  awk -v v="$version" '{ print "veko-" v "-linux-" $1 ".tar.gz" }' | sort)
have=$(awk '/^### Any Linux/ { section = 1; next } /^##/ { section = 0 }
    section && /^\|/' "$readme" | grep -oE 'veko-[0-9.]+-linux-[a-z0-9]+\.tar\.gz' | sort)
check "README.md's tarballs are one for each Linux target" test "$have" = "$want"
[ "$have" = "$want" ] || diff <(echo "$want") <(echo "$have")

# Every versioned name follows project(VERSION), and the banner its major
# and minor version.
stale=$(grep -HnoE 'veko[-_][0-9]+\.[0-9]+\.[0-9]+' "${docs[@]}" |
  grep -vE "veko[-_]$version\$")
check "the guides' versioned file names are $version's" test -z "$stale"
[ -z "$stale" ] || echo "$stale"
banner=$(grep -hoE 'Veko32 [0-9]+\.[0-9]+' "${docs[@]}" | sort -u)
check "the guides' banner is Veko32 ${version%.*}" \
  test "$banner" = "Veko32 ${version%.*}"
exit $failed
