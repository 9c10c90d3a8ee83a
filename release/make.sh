#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Makes the release of the checked-out commit in OUTDIR, exactly the
# artifacts the release's model names (release/model.py): the source tarball
# and the source rpm; for each Linux target of targets/linux.txt a deb,
# a portable tarball and, for the targets with an rpm architecture, an rpm;
# a zip and an installer (an MSI) for each Windows target of
# targets/windows.txt; the source of
# each version of the C library linked in; the build record
# (veko-VERSION.buildinfo); the SBOM (veko-VERSION.spdx.json); and
# SHA256SUMS for them all.
#
# Each target is one pipeline, all of them at once: its preset's workflow,
# which configures, builds, tests (natively, under qemu on the target's
# baseline CPU models, or under wine) and packages from that same build,
# then the gate on what ran (release/tested.py), so that every executable
# the release ships is the one its tests ran. A test that fails, was left
# out for a missing tool or was narrowed away stops the release. Signing is
# release/sign.sh's, over the release directory this makes.
#
# From the environment, all optional:
# - VEKO_RELEASE_URL, where the release's files will be published (ending
#   in /): winget's and scoop's manifests for the zips are written too, with
#   VEKO_HOMEPAGE as their home page (scoop's, which must have one, is the
#   release URL without it);
# - VEKO_HOMEPAGE, the project's home page: the debs, the rpms and the
#   manual page name it (nothing names one without it);
# - VEKO_MAINTAINER, who publishes the packages, "name <address>"
#   (packaging/maintainer.txt's where it is not set, as the log says);
# - VEKO_RELEASE_TESTS=off, for release/rebuild.sh alone, which compares a
#   rebuild's bytes with a release whose tests ran: the tests are built but
#   not run. A release made so is not one to publish.
# The packages are built from the unpacked tarball,
# and every time stamp comes from SOURCE_DATE_EPOCH (the last commit's time
# when it is not set), so two runs on the same commit with the same
# toolchain give the same bytes wherever and whenever they run, whatever the
# caller's umask, time zone, locale and host name.
#
# Each target's pipeline is reported on standard output, a line as it
# finishes.
#
# Usage: release/make.sh OUTDIR   (a relative OUTDIR is the caller's)
#        release/make.sh --tools  (prints the commands it needs)
set -euo pipefail
# The caller's environment has no say in the bytes. Of its variables the
# script and its builds keep only these: where the tools are, the home and
# temporary directories (which change no byte), the settings a release
# honours (the model's: SOURCE_DATE_EPOCH, the URL, the home page), the
# rebuild's and the sysroots' own; and faketime's, so that the release
# check can move the clock, with the one clock its wrapper shares (without
# it, each process makes a clock of its own, which it takes away from the
# processes it started when it ends, and leaves behind when it is killed).
# CXXFLAGS, LDFLAGS, CC, CMAKE_GENERATOR and the like never reach a build,
# nor does a function the caller exported.
mapfile -t settings < <(/usr/bin/python3 -I "$(dirname "$0")" model settings)
[ "${#settings[@]}" -gt 0 ] || { echo "release make: no settings from the model" >&2; exit 1; }
allowed=(PATH HOME TMPDIR XDG_CACHE_HOME "${settings[@]}" VEKO_RELEASE_TESTS
         VEKO_SYSROOTS VEKO_SYSROOT_PACKAGES FAKETIME FAKETIME_SHARED)
# The signing settings are sign.sh's; a releaser who sets them here expects
# a signed release, and gets none.
for variable in VEKO_GPG_KEY VEKO_SIGN_CERT; do
  if [ -n "${!variable:-}" ]; then
    echo "release.sh: $variable is read by release sign, which signs a release made here" >&2
    exit 1
  fi
done
faketime='^[^: ]*/libfaketime[A-Za-z]*\.so\.1$'
for variable in $(compgen -e); do
  case " ${allowed[*]} PWD OLDPWD SHLVL _ " in *" $variable "*) continue ;; esac
  [[ $variable == LD_PRELOAD && $LD_PRELOAD =~ $faketime ]] && continue
  unset "$variable" 2>/dev/null || true
done
for function in $(compgen -A function); do unset -f "$function"; done
unset variable function
# Staging directories and files get the same permissions, the zip's DOS
# times (local times) the same zone, and sorting and messages the same
# locale.
umask 022
export TZ=UTC LC_ALL=C

die() {
  echo "release.sh: $*" >&2
  exit 1
}

