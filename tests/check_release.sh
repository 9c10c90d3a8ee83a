#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks the release that scripts/release.sh makes from the work tree of
# SOURCE_DIR as it stands, committed or not (as a commit of its own, on top
# of HEAD, made without touching SOURCE_DIR's branch or index). Each release
# builds, tests and packages every target, so this is also where the suite
# runs each target's tests: natively, under qemu and under wine.
# - Two releases from two clones at different paths: the first without a
#   URL or a home page, so with no manifests and no Homepage; the second for
#   a URL and a home page, two days later by its clock, from another folder,
#   on two cores, with another umask, time zone and locale, with CXXFLAGS,
#   LDFLAGS and the like set, and (as root) by nobody under another host
#   name, to a relative OUTDIR, which is the caller's. Every target of both
#   was tested before it was packaged, and the files the URL does not touch
#   are the same in both;
# - both releases pass check_artifacts.sh, which reads them as published;
# - the tarball holds the commit's files and nothing else, and unpacked with
#   no .git it builds with the README's Quick start build command, prints
#   the 377o report and passes the release build's tests; the release's
#   amd64 executable is that build's, byte for byte once stripped; the
#   source rpm rebuilds the release's rpm (the same files, licence, provides
#   and requires), the tarball builds with rpmbuild -ta --without static,
#   as a distribution builds it (check_distro_build.sh), and with no
#   dpkg-query on PATH; the release's own rpm installs into an empty root
#   and verifies clean;
# - the second release signed by scripts/sign.sh with throwaway keys: only
#   the zips and what names their bytes change, its signatures verify, fail when tampered with and keep the executables
#   working under wine, and no secret is in its log, any process's command
#   line or environment, or the release;
# - the second release, made again by scripts/rebuild.sh from its build
#   record in a fresh Debian root, by root, has the same checksums
#   (diffoscope shows what differs if not; the packages this machine has at
#   versions the archive no longer has are repacked into a local repository
#   for it);
# - the tarball's Quick start build passes check_packages.sh, with the
#   release's own deb;
# - release.sh stops, leaving no SHA256SUMS, without OUTDIR, with uncommitted
#   changes and with a tool missing.
# Every tool it needs must be there: one missing is left out by the suite's
# rule (left_out.sh).
#
# Usage: check_release.sh SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$1" && pwd)
if [ ! -e "$source_dir/.git" ]; then
  echo "skipped: the release is made from a git commit, and $source_dir has" \
    "no git history (an unpacked source tarball)"
  exit 0
fi
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$here/checks.sh"

# release.sh's tools, and the commands of the suite's packages
# (tests/packages.txt), which this check, check_artifacts.sh, the tests of
# the release's targets and the distribution builds call.
read -r -a tools <<<"$(bash "$source_dir/scripts/release.sh" --tools)"
read -r -a commands <<<"$(bash "$source_dir/scripts/table.sh" suite commands |
  grep -vx -- - | tr ',\n' '  ')"
tools+=("${commands[@]}")
absent=()
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || absent+=("$tool")
done
if [ "${#absent[@]}" -gt 0 ]; then
  bash "$here/left_out.sh" "the release check needs ${absent[*]}, not found"
  exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH VEKO_GPG_KEY VEKO_GPG_PASSPHRASE_FILE VEKO_SIGN_CERT \
  VEKO_SIGN_PASSWORD_FILE VEKO_HOMEPAGE
# The second release is made for a URL and a home page, so that it carries
# the manifests and names the home page.
release_url=https://example.org/veko/releases/
homepage=https://example.org/veko/

