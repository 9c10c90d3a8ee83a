#!/usr/bin/env bash
# Makes the release of the checked-out commit in OUTDIR: the source tarball,
# the Debian package, the Windows zip, and SHA256SUMS for them. The packages
# are built from the unpacked tarball, and every time stamp comes from
# SOURCE_DATE_EPOCH (the last commit's time when it is not set), so two runs
# on the same commit give the same bytes wherever and whenever they run.
#
# Usage: scripts/release.sh OUTDIR
set -euo pipefail

die() {
  echo "release.sh: $*" >&2
  exit 1
}

if [ "$#" -ne 1 ] || [ -z "$1" ]; then die "usage: scripts/release.sh OUTDIR"; fi
out=$1
cd "$(dirname "$0")/.."

for tool in git cmake cpack tar gzip sha256sum strip dpkg c++ \
    i686-w64-mingw32-g++ i686-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || die "$tool not found"
done
[ -e .git ] || die "not a git checkout: the release is made from a commit"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  die "the work tree has uncommitted changes"

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt |
          head -n 1)
[ -n "$version" ] || die "no project version in CMakeLists.txt"
name=veko-$version

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The source: the commit's files only, in name order, owned by root, with
# the commit's time and no name or time in the gzip header.
mkdir "$stage/$name"
git archive --format=tar HEAD | tar -x -C "$stage/$name"
tar -c -C "$stage" --format=gnu --sort=name --owner=0 --group=0 \
  --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX "$name" |
  gzip -9n >"$stage/$name.tar.gz"

# The packages, from the tarball as a user unpacks it.
mkdir "$stage/unpacked"
tar -xzf "$stage/$name.tar.gz" -C "$stage/unpacked"
src=$stage/unpacked/$name
for preset in release windows; do
  (cd "$src" && cmake --preset "$preset" -DBUILD_TESTING=OFF &&
    cmake --build --preset "$preset") >/dev/null
done
(cd "$src/build" && cpack -G DEB >/dev/null)
(cd "$src/build-win" && cpack -G ZIP >/dev/null)

deb=veko_${version}_$(dpkg --print-architecture).deb
zip=$name-win32.zip
mkdir -p "$out"
rm -f "$out/SHA256SUMS"
cp "$stage/$name.tar.gz" "$src/build/$deb" "$src/build-win/$zip" "$out/"
# Written last, and only once every artifact is in place.
(cd "$out" && sha256sum "$name.tar.gz" "$deb" "$zip" >SHA256SUMS.part &&
  mv SHA256SUMS.part SHA256SUMS)
echo "release $version in $out:"
cat "$out/SHA256SUMS"
