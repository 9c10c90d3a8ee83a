#!/usr/bin/env bash
# Checks the release that scripts/release.sh makes from this commit:
# - two clones at different paths, the second run two days later by its
#   clock and from another folder, give the same SHA256SUMS (diffoscope
#   shows what differs if not), and a relative OUTDIR is the caller's;
# - the tarball holds the commit's files and nothing else, and unpacked with
#   no .git it builds with the README's first Quick start line, prints the
#   377o report and passes the release build's tests, and builds as a
#   distribution builds it (check_distro_build.sh);
# - release.sh stops, leaving no SHA256SUMS, without OUTDIR, with uncommitted
#   changes and with a tool missing.
#
# Usage: check_release.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
if [ ! -e "$source_dir/.git" ]; then
  echo "skipped: the release is made from a git commit, and $source_dir has" \
    "no git history (an unpacked source tarball)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
unset SOURCE_DATE_EPOCH

git clone -q "$source_dir" "$work/a"
mkdir "$work/elsewhere"
git clone -q "$source_dir" "$work/elsewhere/b"
if ! bash "$work/a/scripts/release.sh" "$work/out-a" >"$work/log-a" 2>&1; then
  cat "$work/log-a"
  fail "release from the first clone"
  exit 1
fi
# From another folder, with a relative OUTDIR, which is the caller's.
(cd "$work" && faketime -f +2d bash elsewhere/b/scripts/release.sh out-b) \
  >"$work/log-b" 2>&1 || { cat "$work/log-b"; fail "release from the second clone"; }
check "a relative OUTDIR is the caller's" \
  test -f "$work/out-b/SHA256SUMS" -a ! -e "$work/elsewhere/b/out-b"

cat "$work/out-a/SHA256SUMS"
if cmp -s "$work/out-a/SHA256SUMS" "$work/out-b/SHA256SUMS"; then
  ok "two clones, two days apart: identical SHA256SUMS"
else
  fail "two clones, two days apart: identical SHA256SUMS"
  diff "$work/out-a/SHA256SUMS" "$work/out-b/SHA256SUMS"
  for file in "$work"/out-a/*; do
    other=$work/out-b/$(basename "$file")
    cmp -s "$file" "$other" || diffoscope "$file" "$other"
  done
fi
if (cd "$work/out-a" && sha256sum --quiet -c SHA256SUMS); then
  ok "sha256sum -c SHA256SUMS"
else
  fail "sha256sum -c SHA256SUMS"
fi

tarball=$work/out-a/veko-$(bash "$work/a/scripts/version.sh").tar.gz
name=$(basename "$tarball" .tar.gz)
listing=$(tar -tzf "$tarball" | grep -v '/$' | sort)
files=$(git -C "$work/a" ls-files | sed "s|^|$name/|" | sort)
check "tarball: the commit's files, nothing more" test "$listing" = "$files"

mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
tree=$work/unpacked/$name
first_line=$(quick_start "$tree/README.md" | head -n 1)
report=$(cd "$tree" && bash -c "$first_line" 2>"$work/quick-start.log" | tail -n 4)
check "tarball: the Quick start line prints the 377o report" \
  test "$report" = "$expected_report"
[ "$report" = "$expected_report" ] || cat "$work/quick-start.log"
if (cd "$tree" && ctest --preset release); then
  ok "tarball: the release build's tests"
else
  fail "tarball: the release build's tests"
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

# Bad calls: one line on standard error, a non-zero status, no SHA256SUMS.
refuses() {
  local what=$1 out=$2 says=$3
  shift 3
  local message
  if message=$("$@" 2>&1 >/dev/null); then
    fail "release.sh $what: should have failed"
  elif [ "$(wc -l <<<"$message")" -ne 1 ] || [ -e "$out/SHA256SUMS" ] ||
      [[ $message != *"$says"* ]]; then
    fail "release.sh $what: one line saying \"$says\" and no SHA256SUMS, got: $message"
  else
    ok "release.sh $what: $message"
  fi
}
release=$work/a/scripts/release.sh
refuses "without OUTDIR" "$work/none" usage bash "$release"
echo change >>"$work/a/README.md"
refuses "with uncommitted changes" "$work/out-dirty" "uncommitted changes" \
  bash "$release" "$work/out-dirty"
git -C "$work/a" checkout -q README.md
mkdir "$work/bin"
for tool in dirname git; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
refuses "with cmake missing" "$work/out-tools" "cmake not found" \
  env PATH="$work/bin" "$(command -v bash)" "$release" "$work/out-tools"
exit $failed
