#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks a release directory as it will be published, from its files alone,
# against the Linux targets of targets/linux.txt and the project's
# version:
# - exactly the expected files, none missing and none extra, and SHA256SUMS
#   naming exactly the others, each with its right sum;
# - the source tarball's one top folder, and the source rpm that the rpms
#   name as theirs;
# - for each target's deb, rpm and portable tarball: the package's fields,
#   its files with their modes and owners, and the executable inside it,
#   whose ELF class, byte order, machine, ARM float ABI and linkage must be
#   the target's; lintian over the debs and rpmlint over each rpm;
# - what they say of the libraries linked in: a deb's Built-Using names the
#   C library and GCC's runtime at their versions, for a static build, and
#   its copyright names each with its licence (the LGPL by its file in
#   /usr/share/common-licenses); the rpm's License, bundled(glibc) and
#   %license files; the notice in every rpm, tarball and zip, with the
#   licences' texts; the C library's source in the release for every
#   version a package embeds;
# - each Windows zip's folder and files and the PE machine of the executable
#   inside it;
# - in a release made for a URL, winget's and scoop's manifests against the
#   zips and the fields their schemas require (check_manifests.py);
# - the SBOM against the files (check_sbom.py).
#
# - signatures where the release has them: SHA256SUMS.asc an armoured
#   detached OpenPGP signature of SHA256SUMS (which verifies, given the
#   signer's public key with --key), and each signed veko.exe's Authenticode
#   digest SHA-256.
#
# Usage: check_artifacts.sh OUTDIR [--key PUBLIC_KEY_FILE]
# shellcheck disable=SC2317 # (its functions are called through check)
set -uo pipefail
out=$1
key=
if [ "${2:-}" = --key ]; then key=$3; fi
here=$(dirname "$0")
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$here/checks.sh"
version=$(/usr/bin/python3 "$here/../scripts/model.py" version) || exit 1
name=veko-$version
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What every package holds, from packaging/files.txt: the deb's and the
# rpm's files under /usr, and the portable tarball's and the zip's under
# their top folder, "MODE PATH" a line, in name order.
files=$(/usr/bin/python3 "$here/../scripts/model.py" table files component mode path) || exit 1
deb_files=$(package_files "$files" system lintian)
rpm_files=$(package_files "$files" system licenses)
portable_files=$(package_files "$files" portable)
zip_files=$(package_files "$files" windows | cut -d' ' -f2 | tr '\n' ' ')
# The PE machine and optional header magic of each pefile machine name.
declare -A pe_machine=([I386]="0x14c 0x10b" [AMD64]="0x8664 0x20b")

# built_glibc DEB: the version of glibc that DEB's Built-Using names.
built_glibc() {
  dpkg-deb -f "$1" Built-Using 2>/dev/null |
    sed -n 's/.*glibc (= \([^)]*\)).*/\1/p'
}

# The file names the release must hold: the sources and the SBOM, each
# Linux target's packages, each Windows target's zip, the package managers'
# manifests in a release made for a URL, and the C library's source for
# each version a deb says it embeds. A signed release also has the
# signature of SHA256SUMS, which SHA256SUMS cannot name.
# The columns of the target tables this check reads, selected by name.
linux=$(/usr/bin/python3 "$here/../scripts/model.py" table linux debian rpm linkage class data \
  machine float) || exit 1
windows=$(/usr/bin/python3 "$here/../scripts/model.py" table windows target machine) || exit 1
expected=("$name.tar.gz" "$name-1.src.rpm" "$name.spdx.json" "$name.buildinfo")
while read -r debian rpm _; do
  expected+=("veko_${version}_$debian.deb" "$name-linux-$debian.tar.gz")
  [ "$rpm" = - ] || expected+=("$name-1.$rpm.rpm")
done <<<"$linux"
while read -r target _; do
  expected+=("$name-$target.zip")
done <<<"$windows"
if [ -e "$out/veko.json" ]; then
  expected+=(VekoDevelopers.Veko.yaml VekoDevelopers.Veko.locale.en-US.yaml
             VekoDevelopers.Veko.installer.yaml veko.json)
