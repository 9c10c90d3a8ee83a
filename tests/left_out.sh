#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# The one rule for a part of the suite whose tool is missing, used by the
# build (tests/CMakeLists.txt), tests/run_all.sh and the checks
# (tests/checking.py): under CI=true, and in a release's builds
# (VEKO_ALL_TESTS=on, which release/make.py sets, since a target ships only
# as tested), it is a failure (status 1); anywhere else a warning, and
# the part is left out (status 0). The warning is also appended to the file
# VEKO_LEFT_OUT names, where tests/run_all.sh collects them for its summary.
#
# Usage: left_out.sh WHAT...
set -euo pipefail
if [ "${CI:-}" = true ]; then
  echo "FAILED: $*, and under CI every part of the suite runs" >&2
  exit 1
fi
if [ "${VEKO_ALL_TESTS:-}" = on ]; then
  echo "FAILED: $*, and a release ships only what every test ran on" >&2
  exit 1
fi
[ -z "${VEKO_LEFT_OUT:-}" ] || printf '%s\n' "$*" >>"$VEKO_LEFT_OUT"
{
  echo "##########################################################################"
  printf '# WARNING: %s\n' "$@" "It is left out."
  echo "##########################################################################"
} >&2
