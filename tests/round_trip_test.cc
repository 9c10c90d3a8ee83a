#include "round_trip.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A sample of the full range: every kSampleStride-th value, which takes each
// 16-bit half through every pattern, and the boundary values, where digit
// counts change. The full range has a target of its own.
TEST(RoundTrip, SampledValues) {
  uint32_t failed = 0;
  std::string failure;
  const unsigned threads = std::thread::hardware_concurrency();
  EXPECT_TRUE(CheckValues(0, 4294967295u, kSampleStride, BoundaryValues(),
                          threads == 0 ? 1 : threads, &failed, &failure))
      << "value " << failed << ": " << failure;
}

}  // namespace