fi
signature=()
[ ! -e "$out/SHA256SUMS.asc" ] || signature=(SHA256SUMS.asc)
glibc_versions=$(for deb in "$out"/veko_*.deb; do built_glibc "$deb"; done |
  sort -u)
for glibc in $glibc_versions; do
  expected+=("glibc-$glibc-source.tar")
  listing=$(tar -tf "$out/glibc-$glibc-source.tar" 2>/dev/null)
  check "glibc-$glibc-source.tar: glibc-$glibc/ with the upstream tarball and Debian's patches" \
    test -n "$(grep -xF "glibc-$glibc/debian/patches/series" <<<"$listing")" -a \
    -n "$(grep -xF "glibc-$glibc/glibc-${glibc%%-*}.tar.xz" <<<"$listing")"
  # The source says which version it is, and holds the licences' texts that
  # the notices must carry byte for byte: the LGPL (COPYING.LIB) and the
  # 4.4 BSD code's licence of its LICENSES.
  changelog=$(tar -xOf "$out/glibc-$glibc-source.tar" \
    "glibc-$glibc/debian/changelog" 2>/dev/null | head -n 1)
  check "glibc-$glibc-source.tar: its debian/changelog is glibc $glibc's" \
    test "$changelog" != "${changelog#"glibc ($glibc) "}"
  mkdir -p "$work/glibc-$glibc"
  tar -xOf "$out/glibc-$glibc-source.tar" "glibc-$glibc/glibc-${glibc%%-*}.tar.xz" \
    2>/dev/null | xz -dc 2>/dev/null |
    tar -x -C "$work/glibc-$glibc" --strip-components=1 --wildcards \
      '*/COPYING.LIB' '*/LICENSES' 2>/dev/null
  awk '/^All code incorporated from 4.4 BSD/ { on = 1 } on { print }
       on && /^SUCH DAMAGE\.$/ { exit }' "$work/glibc-$glibc/LICENSES" \
    >"$work/glibc-$glibc/bsd" 2>/dev/null
  check "glibc-$glibc-source.tar: COPYING.LIB and the 4.4 BSD licence of LICENSES read" \
    test -s "$work/glibc-$glibc/COPYING.LIB" -a -s "$work/glibc-$glibc/bsd"
done

# The release's files.
sorted() { printf '%s\n' "$@" | sort; }
present=$(cd "$out" && find . -mindepth 1 -printf '%P\n' | sort)
check "the release holds exactly the expected files" \
  test "$present" = "$(sorted SHA256SUMS "${signature[@]}" "${expected[@]}")"
diff <(sorted SHA256SUMS "${signature[@]}" "${expected[@]}") <(echo "$present") |
  grep '^[<>]'
summed=$(sed 's/^[0-9a-f]\{64\}  //' "$out/SHA256SUMS" 2>/dev/null | sort)
check "SHA256SUMS names exactly the other files" \
  test "$summed" = "$(sorted "${expected[@]}")"
sums_match() { (cd "$out" && sha256sum --quiet --strict -c SHA256SUMS); }
check "SHA256SUMS: every sum matches" sums_match

check "$name.tar.gz: one top folder, $name/, with CMakeLists.txt" \
  test "$(tar -tzf "$out/$name.tar.gz" | cut -d/ -f1 | sort -u)" = "$name" -a \
  -n "$(tar -tzf "$out/$name.tar.gz" "$name/CMakeLists.txt" 2>/dev/null)"

# The README that the tarballs and zips carry is the source's, without the
# Quick start, whose commands need the source tree.
tar -xOzf "$out/$name.tar.gz" "$name/README.md" 2>/dev/null |
  python3 -c 'import re, sys
print(re.sub(r"\n## Quick start\n.*?(?=\n## |\Z)", "", sys.stdin.read(),
             flags=re.S), end="")' >"$work/README.md"
# The licence every package ships: the source's LICENSE, REUSE's MIT text
# (LICENSES/MIT.txt) with the Veko developers' copyright line (its text is
# also checked against the Expat licence each deb's copyright declares).
tar -xOzf "$out/$name.tar.gz" "$name/LICENSE" >"$work/LICENSE" 2>/dev/null
mit=$(tar -xOzf "$out/$name.tar.gz" "$name/LICENSES/MIT.txt" 2>/dev/null |
  sed 's/^Copyright (c) <year> <copyright holders>$/Copyright (c) 2026 the Veko developers/')