# The work tree as a commit with HEAD's time, so that the release is the
# tree's and its time stamps are the last commit's.
snapshot=$(
  cd "$source_dir" && export GIT_INDEX_FILE=$work/index &&
    git read-tree HEAD && git add -A && tree=$(git write-tree) &&
    GIT_AUTHOR_NAME=check GIT_AUTHOR_EMAIL=check@localhost \
    GIT_COMMITTER_NAME=check GIT_COMMITTER_EMAIL=check@localhost \
    GIT_AUTHOR_DATE=$(git log -1 --format=%cI) \
    GIT_COMMITTER_DATE=$(git log -1 --format=%cI) \
    git commit-tree "$tree" -p HEAD -m "The work tree, for the release check"
) || { fail "a commit of the work tree"; exit 1; }
clone() {
  git clone -q "$source_dir" "$1" && git -C "$1" checkout -q --detach "$snapshot"
}
clone "$work/a"
# The other environment: umask, time zone, locale, clock, two cores (the
# job counts follow them), build flags that must not reach the builds, and
# as root another host name and another user: nobody, with a home of its
# own in a folder of its own.
elsewhere=$work/elsewhere
mkdir "$elsewhere" "$elsewhere/home"
(umask 077 && clone "$elsewhere/b")
other=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"
  chown -R nobody:nogroup "$elsewhere"
  other=(unshare --uts sh -c 'hostname veko-elsewhere && exec "$@"' sh
         setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  bash "$here/left_out.sh" "not root, so both releases are made by one user under one host name" ||
    failed=1
fi
# Both releases at once, the second on two cores.
(umask 022 && TZ=UTC LC_ALL=C bash "$work/a/scripts/release.sh" "$work/out-a") \
  >"$work/log-a" 2>&1 &
declare -A release_pid=([a]=$!)
# From another folder, with a relative OUTDIR, which is the caller's.
(cd "$elsewhere" && umask 077 && "${other[@]}" env HOME="$elsewhere/home" \
  VEKO_RELEASE_URL="$release_url" VEKO_HOMEPAGE="$homepage" TZ=Pacific/Kiritimati \
  LC_ALL=C.UTF-8 LANG=C.UTF-8 CXXFLAGS=-O0 CFLAGS=-O0 \
  CPPFLAGS=-D_FORTIFY_SOURCE=0 LDFLAGS=-Wl,-z,execstack CMAKE_GENERATOR=Ninja \
  faketime -f +2d taskset -c 0,1 bash b/scripts/release.sh out-b) \
  >"$work/log-b" 2>&1 &
release_pid[b]=$!
# Both waited for, so that neither outlives the check.
unmade=""
for release in a b; do
  wait "${release_pid[$release]}" || unmade+=" $release"
done
for release in $unmade; do
  cat "$work/log-$release"
  fail "release from the $([ "$release" = a ] && echo first || echo second) clone"
done
[ -z "$unmade" ] || exit 1
out_b=$elsewhere/out-b
check "a relative OUTDIR is the caller's" \
  test -f "$out_b/SHA256SUMS" -a ! -e "$elsewhere/b/out-b"
[ "$(id -u)" -ne 0 ] || check "the second release was made by nobody" \
  test "$(stat -c %U "$out_b/SHA256SUMS")" = nobody

cat "$out_b/SHA256SUMS"
# Each target's pipeline said it tested the build it then packaged.
pipelines=$(bash "$work/a/scripts/table.sh" linux debian | sed 's/^/linux-/'
            bash "$work/a/scripts/table.sh" windows target | sed 's/^/windows-/')
for log in "$work/log-a" "$work/log-b"; do
  untested=$(while read -r pipeline; do
               grep -qE "^release.sh: $pipeline: tested, 0 tests failed out of [1-9]" "$log" &&
                 grep -A1000 -E "^release.sh: $pipeline: tested" "$log" |
                 grep -qE "^release.sh: $pipeline: packaged" || echo "$pipeline"
             done <<<"$pipelines")
  check "release $(basename "$log"): every target's build tested, then packaged ($(grep -c . <<<"$pipelines") pipelines)" \
    test -n "$pipelines" -a -z "$untested"
  [ -z "$untested" ] || echo "not tested and packaged: $untested"
done
# What the URL and the home page do not touch: the source, the zips and the
# C library's source.
same=()
for file in "$work"/out-a/*.tar.gz "$work"/out-a/*.zip "$work"/out-a/*-source.tar; do
  [[ $file == *-linux-* ]] || same+=("$(basename "$file")")
done
differing=$(for file in "${same[@]}"; do
              cmp -s "$work/out-a/$file" "$out_b/$file" || echo "$file"; done)
check "the two releases: the same ${#same[@]} files that no URL or home page reaches" \
  test -z "$differing"
[ -z "$differing" ] || echo "differing: $differing"
debs=("$out_b"/veko_*.deb)
check "release for a home page: the deb names VEKO_HOMEPAGE as its Homepage" \
  test "$(dpkg-deb -f "${debs[0]}" Homepage)" = "$homepage"
check "release for a URL: winget's and scoop's manifests" test -f "$out_b/veko.json"
check "release without a URL: no manifests" test ! -e "$work/out-a/veko.json"
debs=("$work"/out-a/veko_*.deb)
check "release without a home page: no Homepage" \
  test -n "${debs[0]}" -a -z "$(dpkg-deb -f "${debs[0]}" Homepage)"
for release in "$work/out-a" "$out_b"; do
  echo "-- check_artifacts.sh $(basename "$release")"
  bash "$here/check_artifacts.sh" "$release" || failed=1
done

# local_repository RECORD DIR: a repository in DIR of this machine's own
# packages that RECORD names at versions the archive no longer has (this
# machine's packages may be older than the archive's, and no snapshot of the
# archive can be reached from here), repacked from what dpkg has installed.
# Prints its mirror line.
local_repository() {
  local record=$1 dir=$2
  mkdir -p "$dir"
  awk '/^Installed-Build-Depends:/ { on = 1; next } /^[^ ]/ { on = 0 }
       on && !/:/ { gsub(/[(),=]/, ""); print $1, $2 }' "$record" |
    sort >"$dir/recorded"
  # shellcheck disable=SC2046 # (one name a word)
  apt-cache madison $(cut -d' ' -f1 "$dir/recorded") 2>/dev/null |
    awk -F' *[|] *' '{ gsub(/ /, "", $1); print $1, $2 }' | sort -u |
    comm -23 "$dir/recorded" - >"$dir/repacked"
  (cd "$dir" && cut -d' ' -f1 repacked | xargs -r -P "$(nproc)" -n 4 dpkg-repack &&
    dpkg-scanpackages . >Packages) >"$dir/log" 2>&1 || { cat "$dir/log"; return 1; }
  echo "deb [trusted=yes] file:$dir ./"
}

# The second release again from its build record, in a fresh Debian root
# with nothing but the recorded packages, by root: the same checksums, so
# that nothing else went in, and neither its maker nor its environment
# changed a byte. Needs root for mmdebstrap's root mode (or user
# namespaces). It runs beside the checks that follow, and is waited for
# at the end.
rebuild=""
if [ "$(id -u)" -eq 0 ] || unshare --user true 2>/dev/null; then
  started=$SECONDS
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      /etc/apt/sources.list.d/*.sources; do
    [ ! -s "$file" ] || sources+=("$file")
  done
  if mirror=$(local_repository "$out_b/"*.buildinfo "$work/local-repository"); then
    VEKO_REBUILD_OUT=$work/rebuilt bash "$work/a/scripts/rebuild.sh" "$out_b" \
      "$mirror" "${sources[@]}" >"$work/log-rebuild" 2>&1 &
    rebuild=$!
  else
    fail "release: a local repository of this machine's packages for the rebuild"
  fi
else
  bash "$here/left_out.sh" "neither root nor user namespaces, so the release was not rebuilt from its record" ||
    failed=1
fi
# finish_rebuild: the rebuild's verdict, once it has ended.
finish_rebuild() {
  [ -n "$rebuild" ] || return 0
  if wait "$rebuild"; then
    ok "release: scripts/rebuild.sh gives every checksum of the second release again ($((SECONDS - started)) s, $(wc -l <"$work/local-repository/repacked") packages repacked from this machine)"
  else
    tail -n 40 "$work/log-rebuild"
    fail "release: scripts/rebuild.sh gives every checksum of the second release again"
    for file in "$out_b"/*; do
      twin=$work/rebuilt/$(basename "$file")
      [ ! -f "$twin" ] || cmp -s "$file" "$twin" || diffoscope "$file" "$twin"
    done
  fi
}

tarball=$work/out-a/veko-$(bash "$work/a/scripts/version.sh").tar.gz
name=$(basename "$tarball" .tar.gz)
listing=$(tar -tzf "$tarball" | grep -v '/$' | sort)
files=$(git -C "$work/a" ls-files | sed "s|^|$name/|" | sort)
check "tarball: the commit's files, nothing more" test "$listing" = "$files"

mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
tree=$work/unpacked/$name
# The block's first command, past any comment or blank line.
build_command=$(quick_start "$tree/README.md" | grep -vE '^[[:space:]]*(#|$)' |
  head -n 1)
report=$(cd "$tree" && bash -c "$build_command" 2>"$work/quick-start.log" |
  tail -n 4)
check "tarball: the Quick start build command prints the 377o report" \
  test "$report" = "$expected_report"
[ "$report" = "$expected_report" ] || cat "$work/quick-start.log"
# The release's amd64 executable is the one the release preset builds.
host=$(dpkg --print-architecture)
strip -o "$work/preset-veko" "$tree/build/veko"
mkdir "$work/shipped"
tar -xzf "$work/out-a/$name-linux-$host.tar.gz" -C "$work/shipped"
check "release: the $host executable is the release preset's, byte for byte" \
  cmp "$work/preset-veko" "$work/shipped/$name-linux-$host/veko"
# Every object of glibc linked into that executable, read in glibc's own
# source (the release's source tar of the version it links): those under a
# licence beside the LGPL are the ones packaging/notices/glibc-objects.txt
# lists, whose notices the packages carry.
glibc=$(dpkg-deb -f "$work/out-a/veko_$(bash "$work/a/scripts/version.sh")_$host.deb" \
  Built-Using | sed -n 's/.*glibc (= \([^)]*\)).*/\1/p')
mkdir "$work/glibc"
tar -xOf "$work/out-a/glibc-$glibc-source.tar" "glibc-$glibc/glibc-${glibc%%-*}.tar.xz" |
  xz -dc | tar -x -C "$work/glibc" --strip-components=1
grep -oE 'libc\.a\([^)]+\.o\)' "$tree/build/src/veko.map" |
  sed 's/^libc\.a(//; s/\.o)$//' | sort -u >"$work/glibc-linked"
others=$(find "$work/glibc" -name '*.[cS]' |
  awk -F/ 'NR == FNR { linked[$0] = 1; next }
           { name = $NF; sub(/\.[cS]$/, "", name) } name in linked' \
    "$work/glibc-linked" - |
  xargs grep -lE 'Regents of the University of California|Sun Microsystems|Carnegie Mellon|Digital Equipment Corporation|Internet Software Consortium|IBM Corporation|Henry Spencer' |
  sed 's|.*/||; s|\.[cS]$|.o|' | sort -u)
check "glibc $glibc's sources: the objects linked in under a licence beside the LGPL are glibc-objects.txt's (${others//$'\n'/ })" \
  test "$others" = "$(awk '!/^#/ && NF { print $1 }' "$work/a/packaging/notices/glibc-objects.txt" | sort)"
if (cd "$tree" && ctest --preset release); then
  ok "tarball: the release build's tests"
else
  fail "tarball: the release build's tests"
fi
# What that build installs, and the release's own deb installed.
bash "$here/check_packages.sh" "$tree/build" \
  "$work/out-a/veko_$(bash "$work/a/scripts/version.sh")_$host.deb" || failed=1

# The one rpm recipe (the build requirements are Fedora's names, which this
# machine's rpm database does not have): its source rpm rebuilds the
# release's rpm, with the same files, licence, provides and requires; and
# the tarball builds with it as a distribution prefers it, linked
# dynamically (rpmbuild -ta --without static).
rpm_arch=$(awk -v d="$host" '$1 == d { print $2 }' \
  <<<"$(bash "$work/a/scripts/table.sh" linux debian rpm)")
# rpm_facts RPM: what a user of the package sees of it.
rpm_facts() {
  rpm -qp --queryformat '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]' "$1"
  rpm -qp --provides "$1"
  rpm -qp --requires "$1"
}
if [ -n "$rpm_arch" ] && [ "$rpm_arch" != - ]; then
  if rpmbuild --rebuild --nodeps "$work/out-a/$name-1.src.rpm" \
      --define "_topdir $work/rebuilt-rpm" >"$work/rpm-rebuild.log" 2>&1; then
    rebuilt=$work/rebuilt-rpm/RPMS/$rpm_arch/$name-1.$rpm_arch.rpm
    if [ "$(rpm_facts "$rebuilt")" = "$(rpm_facts "$work/out-a/$name-1.$rpm_arch.rpm")" ]; then
      ok "release: rpmbuild --rebuild of the source rpm gives its $rpm_arch rpm: the same files, licence, provides and requires"
    else
      diff <(rpm_facts "$work/out-a/$name-1.$rpm_arch.rpm") <(rpm_facts "$rebuilt")
      fail "release: rpmbuild --rebuild of the source rpm gives its $rpm_arch rpm: the same files, licence, provides and requires"
    fi
  else
    tail -n 40 "$work/rpm-rebuild.log"
    fail "release: rpmbuild --rebuild of the source rpm"
  fi
fi
if rpmbuild -ta --nodeps --without static "$tarball" \
    --define "_topdir $work/rpmbuild" >"$work/rpmbuild.log" 2>&1 &&
    [ "$(rpm -qp --queryformat '%{LICENSE}' "$work/rpmbuild/RPMS/$rpm_arch/$name-1.$rpm_arch.rpm")" = MIT ] &&
    rpm -qp --requires "$work/rpmbuild/RPMS/$rpm_arch/$name-1.$rpm_arch.rpm" | grep -q 'libstdc++\.so\.6'; then
  ok "tarball: rpmbuild -ta --without static builds veko linked dynamically, License MIT, requiring libstdc++"
else
  tail -n 40 "$work/rpmbuild.log"
  fail "tarball: rpmbuild -ta --without static builds veko linked dynamically, License MIT, requiring libstdc++"
fi

# Configured, built and tested where there is no dpkg: dpkg-query hidden from
# PATH.
mkdir "$work/no-dpkg" "$work/no-dpkg-bin"
for dir in ${PATH//:/ }; do
  for program in "$dir"/*; do
    name_=$(basename "$program")
    [ "$name_" = dpkg-query ] || [ -e "$work/no-dpkg-bin/$name_" ] ||
      ln -s "$program" "$work/no-dpkg-bin/$name_" 2>/dev/null
  done
done
if (export PATH=$work/no-dpkg-bin && ! command -v dpkg-query >/dev/null &&
    cmake -S "$tree" -B "$work/no-dpkg" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$work/no-dpkg" && ctest --test-dir "$work/no-dpkg") \
    >"$work/no-dpkg.log" 2>&1; then
  ok "tarball: configures, builds and passes ctest with no dpkg-query on PATH"
else
  tail -n 40 "$work/no-dpkg.log"
  fail "tarball: configures, builds and passes ctest with no dpkg-query on PATH"
fi
if [ -n "$rpm_arch" ] && [ "$rpm_arch" != - ]; then
  root=$work/rpm-root
  if rpm --root "$root" --initdb &&
      rpm --root "$root" -i --noscripts "$work/out-a/$name-1.$rpm_arch.rpm" &&
      rpm --root "$root" -V veko; then
    ok "release: the $rpm_arch rpm installs into an empty root, and rpm -V veko is clean"
  else
    fail "release: the $rpm_arch rpm installs into an empty root, and rpm -V veko is clean"
  fi
fi

# Built as a distribution builds it, from a second copy of the tarball.
mkdir "$work/distro"
tar -xzf "$tarball" -C "$work/distro"
if bash "$(dirname "$0")/check_distro_build.sh" "$work/distro/$name" \
    "$work/distro"; then
  ok "tarball: built as distributions build it"
else
  fail "tarball: built as distributions build it"
fi

# The second release signed, with throwaway keys: a gpg key with a passphrase
# in a keyring of its own, and a code-signing certificate from a test CA
# (issued as of 2020, so that it was valid at the commit's time), each
# secret in a file. Its signatures verify, a tampered file fails them, its
# signed executables pass the command-line tables under wine, and no secret
# reaches the log, any process's command line or environment (as strace
# sees them all) or the release.
keys=$work/keys
mkdir -m 700 "$keys" "$keys/gnupg"
export GNUPGHOME=$keys/gnupg
passphrase="gpg $RANDOM$RANDOM phrase"
password="p12 $RANDOM$RANDOM password"
echo "$passphrase" >"$keys/passphrase"
echo "$password" >"$keys/password"
gpg --batch --quiet --pinentry-mode loopback --passphrase-file "$keys/passphrase" \
  --quick-gen-key 'veko release check <check@example.org>' rsa2048 sign 1d 2>/dev/null
key=$(gpg --list-keys --with-colons 2>/dev/null | awk -F: '/^fpr/ { print $10; exit }')
(
  cd "$keys" && export TZ=UTC &&
    faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes \
      -keyout ca.key -out ca.pem -subj /CN=veko-check-ca -days 36500 \
      -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign &&
    faketime '2020-01-01 00:00:00' openssl req -newkey rsa:2048 -nodes \
      -keyout signer.key -out signer.csr -subj /CN=veko-check-signer &&
    printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' >ext &&
    faketime '2020-01-01 00:00:00' openssl x509 -req -in signer.csr -CA ca.pem \
      -CAkey ca.key -CAcreateserial -out signer.pem -days 36500 -extfile ext &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
      -passout file:password -out signer.p12
) >"$work/keys.log" 2>&1 || { cat "$work/keys.log"; fail "throwaway keys"; }
# A time-stamp authority of the check's own, on 127.0.0.1, with a
# time-stamping certificate from a CA of its own.
tsa=$work/tsa
mkdir "$tsa"
(
  cd "$tsa" && echo 01 >serial &&
    printf '%s\n' '[ tsa ]' 'default_tsa = tsa_config' '[ tsa_config ]' \
      "serial = $tsa/serial" "signer_cert = $tsa/tsa.pem" "certs = $tsa/ca.pem" \
      "signer_key = $tsa/tsa.key" 'signer_digest = sha256' \
      'default_policy = 1.2.3.4.1' 'digests = sha256, sha384, sha512' \
      'accuracy = secs:1' 'ess_cert_id_alg = sha256' >tsa.cnf &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
      -subj /CN=veko-check-tsa-ca -days 2 -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign &&
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr \
      -subj /CN=veko-check-tsa &&
    printf 'extendedKeyUsage=critical,timeStamping\nkeyUsage=critical,digitalSignature\n' >ext &&
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
      -out tsa.pem -days 2 -extfile ext
) >"$work/tsa.log" 2>&1 || { cat "$work/tsa.log"; fail "time-stamp authority's keys"; }
python3 "$here/tsa_server.py" "$tsa" >"$tsa/port" &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$tsa/port" ] && break; sleep 0.1; done
tsa_port=$(cat "$tsa/port")
signed=$work/out-signed
cp -a "$out_b" "$signed"
if (cd "$work" && VEKO_GPG_KEY="$key" VEKO_GPG_PASSPHRASE_FILE="$keys/passphrase" \
      VEKO_SIGN_CERT="$keys/signer.p12" VEKO_SIGN_PASSWORD_FILE="$keys/password" \
      VEKO_SIGN_TSA="http://127.0.0.1:$tsa_port/" \
      strace -f -qq -v -e trace=execve -s 65536 -o "$work/execve.trace" \
      bash a/scripts/sign.sh out-signed) >"$work/log-signed" 2>&1; then
  ok "signed release: scripts/sign.sh with VEKO_GPG_KEY and VEKO_SIGN_CERT"
else
  cat "$work/log-signed"
  fail "signed release: scripts/sign.sh with VEKO_GPG_KEY and VEKO_SIGN_CERT"
fi
if (cd "$signed" && test -f SHA256SUMS.asc && sha256sum --quiet --strict -c SHA256SUMS); then
  ok "signed release: SHA256SUMS.asc, and SHA256SUMS holds for the signed files"
else
  fail "signed release: SHA256SUMS.asc, and SHA256SUMS holds for the signed files"
fi
# Every zip changed, and besides them only what names their bytes: the
# manifests, the SBOM, SHA256SUMS and its new signature.
changed=$(cd "$signed" && for file in *; do
            cmp -s "$file" "$out_b/$file" || echo "$file"; done | LC_ALL=C sort)
zips=$(cd "$signed" && printf '%s\n' ./*.zip | sed 's|^\./||' | LC_ALL=C sort)
check "signed release: every zip changed, and else only the manifests, the SBOM and SHA256SUMS (${changed//$'\n'/ })" \
  test "$(grep '\.zip$' <<<"$changed")" = "$zips" -a \
  -z "$(grep -vE '\.zip$|\.yaml$|^veko\.json$|\.spdx\.json$|^SHA256SUMS(\.asc)?$' <<<"$changed")"
check "signed release: gpg --verify SHA256SUMS.asc SHA256SUMS" \
  gpg --batch --quiet --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS"
sed '1s/^./0/' "$signed/SHA256SUMS" >"$work/SHA256SUMS.tampered"
if gpg --batch --quiet --verify "$signed/SHA256SUMS.asc" "$work/SHA256SUMS.tampered" \
    2>/dev/null; then
  fail "signed release: a tampered SHA256SUMS fails gpg --verify"
else
  ok "signed release: a tampered SHA256SUMS fails gpg --verify"
fi
echo "-- check_artifacts.sh out-signed"
gpg --batch --armor --export "$key" >"$keys/public.asc" 2>/dev/null
bash "$here/check_artifacts.sh" "$signed" --key "$keys/public.asc" \
  >"$work/artifacts-signed" 2>&1 ||
  { cat "$work/artifacts-signed"; fail "signed release: check_artifacts.sh"; }
while read -r target wine; do
  exe=$work/signed-$target/$name-$target/veko.exe
  mkdir "$work/signed-$target"
  unzip -q "$signed/$name-$target.zip" -d "$work/signed-$target"
  if osslsigncode verify -CAfile "$keys/ca.pem" -in "$exe" >/dev/null; then
    ok "signed release: $target veko.exe: osslsigncode verify -CAfile"
  else
    fail "signed release: $target veko.exe: osslsigncode verify -CAfile"
  fi
  verified=$(osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$tsa/ca.pem" \
    -in "$exe" 2>&1)
  check "signed release: $target veko.exe: time-stamped by VEKO_SIGN_TSA, and the time stamp verifies" \
    grep -q '^Timestamp Server Signature verification: ok' <<<"$verified"
  cp "$exe" "$work/tampered.exe"
  printf 'X' | dd of="$work/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
  if osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/tampered.exe" \
      >/dev/null 2>&1; then
    fail "signed release: $target veko.exe tampered fails osslsigncode verify"
  else
    ok "signed release: $target veko.exe tampered fails osslsigncode verify"
  fi
  if python3 "$tree/tests/run_cli_cases.py" --wine "$wine" --crlf --variant windows \
      --texts "$tree/tests/cli_texts.json" "$tree/tests/cli_cases.json" \
      "$tree/tests/cli_cases_windows.json" -- wine "$exe" >"$work/wine-$target.log" 2>&1; then
    ok "signed release: $target veko.exe passes the command-line tables under wine"
  else
    cat "$work/wine-$target.log"
    fail "signed release: $target veko.exe passes the command-line tables under wine"
  fi
done <<<"$(bash "$work/a/scripts/table.sh" windows target wine)"
# Every member of every archive of the release, decompressed, beside the
# files themselves; strace -v wrote each process's environment beside its
# command line.
unpacked_release=$work/signed-unpacked
mkdir "$unpacked_release"
for file in "$signed"/*; do
  into=$unpacked_release/$(basename "$file")
  mkdir "$into"
  case $file in
    *.zip) unzip -q "$file" -d "$into" ;;
    *.tar.gz | *.tar) tar -xf "$file" -C "$into" ;;
    *.deb) dpkg-deb -x "$file" "$into" && dpkg-deb -e "$file" "$into/DEBIAN" ;;
    *.rpm) (cd "$into" && rpm2cpio "$file" | cpio -idm --quiet) ;;
  esac 2>/dev/null
done
find "$unpacked_release" -name '*.gz' ! -name '*.tar.gz' -exec gzip -dkf {} + 2>/dev/null
check "signed release: strace wrote the processes' environments (-v)" \
  grep -q 'execve(.*\[".*=.*"' "$work/execve.trace"
for secret in "$passphrase" "$password"; do
  check "signed release: the ${secret%% *} secret in no log, command line, environment, file of the release or member of its archives" \
    test -z "$(grep -rlF -- "$secret" "$work/log-signed" "$work/execve.trace" "$signed" "$unpacked_release")"
done
check "signed release: strace saw the processes (gpg and osslsigncode among them)" \
  test -n "$(grep -E 'execve\("[^"]*/gpg"' "$work/execve.trace")" -a \
  -n "$(grep -E 'execve\("[^"]*/osslsigncode"' "$work/execve.trace")"

finish_rebuild

# Bad calls: one line on standard error, a non-zero status, and no FILE
# (the release's SHA256SUMS, or the signature sign.sh would write).
refuses() {
  local what=$1 file=$2 says=$3
  shift 3
  local message
  if message=$("$@" 2>&1 >/dev/null); then
    fail "$what: should have failed"
  elif [ "$(wc -l <<<"$message")" -ne 1 ] || [ -e "$file" ] ||
      [[ $message != *"$says"* ]]; then
    fail "$what: one line saying \"$says\" and no $(basename "$file"), got: $message"
  else
    ok "$what: $message"
  fi
}
release=$work/a/scripts/release.sh
refuses "release.sh without OUTDIR" "$work/none/SHA256SUMS" usage bash "$release"
echo change >>"$work/a/README.md"
refuses "release.sh with uncommitted changes" "$work/out-dirty/SHA256SUMS" \
  "uncommitted changes" bash "$release" "$work/out-dirty"
git -C "$work/a" checkout -q README.md
mkdir "$work/bin"
for tool in dirname git; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
refuses "release.sh with cmake missing" "$work/out-tools/SHA256SUMS" "cmake not found" \
  env PATH="$work/bin" "$(command -v bash)" "$release" "$work/out-tools"
refuses "release.sh with VEKO_SIGN_CERT, which is sign.sh's" "$work/out-cert/SHA256SUMS" \
  "scripts/sign.sh" env VEKO_SIGN_CERT="$keys/signer.p12" bash "$release" "$work/out-cert"
# sign.sh signs only a release whose SHA256SUMS holds.
cp -a "$work/out-a" "$work/out-tampered"
printf 'X' | dd of="$work/out-tampered/$name.tar.gz" bs=1 seek=100 conv=notrunc 2>/dev/null
refuses "sign.sh with a file changed since SHA256SUMS" "$work/out-tampered/SHA256SUMS.asc" \
  "does not hold" env VEKO_GPG_KEY="$key" bash "$work/a/scripts/sign.sh" "$work/out-tampered"
exit $failed
