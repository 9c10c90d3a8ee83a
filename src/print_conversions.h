// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#ifndef VEKO_PRINT_CONVERSIONS_H_
#define VEKO_PRINT_CONVERSIONS_H_

#include <cstdint>
#include <iosfwd>

// Returns `base` raised to `exponent` in unsigned 32-bit arithmetic; an
// exponent of 0 or less gives 1.
uint32_t Power(int base, int exponent);

// Writes the four-row report of `value` to `out` as one statement ended by
// std::endl: binary in eight space-terminated groups of four, then octal,
// decimal and lower-case hexadecimal, each after a 13-character label. Leaves
// `out` in hexadecimal mode; the caller checks `out` for write failures.
void PrintConversions(std::ostream& out, uint32_t value);

#endif  // VEKO_PRINT_CONVERSIONS_H_
