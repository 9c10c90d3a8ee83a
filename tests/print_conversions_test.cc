// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#include "print_conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Compares whole reports with literal texts, down to the label spelling and the space that ends
// the binary row, and checks Power on its own. Each table value gets a fresh string stream, so no
// formatting carries over between cases; one test reuses a stream on purpose to see that
// carried-over formatting does no harm.
std::string Report(uint32_t value) {
  std::ostringstream out;
  PrintConversions(out, value);
  return out.str();
}

TEST(PrintConversions, WholeReports) {
  // The cases include no bits, all bits, and the top or lowest bit alone. The top bit is 2 * 8^10,
  // hence octal 2 followed by ten zeros.
  const struct {
    uint32_t value;
    const char* report;
  } cases[] = {
      {0,
       "Binary       0000 0000 0000 0000 0000 0000 0000 0000 \n"
       "Octal        0\n"
       "Decimal      0\n"
       "Hexidecimal  0\n"},
      {255,
       "Binary       0000 0000 0000 0000 0000 0000 1111 1111 \n"
       "Octal        377\n"
       "Decimal      255\n"
       "Hexidecimal  ff\n"},
      {4294967295u,
       "Binary       1111 1111 1111 1111 1111 1111 1111 1111 \n"
       "Octal        37777777777\n"
       "Decimal      4294967295\n"
       "Hexidecimal  ffffffff\n"},
      {2147483648u,
       "Binary       1000 0000 0000 0000 0000 0000 0000 0000 \n"
       "Octal        20000000000\n"
       "Decimal      2147483648\n"
       "Hexidecimal  80000000\n"},
      {1410065407,
       "Binary       0101 0100 0000 1011 1110 0011 1111 1111 \n"
       "Octal        12402761777\n"
       "Decimal      1410065407\n"
       "Hexidecimal  540be3ff\n"},
      {1,
       "Binary       0000 0000 0000 0000 0000 0000 0000 0001 \n"
       "Octal        1\n"
       "Decimal      1\n"
       "Hexidecimal  1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Report(c.value), c.report) << "value " << c.value;
  }
}

// The report sets every base it uses, so formatting left on the stream by
// earlier output must not leak into it.
TEST(PrintConversions, IgnoresEarlierStreamBase) {
  std::ostringstream out;
  out << std::hex;
  PrintConversions(out, 10);
  // The first report leaves the stream in hexadecimal, so a decimal row that did not set its base
  // would read "a" here.
  PrintConversions(out, 10);
  const std::string one =
      "Binary       0000 0000 0000 0000 0000 0000 0000 1010 \n"
      "Octal        12\n"
      "Decimal      10\n"
      "Hexidecimal  a\n";
  EXPECT_EQ(out.str(), one + one);
}

// An exponent of 0 or less skips the loop, so even 0 to the power 0 is 1. 2^32 wraps to 0, and
// 10^10 to 10000000000 - 2 * 4294967296 = 1410065408. Base -1 converts to 4294967295, whose cube
// wraps to itself.
TEST(Power, PowersInUnsigned32BitArithmetic) {
  const struct {
    int base, exponent;
    uint32_t result;
  } cases[] = {
      {2, 0, 1},
      {2, -1, 1},
      {2, -100, 1},
      {2, 1, 2},
      {2, 31, 2147483648u},
      {2, 32, 0},
      {10, 9, 1000000000},
      {10, 10, 1410065408},
      {16, 7, 0x10000000},
      {-1, 3, 4294967295u},
      {0, 0, 1},
      {0, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Power(c.base, c.exponent), c.result)
        << "Power(" << c.base << ", " << c.exponent << ")";
  }
}

}  // namespace
