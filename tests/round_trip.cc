// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#include "round_trip.h"

#include <charconv>
#include <ostream>
#include <streambuf>

#include "parse_number.h"
#include "print_conversions.h"

namespace {

// Collects a report in a fixed buffer, so checking billions of values does
// not allocate once per value.
class FixedBuffer : public std::streambuf {
 public:
  // Setting the put area again moves the write position back to the start, so each report
  // overwrites the last. A report longer than the array would put the stream in a failed state, as
  // nothing here makes more room.
  void Reset() { setp(data_, data_ + sizeof(data_)); }
  std::string_view View() const {
    return std::string_view(pbase(), static_cast<size_t>(pptr() - pbase()));
  }

 private:
  // The longest report, that of 4294967295, takes 54 + 25 + 24 + 22 = 125 characters.
  char data_[256];
};

// The view points into the caller's buffer, which must outlive it and have room for every digit,
// since the error code is not examined.
std::string_view ToChars(char* buffer, size_t size, uint32_t value, int base) {
  auto result = std::to_chars(buffer, buffer + size, value, base);
  return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Parses `digits`, left-padded with zeros to `width`, followed by `suffix`
// (none when it is '\0'), and reports whether that gives `value`.
bool ParsesTo(uint32_t value, std::string_view digits, size_t width,
              char suffix, std::string* failure) {
  // The longest text is 32 digits, a suffix and the terminator, 34 characters.
  char text[40];
  size_t n = 0;
  // Comparing a sum avoids an unsigned subtraction that would wrap when the width is 0. "255" at
  // width 10 gets seven zeros.
  for (; n + digits.size() < width; ++n) text[n] = '0';
  for (char c : digits) text[n++] = c;
  if (suffix != '\0') text[n++] = suffix;
  text[n] = '\0';
  uint32_t parsed = 0;
  if (ParseNumber(parsed, text) == 1 && parsed == value) return true;
  *failure =
      "\"" + std::string(text) + "\" did not parse to " + std::to_string(value);
  return false;
}

// The bits come from shifts and the other digits from the caller, so a mistake in Power or the
// stream formatting is not repeated here.
std::string ExpectedReport(uint32_t value, std::string_view oct,
                           std::string_view dec, std::string_view hex) {
  std::string report = "Binary       ";
  for (int bit = 31; bit >= 0; --bit) {
    report += static_cast<char>('0' + ((value >> bit) & 1));
    if (bit % 4 == 0) report += ' ';
  }
  report.append("\nOctal        ").append(oct);
  report.append("\nDecimal      ").append(dec);
  report.append("\nHexidecimal  ").append(hex);
  report += '\n';
  return report;
}

}  // namespace

bool CheckValue(uint32_t value, std::string* failure) {
  // Each size is the digit count of 4294967295 in that base; the views carry lengths, so no
  // terminator is needed.
  char bin_buffer[32], oct_buffer[11], dec_buffer[10], hex_buffer[8];
  const std::string_view bin = ToChars(bin_buffer, 32, value, 2);
  const std::string_view oct = ToChars(oct_buffer, 11, value, 8);
  const std::string_view dec = ToChars(dec_buffer, 10, value, 10);
  const std::string_view hex = ToChars(hex_buffer, 8, value, 16);
  char upper_buffer[8];
  for (size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    upper_buffer[i] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 32) : c;
  }
  const std::string_view upper_hex(upper_buffer, hex.size());

  // Each base unpadded and padded to its digit limit, with each suffix, and
  // hexadecimal in both cases of digits.
  const struct {
    std::string_view digits;
    size_t limit;
    const char* suffixes;
  } bases[] = {{bin, 32, "bB"},
               {oct, 11, "oO"},
               {dec, 10, "dD"},
               {hex, 8, "hH"},
               {upper_hex, 8, "hH"}};
  for (const auto& base : bases) {
    // Width 0 adds no padding, and the limit pads to the longest text the parser accepts in that
    // base.
    for (size_t width : {size_t{0}, base.limit}) {
      for (const char* suffix = base.suffixes; *suffix != '\0'; ++suffix) {
        if (!ParsesTo(value, base.digits, width, *suffix, failure))
          return false;
      }
    }
  }
  if (!ParsesTo(value, dec, 0, '\0', failure) ||
      !ParsesTo(value, dec, 10, '\0', failure))
    return false;

  // One buffer and stream per thread let the workers of CheckValues run without locking and reuse
  // the stream between values.
  thread_local FixedBuffer buffer;
  thread_local std::ostream out(&buffer);
  buffer.Reset();
  // Clears any error left by an earlier report, which would otherwise fail every later value on
  // this thread.
  out.clear();
  PrintConversions(out, value);
  const std::string expected = ExpectedReport(value, oct, dec, hex);
  if (!out || buffer.View() != expected) {
    *failure = "report of " + std::string(dec) + " was \"" +
               std::string(buffer.View()) + "\", expected \"" + expected + "\"";
    return false;
  }
  return true;
}

std::vector<uint32_t> BoundaryValues() {
  std::vector<uint32_t> values = {0, 1, 4294967295u};
  for (int bit = 0; bit < 32; ++bit) {
    // Bit 0 repeats 0 and 1, which costs only a second check; at bit 31, power + 1 is 2147483649
    // and still fits.
    const uint32_t power = uint32_t{1} << bit;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  // The 64-bit counter reaches 10^10 without wrapping and ends the loop after 10^9, the largest
  // power of ten in 32 bits.
  for (uint64_t ten = 10; ten <= 1000000000; ten *= 10) {
    const auto power = static_cast<uint32_t>(ten);
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  return values;
}