check "$name.tar.gz: LICENSE is LICENSES/MIT.txt, the MIT License, of the Veko developers" \
  test "$(head -n 3 "$work/LICENSE")" = $'MIT License\n\nCopyright (c) 2026 the Veko developers' -a \
  "$(cat "$work/LICENSE")" = "$mit"
check "$name.tar.gz: README.md has a Quick start, which the packages leave out" \
  test -s "$work/README.md" -a -n "$(tar -xOzf "$out/$name.tar.gz" "$name/README.md" |
    grep -x '## Quick start')"

# elf_is WHAT FILE CLASS DATA MACHINE FLOAT LINKAGE: checks the executable
# against its target's columns.
elf_is() {
  local what=$1 file=$2 class=$3 data=$4 machine=${5//_/ } float=$6 linkage=$7
  local header segments attributes
  if ! header=$(readelf -hW "$file" 2>&1); then
    fail "$what: an ELF file ($header)"
    return
  fi
  segments=$(readelf -lW "$file")
  attributes=$(readelf -AW "$file")
  field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
  local want_data="2's complement, little endian"
  [ "$data" = BE ] && want_data="2's complement, big endian"
  check "$what: $class" test "$(field Class)" = "$class"
  check "$what: $data" test "$(field Data)" = "$want_data"
  check "$what: $machine (got $(field Machine))" test "$(field Machine)" = "$machine"
  case $float in
    hard)
      check "$what: hard-float ABI" \
        grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" ;;
    soft)
      check "$what: soft-float ABI, no floating-point unit" \
        test -z "$(grep -E 'Tag_ABI_VFP_args|Tag_FP_arch' <<<"$attributes")" ;;
  esac
  local type=EXEC interp=no
  case $linkage in
    static-pie) type=DYN ;;
    dynamic) type=DYN interp=yes ;;
  esac
  local has_interp=no
  grep -Eq '^ +INTERP ' <<<"$segments" && has_interp=yes
  check "$what: $linkage (type $(field Type | cut -d' ' -f1), interpreter: $has_interp)" \
    test "$(field Type | cut -d' ' -f1)" = "$type" -a "$has_interp" = "$interp"
  # The hardening the linkage allows, as shipped: read-only relocations,
  # bound at start-up where there is a dynamic section, and a stack that is
  # not executable (GNU_STACK's flags RW, without E).
  check "$what: RELRO, and a non-executable stack" \
    test -n "$(grep -E '^ +GNU_RELRO ' <<<"$segments")" -a \
    -n "$(grep -E '^ +GNU_STACK( +0x[0-9a-f]+){5} RW +0x' <<<"$segments")"
  if [ "$linkage" != static ]; then
    check "$what: BIND_NOW" grep -Eq '\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' \
      <<<"$(readelf -dW "$file")"
  fi
}

# files_are WHAT EXPECTED LISTING: compares "mode path" lines.
files_are() {
  check "$1: its files, with their modes" test "$3" = "$(sort -k2 <<<"$2")"
  [ "$3" = "$(sort -k2 <<<"$2")" ] ||
    diff <(sort -k2 <<<"$2") <(echo "$3") | grep '^[<>]'
}
# entries_are WHAT LISTING EXPECTED FILES: every entry of LISTING ("mode
# owner ..." lines) root's, every directory 755, and FILES ("mode path"
# lines) EXPECTED.
entries_are() {
  check "$1: every entry owned by root/root" \
    test -z "$(awk '$2 != "root/root"' <<<"$2")"
  check "$1: every directory 755" \
    test -z "$(awk '/^d/ && $1 != "drwxr-xr-x"' <<<"$2")"
  files_are "$1" "$3" "$4"
}
# Mode strings as octal, "-rwxr-xr-x" as 755.
octal() {
  awk '{ m = 0; for (i = 2; i <= 10; i++) { m *= 2; if (substr($1, i, 1) != "-") m++ }
         printf "%o %s\n", m, $2 }'
}