if [ "$#" -ne 1 ] || [ -z "$1" ]; then die "usage: python3 -m release make OUTDIR"; fi
case $1 in
  /*) out=$1 ;;
  *) out=$PWD/$1 ;;
esac
cd "$(dirname "$0")/.."

# Debian's own Python, whose version the build record names, runs the
# release's model (release/model.py), which says what each target's pipeline
# is and what the release holds.
python=/usr/bin/python3
[ -x "$python" ] || die "$python not found"
model() { "$python" -I release model "$@"; }
host=$(dpkg --print-architecture 2>/dev/null || true)
# "name preset dir target" a line.
pipelines=$(model pipelines) || exit 1

tools=(git cmake cpack tar gzip sha256sum dpkg dpkg-deb apt-get apt-cache
       /usr/bin/python3 rpmbuild fakeroot c++ nproc dpkg-architecture dpkg-query
       flock readelf objcopy strip wixl msibuild msiinfo faketime)
# The build machine's own architecture is built natively, the other Linux
# targets with Debian's cross compilers, the Windows ones with MinGW-w64's.
while read -r debian triple; do
  [ "$debian" = "$host" ] || tools+=("$triple-g++")
done <<<"$(model table linux debian triple)"
while read -r triple; do
  tools+=("$triple-g++" "$triple-windres")
done <<<"$(model table windows triple)"
if [ "$1" = --tools ]; then
  echo "${tools[*]}"
  exit 0
fi

for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || die "$tool not found"
done
case ${VEKO_RELEASE_TESTS:-on} in
  on) testing=1 ;;
  off) testing=0 ;;
  *) die "VEKO_RELEASE_TESTS is on or off" ;;
esac
# Every test runs: a tool missing fails the target's configure, as under CI.
[ "$testing" -eq 0 ] || export VEKO_ALL_TESTS=on
# The manual page's source and the packages' fields take the home page as
# it is; it and the release URL are plain https URLs (release/manifests.py).
homepage=${VEKO_HOMEPAGE:-}
"$python" -I release manifests --check "${VEKO_RELEASE_URL:-}" "$homepage" || exit 1
# Who publishes the packages: the release's VEKO_MAINTAINER, or the project's
# own (packaging/maintainer.txt).
packager=$(model maintainer) || exit 1
[[ $packager =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
  die "VEKO_MAINTAINER must be \"name <address>\""
[ -e .git ] || die "not a git checkout: the release is made from a commit"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  die "the work tree has uncommitted changes"

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
version=$(model version)
name=veko-$version

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# What the release makes outside the targets' builds, as it is made.
made=$stage/made
mkdir "$made"

# The source: the commit's files only, in name order, owned by root, with
# the commit's time and no name or time in the gzip header.
mkdir "$stage/$name"
git archive --format=tar HEAD | tar -x -C "$stage/$name"
tar -c -C "$stage" --format=gnu --sort=name --owner=0 --group=0 \
  --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX "$name" |
  gzip -9n >"$made/$name.tar.gz"

# The packages, from the tarball as a user unpacks it. Each build runs on its
# own, all at once, with its output in a log shown if it fails.
mkdir "$stage/unpacked"
tar -xzf "$made/$name.tar.gz" -C "$stage/unpacked"
# The one rpm recipe, which makes the rpms and the source rpm alike.
tar -xOzf "$made/$name.tar.gz" "$name/packaging/rpm/veko.spec" >"$stage/veko.spec"
src=$stage/unpacked/$name
# Progress goes to the caller's standard output, a line at a time, while the
# builds' own output goes to their logs.
exec 3>&1
progress() { echo "release.sh: $*" >&3; }
[ -n "${VEKO_MAINTAINER:-}" ] ||
  progress "no VEKO_MAINTAINER: the packages name the project's own maintainer, $packager"
# The rpm recipe builds each rpm from its target's build and this tarball
# (packaging/rpm/package.cmake), with the release's packager.
export VEKO_RPM_SOURCES=$made
# build NAME PRESET DIR: one target's pipeline in the background, with
# VEKO_TARGET as the caller sets it: its preset's workflow, which
# configures, builds, tests and packages in DIR, and stops at the first
# step that fails, so that no build whose tests did not all pass is
# packaged; then the gate on what ran.
build() {
  local name=$1 log=$stage/$1.log preset=$2 dir=$src/$3
  (
    set -e
    trap '[ $? -eq 0 ] || progress "$name: FAILED"' EXIT
    cd "$src"
    if [ "$testing" -eq 1 ]; then
      cmake --workflow --preset "$preset"
      # The gate: every test of the build ran and passed, none narrowed
      # away (release/tested.py); else no package of it is released.
      gate=$("$python" -I "$src/release" tested "$dir" "$src" "${name%%-*}") ||
        { echo "$gate"; progress "$name: $gate"; exit 1; }
      progress "$name: tested ($gate), then packaged"
    else
      cmake --preset "$preset"
      cmake --build --preset "$preset"
      progress "$name: tests built, not run (VEKO_RELEASE_TESTS=off)"
      cpack --preset "$preset"
      progress "$name: packaged"
    fi
  ) >"$log" 2>&1 &
  pids+=("$!")
  pipeline_names+=("$name")
}
pids=()
pipeline_names=()
dirs=()
while read -r pipeline preset dir target; do
  VEKO_TARGET=$target build "$pipeline" "$preset" "$dir"
  dirs+=("$src/$dir")
done <<<"$pipelines"

# The source rpm that the binary rpms name as theirs, from the rpm recipe
# in the tarball, with paths relative to the stage so that none is recorded.
mkdir -p "$stage/rpm/SOURCES" "$stage/rpm/SPECS"
cp "$made/$name.tar.gz" "$stage/rpm/SOURCES/"
cp "$stage/veko.spec" "$stage/rpm/SPECS/veko.spec"
# fakeroot, so that its files are root's whoever makes it.
(cd "$stage" && fakeroot rpmbuild -bs rpm/SPECS/veko.spec --define "_topdir rpm" \
  --define "packager $packager" ${homepage:+--define "veko_homepage $homepage"} \
  --define "_buildhost reproducible" \
  --define "use_source_date_epoch_as_buildtime 1" \
  --define "clamp_mtime_to_source_date_epoch 1") >"$stage/srpm.log" 2>&1 ||
  { cat "$stage/srpm.log" >&2; die "rpmbuild -bs failed; its log is above"; }
cp "$stage/rpm/SRPMS/$name-1.src.rpm" "$made/"
progress "source: $name.tar.gz and $name-1.src.rpm"

failed=()
for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed+=("${pipeline_names[$i]}"); done
if [ "${#failed[@]}" -ne 0 ]; then
  for name in "${failed[@]}"; do cat "$stage/$name.log" >&2; done
  die "the pipeline of ${failed[*]} failed; its log is above"
fi

# The complete corresponding source of each version of the C library linked
# in, as its licence asks of a release that embeds it.
mapfile -t glibc_versions < <(cat "$src"/build*/components.txt |
  awk -F'|' '$1 == "glibc" { print $2 }' | sort -u)
