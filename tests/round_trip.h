// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

#ifndef VEKO_ROUND_TRIP_H_
#define VEKO_ROUND_TRIP_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Checks one value against code independent of the converter: every written
// form of it (each base with each suffix case, plain decimal, and each base
// padded with zeros to its digit limit) must parse back to it, and its report
// must equal one built here. Returns true on a match; otherwise false with the
// mismatch described in `failure`.
bool CheckValue(uint32_t value, std::string* failure);

// Returns 0, 1 and 2^32 - 1, each power of two and of ten, and their
// neighbours: the values at which a digit count changes.
std::vector<uint32_t> BoundaryValues();

// The stride of the sample that the suite checks of the full range: a prime,
// so that a sample's two 16-bit halves differ (a stride of 65,537 would give
// k << 16 | k) and each half runs through all 65,536 patterns on its own,
// paired with different other halves.
constexpr uint64_t kSampleStride = 65521;

// Checks the values first, first + stride, ... up to last on `threads`
// threads, and every value in `extra`. Returns true when all match;
// otherwise stops all threads soon after a mismatch and returns false with the
// smallest failing value seen in `failed` and its mismatch in `failure`.
// When `checked` is given, it counts the values of the range checked so far,
// for a watcher on another thread.
bool CheckValues(uint64_t first, uint64_t last, uint64_t stride,
                 const std::vector<uint32_t>& extra, unsigned threads,
                 uint32_t* failed, std::string* failure,
                 std::atomic<uint64_t>* checked = nullptr);

#endif  // VEKO_ROUND_TRIP_H_
