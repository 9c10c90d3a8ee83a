// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#include "parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Holds ParseNumber to tables of texts, each with the return and value it must give, run through
// one helper that names the text that fails. The tables cover suffixes, digit limits, wrapping and
// rejected characters. Tests that build their text byte by byte or at great length call the parser
// directly.
struct Case {
  const char* text;
  int result;
  uint32_t value;  // Checked only when result is 1.
};

void ExpectCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // No table expects 12345, so a success that left the value unset would show even where 0 is
    // expected.
    uint32_t value = 12345;
    EXPECT_EQ(ParseNumber(value, c->text), c->result)
        << "text \"" << c->text << "\"";
    // After a rejection the value may be a partial result, such as 1 for "1fd", so it is not
    // compared.
    if (c->result == 1) {
      EXPECT_EQ(value, c->value) << "text \"" << c->text << "\"";
    }
  }
}

// Only the last character names the base: "0D" is decimal 0, but in "0Dh" the D is a digit, giving
// 0 * 16 + 13 = 13. The ten-digit case wraps: 9876543210 - 2 * 4294967296 = 1286608618.
TEST(ParseNumber, EveryBaseAndSuffixCase) {
  const Case cases[] = {
      {"255", 1, 255},
      {"255d", 1, 255},
      {"255D", 1, 255},
      {"377o", 1, 255},
      {"377O", 1, 255},
      {"11111111b", 1, 255},
      {"11111111B", 1, 255},
      {"ffh", 1, 255},
      {"FFh", 1, 255},
      {"fFH", 1, 255},
      {"0", 1, 0},
      {"7", 1, 7},
      {"1b", 1, 1},
      {"0D", 1, 0},
      {"0Dh", 1, 13},
      {"DH", 1, 13},
      {"abcdefh", 1, 0xabcdef},
      {"9876543210", 1, 1286608618u},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// With no digits the parser's loop never runs, and the value keeps the 0 it was set to at the
// start.
TEST(ParseNumber, SuffixAloneIsZero) {
  const Case cases[] = {
      {"b", 1, 0}, {"B", 1, 0}, {"o", 1, 0}, {"O", 1, 0},
      {"d", 1, 0}, {"D", 1, 0}, {"h", 1, 0}, {"H", 1, 0},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// Each base at its digit limit and one digit past it.
TEST(ParseNumber, DigitLimits) {
  // The table stores pointers into these strings, so they are named locals that outlive it.
  const std::string zeros31(31, '0');
  const std::string b32 = "1" + zeros31 + "b";
  // The value would fit in 32 bits; the leading zero alone makes it 33 digits, one too many.
  const std::string b33 = "0" + std::string(32, '1') + "b";
  const std::string b32ones = std::string(32, '1') + "b";
  const Case cases[] = {
      {b32.c_str(), 1, 2147483648u},
      {b32ones.c_str(), 1, 4294967295u},
      {b33.c_str(), 0, 0},
      {"37777777777o", 1, 4294967295u},
      {"00000000001o", 1, 1},
      {"000000000001o", 0, 0},
      {"ffffffffh", 1, 4294967295u},
      {"00000001h", 1, 1},
      {"000000001h", 0, 0},
      {"100000000h", 0, 0},
      {"4294967295", 1, 4294967295u},
      {"4294967295d", 1, 4294967295u},
      {"0000000001", 1, 1},
      {"0000000001d", 1, 1},
      {"00000000001", 0, 0},
      {"00000000001d", 0, 0},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// Within the digit limits octal and decimal can exceed 32 bits; the value
// keeps the low 32.
TEST(ParseNumber, WrapsModulo2To32) {
  // The largest octal text is 2^33 - 1, whose low 32 bits are all ones; 9999999999 - 2 *
  // 4294967296 = 1410065407.
  const Case cases[] = {
      {"4294967296", 1, 0},          {"4294967297d", 1, 1},
      {"9999999999", 1, 1410065407}, {"77777777777o", 1, 4294967295u},
      {"40000000000o", 1, 0},        {"40000000001O", 1, 1},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// "ABCD" ends in the decimal suffix, so its A is no digit, and "a" is neither a suffix nor a
// decimal digit.
TEST(ParseNumber, RejectsDigitsOutsideTheBase) {
  const Case cases[] = {
      {"12b", 0, 0}, {"2b", 0, 0},   {"8o", 0, 0},  {"19o", 0, 0},
      {"gh", 0, 0},  {"ABCD", 0, 0}, {"12x", 0, 0}, {"1fd", 0, 0},
      {"ffb", 0, 0}, {"a", 0, 0},    {"12z", 0, 0}, {"1.5", 0, 0},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// "0x1F" is rejected for its last character, while "0x1Fh" is taken as hexadecimal and fails at
// the x.
TEST(ParseNumber, RejectsSignsSpacesPrefixesAndSeparators) {
  const Case cases[] = {
      {"", 0, 0},    {"0x1F", 0, 0},  {"0x1Fh", 0, 0}, {"-5", 0, 0},
      {"+5", 0, 0},  {"1,000", 0, 0}, {"12 ", 0, 0},   {" 12", 0, 0},
      {"1 2", 0, 0}, {"12\n", 0, 0},  {"\t1", 0, 0},   {"1_000", 0, 0},
      {"-1h", 0, 0}, {"ff h", 0, 0},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// Bytes above 127 are neither digits nor letters, whatever the locale, and
// must not be upper-cased into suffixes.
TEST(ParseNumber, RejectsNonAsciiBytes) {
  const Case cases[] = {
      {"\xe2\x88\x9eh", 0, 0},             // U+221E in UTF-8
      {"\xef\xbc\x91\xef\xbc\x92", 0, 0},  // full-width 12 in UTF-8
      {"1\x80", 0, 0},
      {"\xff", 0, 0},
      {"12\xe2", 0, 0},
      {"\xe2", 0, 0},
      {"\xe8h", 0, 0},
      {"1\xc2\xb2", 0, 0},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// The digit 1 is valid in all four bases, so the last byte alone decides. Byte 0 is left out
// because it would end the text.
TEST(ParseNumber, RejectsEveryByteAsASuffixButTheValidOnes) {
  for (int byte = 1; byte < 256; ++byte) {
    const char text[] = {'1', static_cast<char>(byte), '\0'};
    uint32_t value;
    const bool suffix = byte == 'b' || byte == 'B' || byte == 'o' ||
                        byte == 'O' || byte == 'd' || byte == 'D' ||
                        byte == 'h' || byte == 'H';
    const bool digit = byte >= '0' && byte <= '9';
    EXPECT_EQ(ParseNumber(value, text), suffix || digit ? 1 : 0)
        << "byte " << byte;
  }
}

// The last text is the tightest: 34 characters, one past the parser's length limit, and all its
// digits are valid.
TEST(ParseNumber, RejectsLongTextsWithoutAMatch) {
  const std::string long_binary(100 * 1024, '1');
  uint32_t value;
  EXPECT_EQ(ParseNumber(value, (long_binary + "b").c_str()), 0);
  EXPECT_EQ(ParseNumber(value, long_binary.c_str()), 0);
  EXPECT_EQ(ParseNumber(value, (std::string(33, '0') + "b").c_str()), 0);
}

// The array is writable, so upper-casing in place, rather than on copies of the characters, would
// show here as "FFH".
TEST(ParseNumber, LeavesTheCallersTextUnchanged) {
  char text[] = "ffh";
  uint32_t value;
  ASSERT_EQ(ParseNumber(value, text), 1);
  EXPECT_STREQ(text, "ffh");
}

}  // namespace
