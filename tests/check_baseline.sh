#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Checks that the project's own objects, those the linker's MAP names, hold
# no instruction above their target's baseline, where the emulator's model
# would run one (tests/above_baseline.txt gives each architecture's).
#
# Usage: check_baseline.sh OBJDUMP MAP ARCHITECTURE
set -uo pipefail
objdump=$1
map=$2
arch=$3
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"
pattern=$(awk -v a="$arch" '$1 == a { sub(/^[^ ]+ +/, ""); print }' \
  "$(dirname "$0")/above_baseline.txt")
if [ -z "$pattern" ]; then
  echo "note: no instruction is above $arch's baseline in its emulator"
  exit 0
fi
objects=$(map_objects "$map")
check "the map names the project's objects ($(wc -w <<<"$objects"))" test -n "$objects"
for object in $objects; do
  found=$("$objdump" -d --no-show-raw-insn "$object" |
    grep -E '^ +[0-9a-f]+:' | grep -E -- "$pattern" | head -n 3)
  check "$(basename "$object"): no instruction above $arch's baseline${found:+ (${found//$'\n'/; })}" \
    test -z "$found"
done
exit $failed