for glibc in "${glibc_versions[@]}"; do
  file=glibc-$glibc-source.tar
  "$BASH" release/glibc_source.sh "$glibc" "$made/$file" ||
    die "no source for glibc $glibc"
  progress "glibc $glibc: $file"
done

# The build record: the source, the settings that reach the builds, and every
# package whose files the builds used, at its version, from dpkg. The home,
# temporary and tool directories are left out: they change no byte.
environment=("SOURCE_DATE_EPOCH=\"$SOURCE_DATE_EPOCH\"" 'LC_ALL="C"' 'TZ="UTC"')
for variable in "${settings[@]}"; do
  [ "$variable" != SOURCE_DATE_EPOCH ] || continue
  [ -z "${!variable:-}" ] || environment+=("$variable=\"${!variable}\"")
done
"$python" -I release buildinfo "$made/$name.buildinfo" "$made/$name.tar.gz" \
  "$version" "$(printf '%s\n' "${environment[@]}")" "${tools[*]}" "${dirs[@]}" ||
  die "the build record could not be written"
progress "build record: $name.buildinfo"

# Every artifact where the model says it is: a target's packages in its
# build, the rest as made here; the manifests and the SBOM are written into
# OUTDIR, about the files there.
options=("${glibc_versions[@]}")
[ -z "${VEKO_RELEASE_URL:-}" ] || options+=(--url)
artifacts=$(model artifacts "${options[@]}") || exit 1
mkdir -p "$out"
rm -f "$out/SHA256SUMS" "$out/SHA256SUMS.asc"
names=()
while read -r file kind _ _ dir; do
  names+=("$file")
  case $kind in
    binary) from=$src/$dir/$file ;;
    manifest | sbom) continue ;;
    *) from=$made/$file ;;
  esac
  [ -f "$from" ] || die "$file was not made"
  cp "$from" "$out/"
done <<<"$artifacts"
if [ -n "${VEKO_RELEASE_URL:-}" ]; then
  "$python" -I release manifests "$out" "$src" "$VEKO_RELEASE_URL" "$homepage" \
    >/dev/null || die "the manifests could not be written"
fi
"$python" -I release sbom "$out" "$src" "${glibc_versions[@]}" ||
  die "the SBOM could not be written"
for file in "${names[@]}"; do
  [ -f "$out/$file" ] || die "$file was not written"
done
# OUTDIR holds what the model says the release holds, and nothing else.
extra=()
for file in "$out"/* "$out"/.[!.]*; do
  [ -e "$file" ] || continue
  case " ${names[*]} " in *" ${file##*/} "*) ;; *) extra+=("${file##*/}") ;; esac
done
[ "${#extra[@]}" -eq 0 ] || die "$out holds what the release does not: ${extra[*]}"
# Written last, and only once every artifact is in place.
(cd "$out" && sha256sum "${names[@]}" >SHA256SUMS.part &&
  mv SHA256SUMS.part SHA256SUMS)
echo "release $version in $out:"
cat "$out/SHA256SUMS"
