// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#include "parse_number.h"

#include <cstddef>

namespace {

// The longest valid text: 32 binary digits and the suffix.
constexpr size_t kMaxLength = 33;

// Upper-cases ASCII letters only, so bytes above 127 and the locale play no
// part.
char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Returns the value of the upper-cased digit `c` in `base`, or -1 if `c` is
// not a digit of that base.
int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  }
  return digit < base ? digit : -1;
}

}  // namespace

int ParseNumber(uint32_t& value, const char* text) {
  value = 0;

  // No longer text can be valid, so the scan stops there rather than walking
  // an argument of any size.
  size_t length = 0;
  while (text[length] != '\0') {
    if (length == kMaxLength) return 0;
    ++length;
  }
  if (length == 0) return 0;

  // Decimal unless the suffix names another base.
  int base = 10;
  size_t max_digits = 10;
  size_t digits = length - 1;
  switch (ToUpperAscii(text[length - 1])) {
    case 'B':
      base = 2;
      max_digits = 32;
      break;
    case 'O':
      base = 8;
      max_digits = 11;
      break;
    case 'H':
      base = 16;
      max_digits = 8;
      break;
    case 'D':
      break;
    default:
      // A plain decimal number: its last character is a digit too.
      if (DigitValue(text[length - 1], 10) < 0) return 0;
      digits = length;
      break;
  }

  for (size_t i = 0; i < digits; ++i) {
    int digit = DigitValue(ToUpperAscii(text[i]), base);
    if (digit < 0 || i >= max_digits) return 0;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  return 1;
}