# notice_is WHAT FILE LINKAGE ARCH: the plain notice names the libraries
# linked in, for a static build the C library with its source's name in the
# release, and holds each one's licence texts, byte for byte as their
# sources have them (check_notice.py).
notice_is() {
  local what=$1 file=$2 linkage=$3 arch=$4
  if [[ $linkage == static* ]]; then
    check "$what: NOTICE names glibc $glibc and its source in the release" \
      test -n "$glibc" -a -n "$(grep -F "glibc-$glibc-source.tar" "$file")"
  fi
  "$python" "$here/check_notice.py" "$what" "$file" "$out/$name.spdx.json" \
    "$arch" "$work/glibc-$glibc" || failed=1
}

srpm=$name-1.src.rpm
check "$srpm: a source rpm of veko $version, from the rpm recipe" \
  test "$(rpm -qp --queryformat '%{NAME} %{VERSION} %{SOURCERPM}' "$out/$srpm" \
    2>/dev/null)" = "veko $version (none)" -a \
  -n "$(rpm -qlp "$out/$srpm" 2>/dev/null | grep -x veko.spec)"
srpm_changelog=$(rpm -qp --changelog "$out/$srpm" 2>/dev/null)
check "$srpm: its files owned by root/root" \
  test "$(rpm -qp --queryformat '[%{FILEUSERNAME}/%{FILEGROUPNAME}\n]' "$out/$srpm" \
    2>/dev/null | sort -u)" = root/root

# The home page, where the release names one: every deb's Homepage, every
# rpm's URL and every manual page the same, or none of them any.
homepage=$(dpkg-deb -f "$out/veko_${version}_$(head -n 1 <<<"$linux" | cut -d' ' -f1).deb" \
  Homepage 2>/dev/null)
echo "note: the release's home page: ${homepage:-none}"
# homepage_is WHAT PAGE: the manual page PAGE names the home page, or none.
homepage_is() {
  local named
  named=$(sed -n 's/^\.UR //p' "$2")
  check "$1: the manual page names the home page ${homepage:-(none)}" \
    test "$named" = "$homepage"
}

# The first Python with the modules the Python checks read: python3-debian
# (the copyright files, the build record), license_expression and yaml (the
# SBOM, the manifests).
for python in python3 /usr/bin/python3 ''; do
  "$python" -c 'import debian.copyright, debian.deb822, license_expression, yaml' \
    2>/dev/null && break
done
if [ -z "$python" ]; then
  fail "no Python with debian, license_expression and yaml (python3-debian, python3-license-expression, python3-yaml)"
  exit $failed
fi

