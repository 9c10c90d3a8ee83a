// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// Checks the sampled values of the round trip in one thread, for a target
// such as the 32-bit Windows build, where the suite runs the program under an
// emulator and reads what it prints.

#include <cstdint>
#include <cstdio>
#include <string>

#include "round_trip.h"

int main() {
  std::string failure;
  unsigned checked = 0;
  auto check = [&](uint32_t value) {
    if (CheckValue(value, &failure)) {
      ++checked;
      return true;
    }
    std::printf("MISMATCH at value %u: %s\n", value, failure.c_str());
    return false;
  };
  for (uint64_t value = 0; value <= 4294967295u; value += kSampleStride) {
    if (!check(static_cast<uint32_t>(value))) return 1;
  }
  for (uint32_t value : BoundaryValues()) {
    if (!check(value)) return 1;
  }
  std::printf("%u values match\n", checked);
  return 0;
}
