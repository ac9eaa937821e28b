#ifndef SPROUT_TESTS_SUPPORT_FRAMESTATS_H
#define SPROUT_TESTS_SUPPORT_FRAMESTATS_H

// What the frame-time programs (app/bench) print of their samples, natively
// and in the browser alike, for tests/web/bench.cjs to read.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sprout::testing {

using FrameClock = std::chrono::steady_clock;

inline double milliseconds(FrameClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// FNV-1a over the program's bytes.
inline std::uint64_t hashOf(const std::string& program) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : program) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

struct Stats {
  double median;
  double low;   // 10th percentile
  double high;  // 90th
};

inline Stats statsOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  // The sample that many tenths of the way up (the lower of two middles).
  const auto at = [&samples](std::size_t tenths) {
    return samples[(samples.size() - 1) * tenths / 10];
  };
  return {at(5), at(1), at(9)};
}

// "times | commands | what | median ms | 10th percentile | 90th | frames"
inline void printTimes(std::size_t commands, const char* what,
                       const std::vector<double>& samples) {
  if (samples.empty()) return;
  const Stats stats = statsOf(samples);
  std::printf("times | %zu | %s | %.3f | %.3f | %.3f | %zu\n", commands, what,
              stats.median, stats.low, stats.high, samples.size());
  std::fflush(stdout);
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_FRAMESTATS_H