debs=()
rpms=()
while read -r debian rpm linkage class data machine float; do
  elf=("$class" "$data" "$machine" "$float" "$linkage")

  deb=$out/veko_${version}_$debian.deb
  what=$(basename "$deb")
  debs+=("$deb")
  for pair in "Package veko" "Version $version" "Architecture $debian"; do
    check "$what: ${pair% *} ${pair#* }" \
      test "$(dpkg-deb -f "$deb" "${pair% *}" 2>/dev/null)" = "${pair#* }"
  done
  check "$what: Homepage ${homepage:-(none)}" \
    test "$(dpkg-deb -f "$deb" Homepage 2>/dev/null)" = "$homepage"
  built_using=$(dpkg-deb -f "$deb" Built-Using 2>/dev/null)
  glibc=$(built_glibc "$deb")
  if [[ $linkage == static* ]]; then
    check "$what: Built-Using names glibc and GCC's runtime, at exact versions ($built_using)" \
      grep -qE '^gcc-12 \(= [^)]+\), glibc \(= [^)]+\)$' <<<"$built_using"
    check "$what: no Depends, as a static executable needs no package" \
      test -z "$(dpkg-deb -f "$deb" Depends 2>/dev/null)"
  else
    check "$what: Built-Using names GCC's runtime alone, and it depends on the C library ($built_using)" \
      test -n "$(grep -xE 'gcc-12 \(= [^)]+\)' <<<"$built_using")" -a \
      -n "$(dpkg-deb -f "$deb" Depends 2>/dev/null | grep -E '^libc6 \(>= [0-9.]+\)$')"
  fi
  listing=$(dpkg-deb -c "$deb" 2>/dev/null)
  entries_are "$what" "$listing" "$deb_files" \
    "$(awk '!/^d/ { sub(/^\.\//, "", $6); print $1, $6 }' <<<"$listing" | octal | sort -k2)"
  mkdir -p "$work/$debian/deb"
  dpkg-deb -x "$deb" "$work/$debian/deb" 2>/dev/null
  elf_is "$what: usr/bin/veko" "$work/$debian/deb/usr/bin/veko" "${elf[@]}"
  copyright=$work/$debian/deb/usr/share/doc/veko/copyright
  "$python" "$here/check_copyright.py" "$what" "$work/$debian/deb" "$linkage" \
    "$work/LICENSE" || failed=1
  if [[ $linkage == static* ]]; then
    check "$what: copyright names glibc $glibc's source, LGPL-2.1+ by /usr/share/common-licenses/LGPL-2.1" \
      test -n "$(grep -F "glibc-$glibc-source.tar" "$copyright")" -a \
      -n "$(grep -F '/usr/share/common-licenses/LGPL-2.1' "$copyright")"
  fi
  overrides=$work/$debian/deb/usr/share/lintian/overrides/veko
  if [[ $linkage == static* ]]; then
    check "$what: lintian override for its static linkage" \
      grep -qE '^veko: (statically-linked-binary|shared-library-lacks-prerequisites) ' "$overrides"
  else
    check "$what: no lintian override for a static linkage" \
      test -z "$(grep -E 'statically-linked-binary|shared-library-lacks-prerequisites' "$overrides")"
  fi

  tarball=$out/$name-linux-$debian.tar.gz
  what=$(basename "$tarball")
  top=$name-linux-$debian
  listing=$(tar -tvzf "$tarball" 2>/dev/null)
  check "$what: everything in $top/" \
    test -z "$(awk -v top="$top/" 'index($6, top) != 1' <<<"$listing")"
  entries_are "$what" "$listing" "$portable_files" \
    "$(awk -v top="$top/" '!/^d/ { print $1, substr($6, length(top) + 1) }' <<<"$listing" |
       octal | sort -k2)"
  mkdir -p "$work/$debian/tgz"
  tar -xzf "$tarball" -C "$work/$debian/tgz" 2>/dev/null
  elf_is "$what: $top/veko" "$work/$debian/tgz/$top/veko" "${elf[@]}"
  notice_is "$what" "$work/$debian/tgz/$top/NOTICE" "$linkage" "$debian"
  homepage_is "$what" "$work/$debian/tgz/$top/veko.1"
  check "$what: README.md is the user's, with no Quick start" \
    cmp -s "$work/README.md" "$work/$debian/tgz/$top/README.md"
  check "$what: LICENSE is the source's MIT licence (LICENSES/MIT.txt), byte for byte" \
    cmp -s "$work/LICENSE" "$work/$debian/tgz/$top/LICENSE"

  [ "$rpm" = - ] && continue
  file=$out/$name-1.$rpm.rpm
  what=$(basename "$file")
  rpms+=("$file")
  license="MIT AND GPL-3.0-or-later WITH GCC-exception-3.1"
  [[ $linkage == static* ]] &&
    license="MIT AND LGPL-2.1-or-later AND BSD-3-Clause AND GPL-3.0-or-later WITH GCC-exception-3.1"
  check "$what: veko $version-1, for $rpm, $license, from $srpm" \
    test "$(rpm -qp --queryformat '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{SOURCERPM} %{LICENSE}' \
      "$file" 2>/dev/null)" = "veko $version-1 $rpm $srpm $license"
  check "$what: URL ${homepage:-(none)}" \
    test "$(rpm -qp --queryformat '%{URL}' "$file" 2>/dev/null)" = "${homepage:-(none)}"
  check "$what: provides bundled(glibc) = $glibc" \
    grep -qxF "bundled(glibc) = $glibc" <<<"$(rpm -qp --provides "$file" 2>/dev/null)"
  check "$what: requires nothing but rpm's own features" \
    test -z "$(rpm -qp --requires "$file" 2>/dev/null | grep -v '^rpmlib(')"
  check "$what: its changelog is the source rpm's" \
    test -n "$srpm_changelog" -a "$(rpm -qp --changelog "$file" 2>/dev/null)" = "$srpm_changelog"
  check "$what: LICENSE and NOTICE are %license files" \
    test "$(rpm -qp --queryformat '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$file" 2>/dev/null |
      grep '^l ' | tr '\n' ' ')" = \
    "l /usr/share/licenses/veko/LICENSE l /usr/share/licenses/veko/NOTICE "
  listing=$(rpm -qp --queryformat '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' \
    "$file" 2>/dev/null)
  entries_are "$what" "$listing" "$rpm_files" \
    "$(awk '!/^d/ { sub(/^\//, "", $3); print $1, $3 }' <<<"$listing" | octal | sort -k2)"
  mkdir -p "$work/$debian/rpm"
  (cd "$work/$debian/rpm" && rpm2cpio "$file" | cpio -idm --quiet 2>/dev/null)
  elf_is "$what: usr/bin/veko" "$work/$debian/rpm/usr/bin/veko" "${elf[@]}"
  notice_is "$what" "$work/$debian/rpm/usr/share/licenses/veko/NOTICE" "$linkage" "$debian"
