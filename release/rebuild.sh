#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Rebuilds a release from its build record and compares every checksum.
#
# It reads RELEASE_DIR's veko-VERSION.buildinfo (with release/record.py, as
# deb822), makes a fresh Debian 12 root
# with mmdebstrap, installs there exactly the packages the record names at
# their versions (and checks that dpkg has each one), and makes the release
# inside it with release/make.sh from RELEASE_DIR's own source tarball,
# with the record's SOURCE_DATE_EPOCH and settings; each sysroot takes the
# C library's packages at the record's versions. The tests are built, as
# they were for the release, but not run (VEKO_RELEASE_TESTS=off): they ran
# when the release was made, and their emulators change no byte. Then the new SHA256SUMS
# must equal RELEASE_DIR's, line for line. SHA256SUMS.asc, a signature with
# its own time, is left out, and so is a signed release's Authenticode,
# which needs the signer's key: a signed release's zips differ.
#
# The packages come from the mirrors given, by default this machine's apt
# sources. Versions that have left the archive come from a snapshot of it,
# named as a mirror:
#   release/rebuild.sh OUT 'deb [check-valid-until=no] http://snapshot.debian.org/archive/debian/20261223T000000Z/ bookworm main'
#
# A local repository, named as a "deb [trusted=yes] file:/DIR ./" mirror,
# is copied into the root at the same path, so that the release's own apt
# reads it there too.
#
# The packages downloaded are kept for the next run in VEKO_REBUILD_CACHE
# (by default ~/.cache/veko/debs), and taken from there first.
#
# Runs as root (mmdebstrap's root mode) or, where release/rebuild_mode.py
# finds what mmdebstrap's unshare mode needs, as another user. The root is
# made in a temporary directory and removed at the end; the new release is
# left in VEKO_REBUILD_OUT where that is set.
#
# Usage: release/rebuild.sh RELEASE_DIR [MIRROR...]
set -euo pipefail
die() {
  echo "rebuild.sh: $*" >&2
  exit 1
}
[ "$#" -ge 1 ] || die "usage: python3 -m release rebuild RELEASE_DIR [MIRROR...]"
release=$(cd "$1" && pwd) || die "no release directory $1"
shift
mirrors=("$@")
if [ "${#mirrors[@]}" -eq 0 ]; then
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      /etc/apt/sources.list.d/*.sources; do
    [ ! -s "$file" ] || mirrors+=("$file")
  done
fi
command -v mmdebstrap >/dev/null || die "mmdebstrap not found"
# As root, or as another user in mmdebstrap's unshare mode where this machine
# allows it (release/rebuild_mode.py says why not).
mode=$(/usr/bin/python3 -I "$(dirname "$0")" rebuild-mode)
[[ $mode != none:* ]] || die "no root can be made here: ${mode#none: }"

records=("$release"/veko-*.buildinfo)
if [ "${#records[@]}" -ne 1 ] || [ ! -f "${records[0]}" ]; then
  die "$release has no single veko-VERSION.buildinfo"
fi
record=${records[0]}
# The record is read with python3-debian, as any deb822 file (release/record.py).
python=/usr/bin/python3
field() { "$python" -I "$(dirname "$0")" record field "$record" "$1"; }
version=$(field Version) || die "the record could not be read"
build_arch=$(field Build-Architecture)
[ "$build_arch" = "$(dpkg --print-architecture)" ] ||
  die "the release was built on $build_arch, this machine is $(dpkg --print-architecture)"
tarball=$release/veko-$version.tar.gz
read -r sum size file <<<"$(field Checksums-Sha256 | head -n 1)"
if [ "$file" != "$(basename "$tarball")" ] || [ ! -f "$tarball" ] ||
    [ "$(sha256sum <"$tarball" | cut -d' ' -f1)" != "$sum" ] ||
    [ "$(stat -c %s "$tarball")" != "$size" ]; then
  die "$(basename "$tarball") is not the source the record names"
fi

# "name=version" for this machine's architecture, "name:arch=version" for a
# sysroot's, and the settings the release honoured, "NAME=value".
read_record() {
  "$python" -I "$(dirname "$0")" record "$1" "$record" ||
    die "the record's $1 could not be read"
}
listed=$(read_record install) || exit 1
mapfile -t install <<<"$listed"
listed=$(read_record sysroot) || exit 1
mapfile -t sysroot_packages <<<"$listed"
listed=$(read_record environment) || exit 1
mapfile -t environment <<<"$listed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
out=${VEKO_REBUILD_OUT:-$work/out}
printf '%s\n' "${install[@]}" >"$work/packages"
# Inside the root: the tarball unpacked as a commit of its own (release.sh
# makes a release of a commit, whose files the tarball is), and the release
# made with nothing but the record's settings in the environment.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
cd /root
# Nothing but the record's packages: any that apt chose to meet a dependency
# another way than the recording machine had it (usrmerge for
# usr-is-merged, say) goes again.
cut -d= -f1 recorded | sort >recorded-names
dpkg-query -W -f='${Package}\n' | sort -u | comm -23 - recorded-names >extra
if [ -s extra ]; then
  echo "rebuild.sh: removing what the record does not name: $(tr '\n' ' ' <extra)"
  xargs apt-get purge -y -q <extra >/dev/null
fi
dpkg-query -W -f='${Package}=${Version}\n' >installed
tar -xzf "$TARBALL"
cd "${TARBALL%.tar.gz}"
git init -q
git add -A -f
git -c user.name=rebuild -c user.email=rebuild@localhost commit -q -m rebuild
/usr/bin/python3 -I release make /root/out
INSIDE
name=$(basename "$tarball")
local_repositories=()
for mirror in "${mirrors[@]}"; do
  [[ $mirror =~ file:(//)?(/[^ ]+) ]] || continue
  dir=${BASH_REMATCH[2]%/}
  local_repositories+=(--setup-hook="mkdir -p \"\$1$dir\"" --setup-hook="sync-in $dir $dir")
done
cache=${VEKO_REBUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veko/debs}
mkdir -p "$cache"
echo "rebuild.sh: a Debian root with the record's ${#install[@]} packages"
mmdebstrap --mode="$mode" --variant=apt --format=null "${local_repositories[@]}" \
  --skip=download/empty --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\"" \
  --setup-hook="sync-in $cache /var/cache/apt/archives" \
  --customize-hook="sync-out /var/cache/apt/archives $cache" \
  --aptopt='APT::Get::allow-downgrades "true"' \
  --include="$(IFS=,; echo "${install[*]}")" \
  --customize-hook="upload $tarball /root/$name" \
  --customize-hook="upload $work/packages /root/recorded" \
  --customize-hook="upload $work/inside.sh /root/inside.sh" \
  --customize-hook="chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TARBALL=$name VEKO_RELEASE_TESTS=off VEKO_SYSROOT_PACKAGES='${sysroot_packages[*]}' ${environment[*]@Q} bash /root/inside.sh" \
  --customize-hook="copy-out /root/installed $work" \
  --customize-hook="sync-out /root/out $out" \
  bookworm /dev/null "${mirrors[@]}" || die "the rebuild failed"

missing=$(sort "$work/packages" | comm -23 - <(sort "$work/installed"))
[ -z "$missing" ] || die "the root lacks the record's $(echo "$missing" | tr '\n' ' ')"
extra=$(sort "$work/packages" | comm -13 - <(sort "$work/installed"))
[ -z "$extra" ] || die "the root has more than the record: $(echo "$extra" | tr '\n' ' ')"
echo "rebuild.sh: the root had exactly the record's packages"
if cmp -s "$release/SHA256SUMS" "$out/SHA256SUMS"; then
  echo "rebuild.sh: the same $(wc -l <"$out/SHA256SUMS") checksums as $release/SHA256SUMS"
else
  diff "$release/SHA256SUMS" "$out/SHA256SUMS" >&2 || true
  die "the rebuild's SHA256SUMS differs from the release's (above)"
fi
