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
int DigitValue(char c, unsigned base) {
  unsigned digit;
  if (c >= '0' && c <= '9') {
    digit = static_cast<unsigned>(c - '0');
  } else if (c >= 'A' && c <= 'F') {
    digit = static_cast<unsigned>(c - 'A') + 10;
  } else {
    return -1;
  }
  return digit < base ? static_cast<int>(digit) : -1;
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

  unsigned base;
  size_t max_digits;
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
      base = 10;
      max_digits = 10;
      break;
    default:
      if (DigitValue(text[length - 1], 10) < 0) return 0;
      base = 10;
      max_digits = 10;
      digits = length;
      break;
  }

  for (size_t i = 0; i < digits; ++i) {
    int digit = DigitValue(ToUpperAscii(text[i]), base);
    if (digit < 0 || i >= max_digits) return 0;
    value = value * base + static_cast<uint32_t>(digit);
  }
  return 1;
}
