// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// The threaded half of round_trip.h, kept apart for targets without threads.

#include <atomic>
#include <mutex>
#include <thread>

#include "round_trip.h"

// Checks the extra values on the calling thread, then starts a pool whose workers claim chunks of
// the range from a shared atomic counter. Mismatches pass through one lock, which keeps the
// smallest value, and set a flag that ends the other workers at their next chunk. The result is
// read only after the joins, so it needs no lock by then.
bool CheckValues(uint64_t first, uint64_t last, uint64_t stride,
                 const std::vector<uint32_t>& extra, unsigned threads,
                 uint32_t* failed, std::string* failure,
                 std::atomic<uint64_t>* checked) {
  // Threads take chunks of indices; index i stands for first + i * stride.
  const uint64_t count = (last - first) / stride + 1;
  constexpr uint64_t kChunk = 1 << 16;
  std::atomic<uint64_t> next_chunk{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  bool found = false;

  auto record = [&](uint32_t value, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!found || value < *failed) {
      found = true;
      *failed = value;
      *failure = why;
    }
    stop = true;
  };
  auto work = [&] {
    std::string why;
    for (;;) {
      const uint64_t begin = next_chunk.fetch_add(kChunk);
      // A failed extra value has already set the flag, so the workers then leave without checking
      // the range.
      if (begin >= count || stop) return;
      // The last chunk may be short: of 65,537 indices, the second chunk holds one.
      const uint64_t end = begin + kChunk < count ? begin + kChunk : count;
      for (uint64_t i = begin; i < end; ++i) {
        const auto value = static_cast<uint32_t>(first + i * stride);
        if (!CheckValue(value, &why)) return record(value, why);
      }
      if (checked != nullptr) *checked += end - begin;
    }
  };

  std::string why;
  for (uint32_t value : extra) {
    if (!CheckValue(value, &why)) record(value, why);
  }
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return !found;
}
