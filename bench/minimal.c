// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

/* The floor for a process here: a static C program that writes one line. */
#include <stdio.h>

int main(void) {
  puts("255");
  return 0;
}
