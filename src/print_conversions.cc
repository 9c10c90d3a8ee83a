// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#include "print_conversions.h"

#include <ostream>

// Finds the binary digits by subtracting powers of two from the top bit down, and leaves octal,
// decimal and hexadecimal to the stream's own base manipulators.
uint32_t Power(int base, int exponent) {
  uint32_t result = 1;
  for (int i = 0; i < exponent; ++i) result *= static_cast<uint32_t>(base);
  return result;
}

void PrintConversions(std::ostream& out, uint32_t value) {
  // 32 digits, a space after every fourth, and the terminator.
  char binary[32 + 8 + 1];
  char* next = binary;
  uint32_t remainder = value;
  for (int n = 31; n >= 0; --n) {
    uint32_t p = Power(2, n);
    // The remainder is below 2 * p here, so the quotient is 0 or 1: for 5 at n = 2, 5 / 4 gives 1
    // and leaves 1.
    if (remainder / p >= 1) {
      *next++ = '1';
      remainder -= p;
    } else {
      *next++ = '0';
    }
    if (n % 4 == 0) *next++ = ' ';
  }
  *next = '\0';

  out << "Binary       " << binary << "\nOctal        " << std::oct << value
      << "\nDecimal      " << std::dec << value << "\nHexidecimal  " << std::hex
      << value << std::endl;
}
