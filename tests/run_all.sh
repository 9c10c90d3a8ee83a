#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Runs the whole suite, under pytest (tests/pytest.ini): the code under
# AddressSanitizer and UndefinedBehaviorSanitizer with the fuzzer, the
# command-line table against a libc++ build, and the release check
# (tests/release/), whose releases build, test and package every target of
# release/veko.toml's linux and windows tables, each once: the release
# build's tests natively, every other Linux target's under qemu, the Windows
# executables' under wine.
# Exits non-zero on any failure, and ends by listing every part it left out.
#
# First it installs what the suite needs and is missing, when it runs as root
# with apt-get. Otherwise, outside CI, whatever is missing leaves its tests
# out, with a warning; under CI=true every tool must be there.
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# GoogleTest reads its options from the environment; none may narrow the
# suite.
unset "${!GTEST_@}"

# The suite runs as the first process of a PID namespace of its own, with a
# mount namespace whose /dev/shm is an empty tmpfs, so that whatever of
# either is left at the end is the suite's: the kernel ends the namespace's
# processes once the suite's shell is gone, and its last check counts
# those still running (a wine server or a gpg agent) and what is in
# /dev/shm (a faketime clock, named after the PID of a process killed
# before it could remove it). The machine runs other jobs' wine and clocks
# too, of this user and of others, and a name or a PID says nothing of
# whose they are. Without root (or namespaces) that check is left out. (A
# shell of PID 1 alone may be a container's first process.)
#
# Its temporary files go to a folder of its own, TMPDIR, removed at the
# end: a suite beside it has its own, so that no file named by a PID or a
# fixed name (a wine server's socket) is shared.
own_namespaces=no
if [ "$$" = 1 ] && [ "${VEKO_OWN_NAMESPACES:-}" = yes ]; then
  own_namespaces=yes
fi
if [ "$own_namespaces" = no ]; then
  VEKO_SUITE_TMP=$(mktemp -d /var/tmp/veko-suite.XXXXXXXX)
  export VEKO_SUITE_TMP
  # Shared as /tmp is, by the users the release check runs as.
  chmod 1777 "$VEKO_SUITE_TMP"
fi
trap 'rm -rf "$VEKO_SUITE_TMP"' EXIT
export TMPDIR=$VEKO_SUITE_TMP

# Under CI a missing part of the suite is a failure; elsewhere a warning,
# which left_out.sh also appends to VEKO_LEFT_OUT, shown again at the end.
export VEKO_LEFT_OUT=$VEKO_SUITE_TMP/left-out
: >"$VEKO_LEFT_OUT"
left_out() { bash tests/left_out.sh "$@" || exit 1; }

if [ "$own_namespaces" = no ]; then
  if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount --mount-proc true 2>/dev/null; then
    # The run in the namespaces removes the folder at its end.
    export VEKO_OWN_NAMESPACES=yes
    exec unshare --pid --fork --mount --mount-proc --propagation private bash tests/run_all.sh
  else
    left_out "not root, or no namespaces, so what the suite left running and in /dev/shm was NOT checked"
  fi
fi
if [ "$own_namespaces" = yes ]; then
  mount -t tmpfs -o mode=1777,nosuid,nodev veko-shm /dev/shm
fi

# Each phase says when it starts, in seconds since the suite did.
phase() { echo "== $1 (at $SECONDS s)"; }

phase "what the suite needs"
bash tests/install.sh || exit 1

# What dpkg's architectures are once the suite has what it needs (i386 for
# wine's 32-bit part), for the check at the end that the suite added none.
architectures() {
  { dpkg --print-architecture && dpkg --print-foreign-architectures; } 2>/dev/null |
    sort | tr '\n' ' '
}
architectures_before=$(architectures)

phase "the suite"
# Every test, under the suite's rules (tests/rules.py): the builds besides
# the release's (tests/test_builds.py), then the release check
# (tests/release/).
if /usr/bin/python3 -c "import pytest, pytest_timeout" 2>/dev/null; then
  /usr/bin/python3 -m pytest -c tests/pytest.ini tests
else
  left_out "pytest or pytest-timeout for Debian's Python was not found, so NOTHING was tested"
fi

phase "the machine as it was"
architectures_after=$(architectures)
if [ "$architectures_after" = "$architectures_before" ]; then
  echo "ok   dpkg's architectures unchanged: $architectures_after"
else
  echo "FAIL dpkg's architectures changed: $architectures_before-> $architectures_after"
  exit 1
fi

if [ "$own_namespaces" = yes ]; then
  /usr/bin/python3 -I tests/check_left_behind.py
fi

phase "left out"
if [ -s "$VEKO_LEFT_OUT" ]; then
  # A step skipped for its setup's reason says it again: each reason once.
  awk '!seen[$0]++ { print "   " $0 }' "$VEKO_LEFT_OUT"
else
  echo "   nothing"
fi
