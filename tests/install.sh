#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Installs what the suite needs and is missing (tests/install.py says what
# and how), once Debian's Python, which reads the tables, is there: a bare
# system may not have it yet, and root installs it first.
#
# Usage: sudo bash tests/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x /usr/bin/python3 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  apt-get update -q
  apt-get install -y -q python3
fi
exec /usr/bin/python3 -I tests/install.py
