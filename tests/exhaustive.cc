// SPDX-FileCopyrightText: 2026 the Veko developers
// SPDX-License-Identifier: MIT

// Checks every one of the 4,294,967,296 values on all cores: each written
// form parses back to the value, and each report matches one built
// independently. On a terminal, standard error shows how far it is.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "round_trip.h"

namespace {

constexpr uint64_t kAllValues = uint64_t{1} << 32;

// Four updates a second: enough to see it move, few enough to cost nothing.
constexpr std::chrono::milliseconds kUpdateEvery{250};

// Rewrites one line of standard error with the share checked and the time
// left at the rate so far, until `finished` is set; then clears the line.
void ShowProgress(const std::atomic<uint64_t>& checked, std::mutex& mutex,
                  std::condition_variable& wake, const bool& finished) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex);
  while (!wake.wait_for(lock, kUpdateEvery, [&] { return finished; })) {
    const uint64_t done = checked;
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - start;
    const auto left = static_cast<unsigned>(
        done == 0 ? 0 : elapsed.count() * double(kAllValues - done) / done);
    std::fprintf(
        stderr, "\r%5.1f%% of the values checked, about %u min %02u s left ",
        100.0 * double(done) / double(kAllValues), left / 60, left % 60);
  }
  std::fprintf(stderr, "\r%*s\r", 60, "");
}

}  // namespace

int main() {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned threads = cores == 0 ? 1 : cores;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<uint64_t> checked{0};
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  std::thread progress;
  if (isatty(STDERR_FILENO) == 1) {
    progress = std::thread(ShowProgress, std::cref(checked), std::ref(mutex),
                           std::ref(wake), std::cref(finished));
  }
  uint32_t failed = 0;
  std::string failure;
  const bool ok = CheckValues(0, kAllValues - 1, 1, {}, threads, &failed,
                              &failure, &checked);
  if (progress.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    wake.notify_one();
    progress.join();
  }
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
