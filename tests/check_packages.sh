#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks what a build installs, for the build machine's own Linux build: the
# install tree and the manual page; and the release's deb for the machine
# installed with dpkg, run and removed again. The packages themselves, for
# every target, are checked as the release ships them (check_artifacts.py,
# run by the release check, which runs this too).
#
# Usage: check_packages.sh NATIVE_BUILD_DIR DEB
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$here/checks.sh"
native=$1
deb=$2
# A check that cannot run, by the suite's one rule.
left_out() { bash "$here/left_out.sh" "$1" || failed=1; }
missing() { left_out "$1 not found, so its checks were not run"; }

# The files of packaging/files.txt's components, "MODE PATH" a line.
files=$(/usr/bin/python3 -I "$here/../release" model table files component mode path) || exit 1

# Install tree: the system's layout, without the deb's lintian overrides,
# under the prefix where the packages have usr/.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$native" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -printf '%m usr/%P\n' | sort -k2)
check "install: the system's files of packaging/files.txt, with their modes" \
  test "$installed" = "$(package_files "$files" system)"
[ "$installed" = "$(package_files "$files" system)" ] ||
  diff <(package_files "$files" system) <(echo "$installed")

# Manual page: no warnings from either formatter.
page=$native/veko.1
if command -v groff >/dev/null; then
  check "manual: groff -ww" test -z "$(groff -ww -man -Tutf8 -z "$page" 2>&1)"
else
  missing groff
fi
if command -v mandoc >/dev/null; then
  check "manual: mandoc lint" \
    test -z "$(mandoc -T lint -W warning "$page" 2>&1)"
else
  missing mandoc
fi

# The deb installed, run and removed, where no veko package is installed
# already: one that is stays as it was found.
if [ "$(id -u)" -ne 0 ]; then
  left_out "not root, so the deb was not installed and run"
elif dpkg-query -W veko >/dev/null 2>&1; then
  left_out "a veko package is installed already, so the deb was not installed and run (the installed one is left as it was)"
elif ! dpkg -i "$deb" >/dev/null; then
  fail "deb: dpkg -i $(basename "$deb")"
else
  ok "deb: dpkg -i $(basename "$deb")"
  listed=$(dpkg -L veko)
  check "deb: /usr/bin/veko 377o" test "$(/usr/bin/veko 377o)" = "$expected_report"
  while read -r _ file; do
    check "deb: installs /$file" grep -qx "/$file" <<<"$listed"
  done <<<"$(package_files "$files" system lintian)"
  # The package's own page, whatever else is installed under /usr/local.
  check "deb: man -w veko finds the package's page" \
    test "$(MANPATH=/usr/share/man man -w veko 2>&1)" = /usr/share/man/man1/veko.1.gz
  check "deb: man veko renders" \
    grep -q 'convert a number' <<<"$(MANPATH=/usr/share/man man -P cat veko 2>/dev/null)"
  check "deb: dpkg -r veko" dpkg -r veko >/dev/null
  left=$(while read -r file; do
           [ -f "$file" ] && echo "$file"
         done <<<"$listed")
  check "deb: removed, leaving none of its files" test -z "$left"
fi

exit $failed
