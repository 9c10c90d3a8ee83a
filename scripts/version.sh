#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Prints the project's version, as project(VERSION) in CMakeLists.txt gives
# it, for the scripts that name files after it.
#
# Usage: scripts/version.sh
set -euo pipefail
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' \
  "$(dirname "$0")/../CMakeLists.txt" | head -n 1)
[ -n "$version" ] || { echo "version.sh: no project version in CMakeLists.txt" >&2; exit 1; }
echo "$version"
