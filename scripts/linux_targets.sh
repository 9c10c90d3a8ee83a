#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Prints the Linux targets of cmake/linux_targets.txt, one row a line with its
# fields separated by one space, in the list's column order (debian triple
# rpm qemu cpu linkage class data machine float), for the scripts that loop
# over them. It uses the shell alone, so that release.sh can list its tools
# before checking for any.
#
# Usage: scripts/linux_targets.sh
set -euo pipefail
while read -r -a fields; do
  case ${fields[0]-} in '' | '#'*) continue ;; esac
  echo "${fields[*]}"
done <"$(dirname "$0")/../cmake/linux_targets.txt"
