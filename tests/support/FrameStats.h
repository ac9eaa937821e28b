#ifndef SPROUT_TESTS_SUPPORT_FRAMESTATS_H
#define SPROUT_TESTS_SUPPORT_FRAMESTATS_H

// What the frame-time programs (app/bench) print of their samples, natively
// and in the browser alike, for tests/web/bench.cjs to read.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SDL.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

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

// SPROUT_BENCH_SMOKE=1: only a few frames of each measure.
inline bool smokeFromEnvironment() {
  const char* smoke = std::getenv("SPROUT_BENCH_SMOKE");
  return smoke != nullptr && std::string(smoke) == "1";
}

// The frames of one phase of a frame-time program: the work of each, and
// the periods from one frame's start to the next. A phase has enough once
// it holds 10 frames (3 in a smoke run) and has lasted 2 s (a warm-up half
// a second; a smoke run no time).
class FramePhase {
 public:
  explicit FramePhase(bool smoke) : smoke_(smoke) {}

  void begin(bool warmUp) {
    warmUp_ = warmUp;
    work_.clear();
    periods_.clear();
    start_ = FrameClock::now();
  }
  // As a frame starts: when it did.
  FrameClock::time_point frameStarts() {
    const FrameClock::time_point now = FrameClock::now();
    periods_.push_back(milliseconds(now - last_));
    last_ = now;
    return now;
  }
  // As the frame that started at `start` ends: whether the phase has
  // enough.
  bool frameEnds(FrameClock::time_point start) {
    const FrameClock::time_point now = FrameClock::now();
    work_.push_back(milliseconds(now - start));
    const FrameClock::duration least =
        smoke_    ? FrameClock::duration{}
        : warmUp_ ? FrameClock::duration{std::chrono::milliseconds(500)}
                  : FrameClock::duration{std::chrono::seconds(2)};
    return work_.size() >= (smoke_ ? 3U : 10U) && now - start_ >= least;
  }

  std::size_t counted() const { return work_.size(); }
  const std::vector<double>& work() const { return work_; }
  // The first runs from the frame before the phase.
  const std::vector<double>& periods() const { return periods_; }

 private:
  bool smoke_;
  bool warmUp_ = true;
  FrameClock::time_point start_;
  FrameClock::time_point last_;
  std::vector<double> work_;
  std::vector<double> periods_;
};

#ifdef __EMSCRIPTEN__
// The browser's per-refresh callback of a frame-time program on the heap:
// a frame of `Times` (step() false once every measure is taken, failed()
// then the status), and once done the program's end.
template <typename Times>
void stepInPage(void* arg) {
  auto* times = static_cast<Times*>(arg);
  if (times->step()) return;
  const int status = times->failed() ? 1 : 0;
  emscripten_cancel_main_loop();
  delete times;
  SDL_Quit();
  emscripten_force_exit(status);
}
#endif

// Runs the frame-time program `times` (made with new) to its end: in the
// browser one step a display refresh, natively one after the other. Returns
// main's status (in the browser the runtime's exit gives it).
template <typename Times>
int runFrames(Times* times) {
#ifdef __EMSCRIPTEN__
  emscripten_set_main_loop_arg(stepInPage<Times>, times, 0, true);
  return 0;
#else
  while (times->step()) {
  }
  const int status = times->failed() ? 1 : 0;
  delete times;
  SDL_Quit();
  return status;
#endif
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_FRAMESTATS_H