done <<<"$linux"

# Every tag shown, informational ones too; any error or warning fails, and so
# does lintian failing.
hints=$(lintian --pedantic -I -E "${debs[@]}" 2>&1)
status=$?
check "debs: lintian's status 0 (got $status)" test "$status" -eq 0
[ -z "$hints" ] || echo "$hints"
check "debs: lintian shows no error or warning" \
  test -z "$(grep -E '^[EW]: ' <<<"$hints")"
# The filters, with the one for an rpm without a URL where it has none.
rpmlintrc=$work/veko.rpmlintrc
cat "$here/../packaging/rpm/veko.rpmlintrc" >"$rpmlintrc"
[ -n "$homepage" ] ||
  cat "$here/../packaging/rpm/veko-without-homepage.rpmlintrc" >>"$rpmlintrc"
# The source rpm with its own filters.
srpm_rpmlintrc=$work/veko-source.rpmlintrc
cat "$here/../packaging/rpm/veko-source.rpmlintrc" >"$srpm_rpmlintrc"
[ -n "$homepage" ] ||
  cat "$here/../packaging/rpm/veko-without-homepage.rpmlintrc" >>"$srpm_rpmlintrc"
report=$(rpmlint -r "$srpm_rpmlintrc" "$out/$srpm" 2>&1)
status=$?
check "$srpm: rpmlint's status 0, no error or warning (got $status)" \
  test "$status" -eq 0
[ "$status" -eq 0 ] || echo "$report"
for file in "${rpms[@]}"; do
  report=$(rpmlint -r "$rpmlintrc" "$file" 2>&1)
  status=$?
  check "$(basename "$file"): rpmlint's status 0, no error or warning (got $status)" \
    test "$status" -eq 0
  [ "$status" -eq 0 ] || echo "$report"
done

# Each zip: one folder of its name with its files, a console executable of
# the target's PE machine, and a notice with MinGW-w64's licences and GCC's
# exception.
while read -r target machine; do
  read -r -a pe <<<"${pe_machine[$machine]}"
  python3 - "$out/$name-$target.zip" "$zip_files" "$work/README.md" "$work/LICENSE" \
    "${pe[@]}" <<'PYTHON' || failed=1
import struct, sys, zipfile
path, wanted = sys.argv[1], sorted(sys.argv[2].split())
with open(sys.argv[3], "rb") as f:
    readme = f.read()
with open(sys.argv[4], "rb") as f:
    license_ = f.read()
machine, magic = int(sys.argv[5], 16), int(sys.argv[6], 16)
top = path.rsplit('/', 1)[-1][:-len(".zip")] + "/"
failed = False
def check(what, good):
    global failed
    print(f"{'ok  ' if good else 'FAIL'} {top[:-1]}.zip: {what}")
    failed |= not good
try:
    archive = zipfile.ZipFile(path)
    names = sorted(archive.namelist())
except OSError:
    archive, names = None, []
files = sorted(n[len(top):] for n in names if n.startswith(top) and n != top)
check(f"holds {top} with {' '.join(wanted)} (got {' '.join(names)})",
      files == wanted and all(n.startswith(top) for n in names))
