#!/usr/bin/env bash
# Checks what users install. For the build machine's own Linux build: the
# install tree, the manual page, and its deb installed with dpkg, run and
# removed again. For every Linux build: its deb (lintian), its portable
# tarball and, where its architecture has one, its rpm (rpmlint). And the
# Windows zip.
#
# Usage: check_packages.sh NATIVE_BUILD_DIR [LINUX_BUILD_DIR...] \
#          [-- WINDOWS_BUILD_DIR]
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$here/checks.sh"
linux=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  linux+=("$1")
  shift
done
[ "$#" -gt 0 ] && shift
windows=${1-}
native=${linux[0]}
# A check that cannot run, by the suite's one rule.
left_out() { bash "$here/left_out.sh" "$1" || failed=1; }
missing() { left_out "$1 not found, so its checks were not run"; }
version=$(bash "$here/../scripts/version.sh")
cached() { sed -n "s/^$2:INTERNAL=//p" "$1/CMakeCache.txt"; }

# Install tree: the system's layout, without the deb's lintian overrides.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$native" --prefix "$prefix" >/dev/null
for file in bin/veko share/man/man1/veko.1.gz share/doc/veko/copyright \
    share/doc/veko/changelog.gz; do
  check "install: $file" test -f "$prefix/$file"
done
check "install: no more than those" \
  test "$(find "$prefix" -type f | wc -l)" -eq 4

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

# The packages of every Linux build, made afresh so that an old one cannot
# stand in for one.
debs=()
rpms=()
for build in "${linux[@]}"; do
  arch=$(cached "$build" VEKO_DEBIAN_ARCH)
  rpm_arch=$(cached "$build" VEKO_RPM_ARCH)
  rm -f "$build"/veko_*.deb "$build"/veko-*.rpm "$build"/veko-*-linux-*.tar.gz
  generators=(DEB TGZ)
  [ "$rpm_arch" = - ] || generators+=(RPM)
  for generator in "${generators[@]}"; do
    (cd "$build" && cpack -G "$generator" >/dev/null) ||
      fail "$arch: cpack -G $generator"
  done

  deb=$build/veko_${version}_$arch.deb
  debs+=("$deb")
  check "$arch deb: $(basename "$deb")" test -f "$deb"
  for field in "Package veko" "Version $version" "Architecture $arch"; do
    check "$arch deb: $field" \
      test "$(dpkg-deb -f "$deb" "${field% *}")" = "${field#* }"
  done
  check "$arch deb: description" test -n "$(dpkg-deb -f "$deb" Description)"

  tarball=$build/veko-$version-linux-$arch.tar.gz
  top=veko-$version-linux-$arch
  check "$arch tarball: $top/ with veko, veko.1, README.md and LICENSE" \
    test "$(tar -tzf "$tarball" | sort | tr '\n' ' ')" = \
    "$top/LICENSE $top/README.md $top/veko $top/veko.1 "

  if [ "$rpm_arch" != - ]; then
    rpm=$build/veko-$version-1.$rpm_arch.rpm
    rpms+=("$rpm")
    check "$arch rpm: $(basename "$rpm")" test -f "$rpm"
    check "$arch rpm: MIT, for $rpm_arch" \
      test "$(rpm -qp --queryformat '%{LICENSE} %{ARCH}' "$rpm" 2>/dev/null)" = \
      "MIT $rpm_arch"
    check "$arch rpm: owns its own files only" \
      test "$(rpm -qlp "$rpm" 2>/dev/null | tr '\n' ' ')" = \
      "/usr/bin/veko /usr/share/doc/veko /usr/share/doc/veko/changelog.gz /usr/share/doc/veko/copyright /usr/share/man/man1/veko.1.gz "
  fi
done

if command -v lintian >/dev/null; then
  # Every tag shown, informational ones too; any error or warning fails, and
  # so does lintian failing.
  hints=$(lintian --pedantic -I -E "${debs[@]}" 2>&1)
  status=$?
  check "debs: lintian's status 0 (got $status)" test "$status" -eq 0
  [ -z "$hints" ] || echo "$hints"
  check "debs: lintian shows no error or warning" \
    test -z "$(grep -E '^[EW]: ' <<<"$hints")"
else
  missing lintian
fi
if [ "${#rpms[@]}" -gt 0 ]; then
  if command -v rpmlint >/dev/null; then
    for rpm in "${rpms[@]}"; do
      rpmlint -r "$here/../packaging/rpm/veko.rpmlintrc" "$rpm"
      status=$?
      check "$(basename "$rpm"): rpmlint's status 0, no error or warning (got $status)" \
        test "$status" -eq 0
    done
  else
    missing rpmlint
  fi
fi

# The native deb installed, run and removed, where no veko package is
# installed already: one that is stays as it was found.
deb=$native/veko_${version}_$(cached "$native" VEKO_DEBIAN_ARCH).deb
if [ "$(id -u)" -ne 0 ]; then
  left_out "not root, so the deb was not installed and run"
elif dpkg-query -W veko >/dev/null 2>&1; then
  left_out "a veko package is installed already, so the deb was not installed and run (the installed one is left as it was)"
elif ! dpkg -i "$deb" >/dev/null; then
  fail "deb: dpkg -i $(basename "$deb")"
else
  ok "deb: dpkg -i $(basename "$deb")"
  files=$(dpkg -L veko)
  check "deb: /usr/bin/veko 377o" test "$(/usr/bin/veko 377o)" = "$expected_report"
  for file in /usr/bin/veko /usr/share/man/man1/veko.1.gz \
      /usr/share/doc/veko/copyright /usr/share/doc/veko/changelog.gz \
      /usr/share/lintian/overrides/veko; do
    check "deb: installs $file" grep -qx "$file" <<<"$files"
  done
  # The package's own page, whatever else is installed under /usr/local.
  check "deb: man -w veko finds the package's page" \
    test "$(MANPATH=/usr/share/man man -w veko 2>&1)" = /usr/share/man/man1/veko.1.gz
  check "deb: man veko renders" \
    grep -q 'convert a number' <<<"$(MANPATH=/usr/share/man man -P cat veko 2>/dev/null)"
  check "deb: dpkg -r veko" dpkg -r veko >/dev/null
  left=$(while read -r file; do
           [ -f "$file" ] && echo "$file"
         done <<<"$files")
  check "deb: removed, leaving none of its files" test -z "$left"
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
