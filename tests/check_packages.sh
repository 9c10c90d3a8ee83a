#!/usr/bin/env bash
# Checks what users install: the install tree, the manual page, the Debian
# package (lintian, then installed with dpkg, run, and removed again) and the
# Windows zip.
#
# Usage: check_packages.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]
set -uo pipefail
linux=$1
windows=${2-}
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
# Outside CI a missing tool leaves its checks out, with a warning.
missing() {
  if [ "${CI:-}" = true ]; then
    fail "$1 not found"
  else
    echo "WARNING: $1 not found, so its checks were left out"
  fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")

# Install tree.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$linux" --prefix "$prefix" >/dev/null
for file in bin/veko share/man/man1/veko.1.gz share/doc/veko/copyright \
    share/doc/veko/changelog.gz; do
  check "install: $file" test -f "$prefix/$file"
done

# Manual page: no warnings from either formatter.
page=$linux/veko.1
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

# Debian package, made afresh so that an old one cannot stand in for it.
rm -f "$linux"/veko_*.deb
if ! (cd "$linux" && cpack -G DEB >/dev/null); then
  fail "cpack DEB"
  exit 1
fi
deb=$linux/veko_${version}_$(dpkg --print-architecture).deb
check "deb: $(basename "$deb")" test -f "$deb"
check "deb: name veko" test "$(dpkg-deb -f "$deb" Package)" = veko
check "deb: version $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "deb: description" test -n "$(dpkg-deb -f "$deb" Description)"
if command -v lintian >/dev/null; then
  # Every tag shown, informational ones too; any error or warning fails.
  hints=$(lintian --pedantic -I -E "$deb" 2>/dev/null)
  [ -z "$hints" ] || echo "$hints"
  check "deb: lintian shows no error or warning" \
    test -z "$(grep -E '^[EW]: ' <<<"$hints")"
else
  missing lintian
fi
if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  files=$(dpkg -L veko)
  check "deb: /usr/bin/veko 377o" test "$(/usr/bin/veko 377o)" = "$expected_report"
  for file in /usr/bin/veko /usr/share/man/man1/veko.1.gz \
      /usr/share/doc/veko/copyright /usr/share/doc/veko/changelog.gz; do
    check "deb: installs $file" grep -qx "$file" <<<"$files"
  done
  # The package's own page, whatever else is installed under /usr/local.
  check "deb: man -w veko finds the package's page" \
    test "$(MANPATH=/usr/share/man man -w veko 2>&1)" = /usr/share/man/man1/veko.1.gz
  check "deb: man veko renders" \
    grep -q 'convert a number' <<<"$(MANPATH=/usr/share/man man -P cat veko 2>/dev/null)"
  dpkg -r veko >/dev/null
  left=$(while read -r file; do
           [ -f "$file" ] && echo "$file"
         done <<<"$files")
  check "deb: removed, leaving none of its files" test -z "$left"
elif [ -n "${CI:-}" ]; then
  fail "deb: install needs root"
else
  echo "WARNING: not root, so the Debian package was not installed and run"
fi

# Windows zip.
if [ -n "$windows" ]; then
  rm -f "$windows"/veko-*-win32.zip
  if (cd "$windows" && cpack -G ZIP >/dev/null); then
    zip=$windows/veko-$version-win32.zip
    listing=$(python3 -c 'import sys, zipfile
print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" 2>&1)
    check "zip: LICENSE, README.md and veko.exe" \
      test "$listing" = "LICENSE README.md veko.exe"
  else
    fail "cpack ZIP"
  fi
fi

exit $failed
