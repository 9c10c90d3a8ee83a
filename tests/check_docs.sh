#!/usr/bin/env bash
# Checks the README against the facts it repeats: the Quick start shows the
# command CI runs (the last line of .ci/run), and the table of Linux targets
# lists the targets of cmake/linux_targets.txt, in order, with the files the
# release names for each.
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

# The table's rows: "| debian (...) | `file`, `file` | ... |".
version=$(bash "$source_dir/scripts/version.sh")
expected=$(while read -r debian _ rpm _; do
  files="veko_${version}_$debian.deb"
  [ "$rpm" = - ] || files+=" veko-$version-1.$rpm.rpm"
  echo "$debian: $files veko-$version-linux-$debian.tar.gz"
done < <(bash "$source_dir/scripts/linux_targets.sh"))
listed=$(awk -F'|' '/^## Linux targets/ { section = 1; next } /^## / { section = 0 }
    section && /^\| [a-z0-9]+ / && !/^\| architecture / {
      split($2, arch, " "); files = $3
      gsub(/[`,]/, "", files); gsub(/  +/, " ", files); sub(/^ /, "", files)
      sub(/ $/, "", files); print arch[1] ": " files }' "$readme")
check "README's Linux targets are linux_targets.txt's, with their files" \
  test "$listed" = "$expected"
[ "$listed" = "$expected" ] || diff <(echo "$expected") <(echo "$listed")
exit $failed
