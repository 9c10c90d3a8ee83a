// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// Checks every one of the 4,294,967,296 values on all cores: each written
// form parses back to the value, and each report matches one built
// independently.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "round_trip.h"

int main() {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned threads = cores == 0 ? 1 : cores;
  const auto start = std::chrono::steady_clock::now();
  uint32_t failed = 0;
  std::string failure;
  const bool ok =
      CheckValues(0, 4294967295u, 1, {}, threads, &failed, &failure);
  const std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start;
  if (!ok) {
    std::printf("MISMATCH at value %u: %s\n", failed, failure.c_str());
    return 1;
  }
  std::printf("all 4294967296 values match (%u threads, %.0f s)\n", threads,
              seconds.count());
  return 0;
}
