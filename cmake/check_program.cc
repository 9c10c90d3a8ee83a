// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// Compiled and linked at configure time to find which options the
// toolchain takes.
int main() { return 0; }
