#include "round_trip.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A sample of the full range: every 65,537th value reaches every bit pattern
// of both 16-bit halves, and the powers of two with their neighbours cover
// each digit-count boundary. The full range has a target of its own.
TEST(RoundTrip, SampledValues) {
  std::vector<uint32_t> extra = {0, 1, 4294967295u};
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t power = uint32_t{1} << bit;
    extra.insert(extra.end(), {power - 1, power, power + 1});
  }
  for (uint32_t ten = 10; ten < 1000000000; ten *= 10) {
    extra.insert(extra.end(), {ten - 1, ten, ten + 1});
  }
  uint32_t failed = 0;
  std::string failure;
  const unsigned threads = std::thread::hardware_concurrency();
  EXPECT_TRUE(CheckValues(0, 4294967295u, 65537, extra,
                          threads == 0 ? 1 : threads, &failed, &failure))
      << "value " << failed << ": " << failure;
}

}  // namespace
