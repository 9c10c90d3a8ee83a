// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// Compares ParseNumber on arbitrary bytes with a model built differently:
// check the suffix and digit count, then let std::from_chars convert the
// digits into 64 bits and keep the low 32.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parse_number.h"

namespace {

// Returns 1 and sets `value` for a valid text, 0 otherwise.
int Model(std::string_view text, uint32_t* value) {
  *value = 0;
  if (text.empty()) return 0;
  const char last = text.back();
  int base = 10;
  size_t limit = 10;
  std::string_view digits = text.substr(0, text.size() - 1);
  switch (last | 0x20) {  // ASCII lower case for letters
    case 'b':
      base = 2;
      limit = 32;
      break;
    case 'o':
      base = 8;
      limit = 11;
      break;
    case 'h':
      base = 16;
      limit = 8;
      break;
    case 'd':
      break;
    default:
      if (last < '0' || last > '9') return 0;
      digits = text;
  }
  if (digits.size() > limit) return 0;
  if (digits.empty()) return 1;
  // from_chars takes no sign, prefix or space, and stops at the first
  // character that is not a digit of the base.
  uint64_t wide = 0;
  const auto result =
      std::from_chars(digits.data(), digits.data() + digits.size(), wide, base);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
    return 0;
  *value = static_cast<uint32_t>(wide);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser sees a zero-terminated string, so the text ends at the first
  // zero byte.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text(bytes.c_str());
  uint32_t model_value;
  const int model = Model(text, &model_value);
  uint32_t value;
  const int result = ParseNumber(value, bytes.c_str());
  if (result != model || (result == 1 && value != model_value)) abort();
  return 0;
}
