#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Prints the Windows targets of cmake/windows_targets.txt, one row a line
# with its fields separated by one space, in the list's column order (target
# triple package machine wine winget scoop), for the scripts that loop over
# them. It uses the shell alone, as scripts/linux_targets.sh does.
#
# Usage: scripts/windows_targets.sh
set -euo pipefail
while read -r -a fields; do
  case ${fields[0]-} in '' | '#'*) continue ;; esac
  echo "${fields[*]}"
done <"$(dirname "$0")/../cmake/windows_targets.txt"
