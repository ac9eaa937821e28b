// growToward on a long program with the cursor near its start, where the
// insert must shift almost the whole program, next to a bare memmove of the
// commands after the cursor by the group's length: the one thing the insert
// cannot avoid.
//
// Every call lengthens the program, so each iteration first puts the
// original back by assigning it over the same buffer (capacity kept, so the
// timed insert never reallocates, as in a long drag where the string has
// long since grown its room). That reset is a copy as large as the work
// itself, and PauseTiming costs more than a clock read, so both benchmarks
// use manual time: two steady_clock reads around the one timed call, after
// the same reset, which leaves the same bytes hot in cache for both. Letting
// the program grow instead would lengthen each call as the run goes on.
//
// After the runs the program prints "ratio | what | value | target | verdict"
// from the medians; scripts/bench collects those lines. SPROUT_BENCH_SMOKE=1
// shortens the program tenfold.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "walker/BranchWalker.h"

using sprout::BranchWalker;

namespace {

using sprout::bench::smoke;

// The cursor: the figure's second "a", so that almost all of it follows.
constexpr std::int32_t kCursor = 1;
// From the turtle at (300, 140), down and to the left: "[r----a]".
constexpr int kTargetX = 100;
constexpr int kTargetY = 380;

// A balanced program of at least `size` commands: the seed followed by groups
// that growToward itself built, aimed at a spread of points.
std::string longProgram(std::size_t size) {
  BranchWalker walker;
  walker.setup(300, 100);
  int i = 0;
  while (walker.program.size() < size) {
    walker.cursor = static_cast<std::int32_t>(walker.program.size() - 1);
    walker.selection = walker.cursor;
    walker.growToward((i * 37) % 600, (i * 53) % 400);
    ++i;
  }
  return walker.program;
}

const std::string& original() {
  static const std::string program = longProgram(smoke() ? 100000 : 1000000);
  return program;
}

// A walker on the original program, stepped through the commands up to the
// cursor and with that command selected, as drawCommand calls growToward.
BranchWalker walkerAtCursor() {
  BranchWalker walker;
  walker.setup(300, 100);
  walker.program = original();
  walker.rewind();
  while (walker.cursor < kCursor) {
    walker.stepCommand();
    walker.next();
  }
  walker.stepCommand();
  walker.select();
  return walker;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_GrowToward(benchmark::State& state) {
  BranchWalker walker = walkerAtCursor();
  const std::string& program = original();
  walker.program.reserve(program.size() + 64);
  std::size_t inserted = 0;
  for (auto _ : state) {
    walker.program.assign(program);
    walker.selection = kCursor;
    const auto start = std::chrono::steady_clock::now();
    walker.growToward(kTargetX, kTargetY);
    state.SetIterationTime(secondsSince(start));
    benchmark::DoNotOptimize(walker.program.data());
    inserted = walker.program.size() - program.size();
  }
  state.counters["commands"] = static_cast<double>(program.size());
  state.counters["inserted"] = static_cast<double>(inserted);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(program.size()));
}

void BM_Memmove(benchmark::State& state) {
  const std::string& program = original();
  // The length of the group growToward inserts here, measured once.
  BranchWalker probe = walkerAtCursor();
  probe.growToward(kTargetX, kTargetY);
  const std::size_t group = probe.program.size() - program.size();
  const std::size_t after = kCursor + 1;
  const std::size_t moved = program.size() - after;
  std::vector<char> buffer(program.size() + 64);
  for (auto _ : state) {
    std::memcpy(buffer.data(), program.data(), program.size());
    const auto start = std::chrono::steady_clock::now();
    std::memmove(buffer.data() + after + group, buffer.data() + after, moved);
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start));
  }
  state.counters["commands"] = static_cast<double>(program.size());
  state.counters["inserted"] = static_cast<double>(group);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(program.size()));
}

// Manual time counts only the timed call, yet every iteration also pays for
// its reset; a tenth of a second of timed calls already means some ten
// thousand of them, and keeps a run with repetitions short.
BENCHMARK(BM_GrowToward)
    ->UseManualTime()
    ->MinTime(smoke() ? 0.001 : 0.1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memmove)
    ->UseManualTime()
    ->MinTime(smoke() ? 0.001 : 0.1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace sprout::bench {

bool setUp() { return true; }

void judge(const MedianReporter& reporter) {
  const double grow = reporter.nanoseconds("BM_GrowToward");
  const double move = reporter.nanoseconds("BM_Memmove");
  if (!std::isnan(grow) && !std::isnan(move)) {
    char what[96];
    std::snprintf(what, sizeof what,
                  "growToward / memmove, %zu commands (%.1f / %.1f us)",
                  original().size(), grow / 1e3, move / 1e3);
    const double ratio = grow / move;
    printRatio(what, ratio, "%.3f", "<= 1.5", ratio <= 1.5);
  }
}

}  // namespace sprout::bench