exe = archive.read(top + "veko.exe") if "veko.exe" in files else b""
notice = archive.read(top + "NOTICE").decode() if "NOTICE" in files else ""
# An extra field is where a zip keeps its maker's uid and gid; none has one,
# in the central directory or in an entry's own header.
raw = open(path, "rb").read() if archive else b""
local_extra = [struct.unpack_from("<H", raw, i.header_offset + 28)[0]
               for i in (archive.infolist() if archive else [])]
check("no entry has an extra field, so no owner",
      archive is not None and not any(i.extra for i in archive.infolist())
      and not any(local_extra))
check("README.md: the user's, with no Quick start",
      "README.md" in files and archive.read(top + "README.md") == readme)
check("LICENSE: the source's MIT licence (LICENSES/MIT.txt), byte for byte",
      "LICENSE" in files and archive.read(top + "LICENSE") == license_)
check("NOTICE: names the MinGW-w64 runtime, libstdc++ and libgcc",
      all(n in notice for n in ("mingw-w64-runtime", "libstdc++", "libgcc")))
pe = struct.unpack_from("<I", exe, 0x3C)[0] if len(exe) > 0x40 else 0
got = (None, None, None)
if exe[pe:pe + 4] == b"PE\0\0":
    got = (struct.unpack_from("<H", exe, pe + 4)[0],
           struct.unpack_from("<H", exe, pe + 24)[0],
           struct.unpack_from("<H", exe, pe + 24 + 68)[0])
check(f"veko.exe: PE machine {machine:#x}, magic {magic:#x}, console "
      f"subsystem (got {got})", got == (machine, magic, 3))
sys.exit(1 if failed else 0)
PYTHON
  unzip -p "$out/$name-$target.zip" "$name-$target/NOTICE" >"$work/NOTICE-$target" 2>/dev/null
  "$python" "$here/check_notice.py" "$name-$target.zip" "$work/NOTICE-$target" \
    "$out/$name.spdx.json" "$target" || failed=1
done <<<"$windows"

# The signatures. gpg reads them with a keyring of its own, which holds the
# signer's public key alone when --key gives it.
if [ -e "$out/SHA256SUMS.asc" ]; then
  export GNUPGHOME=$work/gnupg
  mkdir -m 700 "$GNUPGHOME"
  packets=$(gpg --batch --list-packets "$out/SHA256SUMS.asc" 2>/dev/null)
  check "SHA256SUMS.asc: an armoured detached OpenPGP signature of a binary document" \
    test "$(head -n 1 "$out/SHA256SUMS.asc")" = "-----BEGIN PGP SIGNATURE-----" -a \
    -n "$(grep -E '^:signature packet:' <<<"$packets")" -a \
    -n "$(grep -E 'sigclass 0x00' <<<"$packets")" -a \
    -z "$(grep -E '^:(literal data|compressed) packet:' <<<"$packets")"
  if [ -n "$key" ]; then
    gpg --batch --quiet --import "$key" 2>/dev/null
    check "SHA256SUMS.asc: gpg --verify SHA256SUMS.asc SHA256SUMS, with the given key" \
      gpg --batch --quiet --verify "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
  else
    echo "note: no --key given, so SHA256SUMS.asc was read but not verified"
  fi
fi
while read -r target _; do
  mkdir -p "$work/exe-$target"
  unzip -q -o "$out/$name-$target.zip" -d "$work/exe-$target" 2>/dev/null
  exe=$work/exe-$target/$name-$target/veko.exe
  authenticode=$(osslsigncode verify -in "$exe" 2>&1)
  if grep -q '^No signature found' <<<"$authenticode"; then
    continue
  fi
  check "$name-$target.zip: veko.exe's Authenticode digest is SHA-256" \
    grep -qE '^Message digest algorithm +: SHA256$' <<<"$authenticode"
done <<<"$windows"

# The build record, the SBOM and the manifests.
"$python" "$here/check_buildinfo.py" "$out" "$version" ||
  failed=1
"$python" "$here/check_sbom.py" "$out" "$version" || failed=1
if [ -e "$out/veko.json" ]; then
  "$python" "$here/check_manifests.py" "$out" "$version" || failed=1
fi
exit $failed
