// Cost of one idle drawing pass, next to the floor it is judged against.
//
// The pass is sprout::drawPass itself on the 600x400 8-bit window of the
// dummy driver, with no drag and the pointer on no square, over figures that
// simulated drags grew through the same drawCommand and growToward calls a
// user's drags go through. Every frame walks the whole figure again, so its
// cost per command decides how large a figure stays fluid.
//
// The floor makes only the calls whose effects a pass must have: one 8x8
// SDL_FillRect per command at the squares the pass draws, and one
// double-precision sine and cosine per "a" of the headings the turtle has
// there. Both are precomputed from a walk outside the timing, so whatever the
// pass spends beyond the floor is the walker's and the frame's own overhead.
//
// BM_Pass and BM_Floor give the cost of each alone; BM_PassOverFloor times
// the two back to back for the ratio. After the runs the program prints
// "ratio | what | value | target | verdict" lines from the medians (or from
// the single runs without repetitions); scripts/bench collects them.
// SPROUT_BENCH_SMOKE=1 keeps only the two smallest figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchReport.h"
#include "SDL.h"
#include "app/Frame.h"
#include "support/Benchmarks.h"
#include "support/DummyWindow.h"
#include "support/Figures.h"
#include "support/Passes.h"
#include "walker/BranchWalker.h"

using sprout::BranchWalker;

namespace {

using sprout::Colours;
using sprout::testing::kIdle;
using sprout::testing::PassSquare;
using sprout::testing::PassSquares;
using sprout::testing::squaresOf;
using sprout::testing::walkerOf;

using sprout::bench::smoke;

// Figure sizes, smallest first. 2e5 is there for the frame-time target.
std::vector<std::int64_t> sizes() {
  if (smoke()) {
    return {1000, 10000};
  }
  return {1000, 10000, 100000, 200000, 1000000};
}

SDL_Surface* screen = nullptr;
Colours colours{};

const std::string& figure(std::int64_t size) {
  static const std::map<std::int64_t, std::string> figures =
      sprout::testing::growFigures(screen, colours, sizes());
  return figures.at(size);
}

bool untouched(const BranchWalker& roots, const std::string& program) {
  return roots.program.size() == program.size() && !roots.hasSelection();
}

// The same library calls as the pass makes, in the same order, and nothing
// else: per command a test of the precomputed flag, a sine and a cosine at
// an "a", and the fill.
void drawFloor(const PassSquares& figureSquares) {
  const double* heading = figureSquares.headings.data();
  for (const PassSquare& square : figureSquares.squares) {
    if (square.advances) {
      double s = std::sin(*heading);
      double c = std::cos(*heading);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
      ++heading;
    }
    // SDL_FillRect clips the rectangle it is given in place.
    SDL_Rect rect = square.rect;
    SDL_FillRect(screen, &rect, colours.normal);
  }
}

void perCommand(benchmark::State& state, std::size_t commands) {
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(commands));
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["per_command"] =
      benchmark::Counter(static_cast<double>(commands),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

void BM_Pass(benchmark::State& state) {
  const std::string& program = figure(state.range(0));
  BranchWalker roots = walkerOf(program);
  for (auto _ : state) {
    sprout::drawPass(screen, colours, kIdle, roots);
  }
  if (!untouched(roots, program)) {
    state.SkipWithError("the idle pass changed the figure or selected");
  }
  perCommand(state, program.size());
}

void BM_Floor(benchmark::State& state) {
  const std::string& program = figure(state.range(0));
  const PassSquares figureSquares = squaresOf(program);
  for (auto _ : state) {
    drawFloor(figureSquares);
  }
  perCommand(state, program.size());
}

// The ratio itself, from a pass and a floor loop timed back to back in every
// iteration: this machine is shared and changes speed by half for seconds at
// a time.
void BM_PassOverFloor(benchmark::State& state) {
  const std::string& program = figure(state.range(0));
  const PassSquares figureSquares = squaresOf(program);
  BranchWalker roots = walkerOf(program);
  const sprout::testing::BackToBack seconds = sprout::testing::backToBack(
      state, [&roots] { sprout::drawPass(screen, colours, kIdle, roots); },
      [&figureSquares] { drawFloor(figureSquares); });
  if (!untouched(roots, program)) {
    state.SkipWithError("the idle pass changed the figure or selected");
  }
  state.counters["commands"] = static_cast<double>(program.size());
  state.counters["pass_over_floor"] = seconds.first / seconds.second;
}

using sprout::bench::MedianReporter;
using sprout::bench::printRatio;

// The median time of one iteration per command, or NaN.
double perCommand(const MedianReporter& reporter,
                  const std::string& benchmark) {
  return reporter.nanoseconds(benchmark) /
         reporter.counter(benchmark, "commands");
}

void printRatios(const MedianReporter& reporter) {
  std::vector<double> passPerCommand;
  for (const std::int64_t n : sizes()) {
    const std::string arg = "/" + std::to_string(n);
    const double ratio =
        reporter.counter("BM_PassOverFloor" + arg, "pass_over_floor");
    const double pass = perCommand(reporter, "BM_Pass" + arg);
    const double floor = perCommand(reporter, "BM_Floor" + arg);
    if (!std::isnan(ratio)) {
      char what[128];
      std::snprintf(what, sizeof what,
                    "pass / floor, N=%lld (alone: %.2f / %.2f ns per command)",
                    static_cast<long long>(n), pass, floor);
      printRatio(what, ratio, "%.3f", "<= 1.2", ratio <= 1.2);
    }
    if (std::isnan(pass)) {
      continue;
    }
    passPerCommand.push_back(pass);
    if (n == 200000) {
      const double ms =
          pass * reporter.counter("BM_Pass" + arg, "commands") / 1e6;
      printRatio("pass of the 200k-command figure, ms", ms, "%.2f", "< 16.7",
                 ms < 16.7);
    }
  }
  if (passPerCommand.size() >= 2) {
    std::vector<double> sorted = passPerCommand;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median = sorted.size() % 2 == 1
                              ? sorted[middle]
                              : (sorted[middle - 1] + sorted[middle]) / 2.0;
    const double worst =
        std::max(sorted.back() / median - 1.0, 1.0 - sorted.front() / median);
    printRatio(
        "pass ns per command across N, worst deviation from their median",
        100.0 * worst, "%.1f %%", "<= 15 %", worst <= 0.15);
  }
}

}  // namespace

namespace sprout::bench {

// The figures are drawn on the dummy driver's window, which stays open until
// the program exits.
bool setUp() {
  screen = sprout::testing::openDummyWindowUntilExit("Frame_bench", colours);
  if (screen == nullptr) {
    return false;
  }
  sprout::testing::registerEach({{"BM_Pass", BM_Pass},
                                 {"BM_Floor", BM_Floor},
                                 {"BM_PassOverFloor", BM_PassOverFloor}},
                                sizes(), benchmark::kMicrosecond);
  return true;
}

void judge(const MedianReporter& reporter) { printRatios(reporter); }

}  // namespace sprout::bench
