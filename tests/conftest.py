# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The suite's rules (rules.py), which every test under this folder keeps,
and pytester, with which test_rules.py feeds them their violations."""

pytest_plugins = ["rules", "pytester"]
