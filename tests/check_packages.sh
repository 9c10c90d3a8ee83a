#!/usr/bin/env bash
# Checks what users install: the install tree, the manual page, the Debian
# package (installed with dpkg, run, and removed again) and the Windows zip.
#
# Usage: check_packages.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]
set -uo pipefail
linux=$1
windows=${2-}
failed=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failed=1; }
check() {
  local name=$1
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}

expected_report=$'Binary       0000 0000 0000 0000 0000 0000 1111 1111 \nOctal        377\nDecimal      255\nHexidecimal  ff'

# Install tree.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$linux" --prefix "$prefix" >/dev/null
check "install: bin/veko" test -x "$prefix/bin/veko"
check "install: share/man/man1/veko.1" test -f "$prefix/share/man/man1/veko.1"

# Manual page: no warnings from either formatter.
page=$(dirname "$0")/../doc/veko.1
check "manual: groff -ww" test -z "$(groff -ww -man -Tutf8 -z "$page" 2>&1)"
check "manual: mandoc lint" test -z "$(mandoc -T lint -W warning "$page" 2>&1)"

# Debian package.
(cd "$linux" && cpack -G DEB >/dev/null) || fail "cpack DEB"
deb=$(ls "$linux"/veko_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  fail "Debian package built"
else
  check "deb: name veko" test "$(dpkg-deb -f "$deb" Package)" = veko
  check "deb: version 3.1.0" test "$(dpkg-deb -f "$deb" Version)" = 3.1.0
  check "deb: description" test -n "$(dpkg-deb -f "$deb" Description)"
  if [ "$(id -u)" -eq 0 ]; then
    dpkg -i "$deb" >/dev/null
    check "deb: /usr/bin/veko 377o" test "$(/usr/bin/veko 377o)" = "$expected_report"
    check "deb: man -w veko" test "$(man -w veko 2>&1)" = /usr/share/man/man1/veko.1
    dpkg -r veko >/dev/null
    check "deb: removed" test ! -e /usr/bin/veko
  elif [ -n "${CI:-}" ]; then
    fail "deb: install needs root"
  else
    echo "WARNING: not root, so the Debian package was not installed and run"
  fi
fi

# Windows zip.
if [ -n "$windows" ]; then
  (cd "$windows" && cpack -G ZIP >/dev/null) || fail "cpack ZIP"
  zip=$(ls "$windows"/veko-*-win32.zip 2>/dev/null | head -n 1)
  listing=$(python3 -c 'import sys, zipfile
print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" 2>&1)
  check "zip: README.md and veko.exe" test "$listing" = "README.md veko.exe"
fi

exit $failed
