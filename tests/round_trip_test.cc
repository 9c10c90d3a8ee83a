#include "round_trip.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A sample of the full range: every 65,537th value reaches every bit pattern
// of both 16-bit halves, and the boundary values are where digit counts
// change. The full range has a target of its own.
TEST(RoundTrip, SampledValues) {
  uint32_t failed = 0;
  std::string failure;
  const unsigned threads = std::thread::hardware_concurrency();
  EXPECT_TRUE(CheckValues(0, 4294967295u, 65537, BoundaryValues(),
                          threads == 0 ? 1 : threads, &failed, &failure))
      << "value " << failed << ": " << failure;
}

}  // namespace
