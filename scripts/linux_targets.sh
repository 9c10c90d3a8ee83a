#!/usr/bin/env bash
# Prints the Linux targets of cmake/linux_targets.txt, one "debian triple rpm
# qemu" line each, for the scripts that loop over them. It uses the shell
# alone, so that release.sh can list its tools before checking for any.
#
# Usage: scripts/linux_targets.sh
set -euo pipefail
while read -r debian triple rpm qemu _; do
  case $debian in '' | '#'*) continue ;; esac
  echo "$debian $triple $rpm $qemu"
done <"$(dirname "$0")/../cmake/linux_targets.txt"
