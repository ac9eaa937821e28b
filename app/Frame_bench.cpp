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
#include <chrono>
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
#include "support/DummyWindow.h"
#include "support/Figures.h"
#include "walker/BranchWalker.h"

using sprout::BranchWalker;

namespace {

using sprout::Colours;
using sprout::Input;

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

// What the floor needs of a figure, in program order: the square of every
// command and whether it is an "a", and the heading of every "a" as
// advance() passes it to sine and cosine.
struct Square {
  SDL_Rect rect;
  bool advances;
};

struct Squares {
  std::vector<Square> squares;
  std::vector<double> headings;
};

Squares squaresOf(const std::string& program) {
  BranchWalker walker;
  walker.setup(sprout::kSeedX, sprout::kSeedY);
  walker.program = program;
  Squares out;
  out.squares.reserve(program.size());
  walker.rewind();
  while (!walker.atEnd()) {
    const bool advances = walker.currentSymbol() == 'a';
    if (advances) {
      out.headings.push_back(static_cast<double>(walker.current.heading));
    }
    walker.stepCommand();
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(walker.getX());
    rect.y = static_cast<Sint16>(walker.getY());
    rect.w = sprout::kSquareSize;
    rect.h = sprout::kSquareSize;
    out.squares.push_back({rect, advances});
    walker.next();
  }
  return out;
}

// Far beyond the window's corner, where no branch reaches (the benchmarks
// check that nothing got selected).
const Input kIdle{2 * sprout::kWindowWidth, 2 * sprout::kWindowHeight, false,
                  false};

// A walker holding the figure, as the app's would after the drags.
BranchWalker walkerOf(const std::string& program) {
  BranchWalker roots;
  roots.setup(sprout::kSeedX, sprout::kSeedY);
  roots.program = program;
  return roots;
}

bool untouched(const BranchWalker& roots, const std::string& program) {
  return roots.program.size() == program.size() && !roots.hasSelection();
}

// The same library calls as the pass makes, in the same order, and nothing
// else: per command a test of the precomputed flag, a sine and a cosine at
// an "a", and the fill.
void drawFloor(const Squares& figureSquares) {
  const double* heading = figureSquares.headings.data();
  for (const Square& square : figureSquares.squares) {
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
  const Squares figureSquares = squaresOf(program);
  for (auto _ : state) {
    drawFloor(figureSquares);
  }
  perCommand(state, program.size());
}

// The ratio itself, from a pass and a floor loop timed back to back in every
// iteration (in alternating order): this machine is shared and changes speed
// by half for seconds at a time, and two benchmarks run apart in time can
// land in different spells, while the two halves of one iteration share
// theirs.
void BM_PassOverFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& program = figure(state.range(0));
  const Squares figureSquares = squaresOf(program);
  BranchWalker roots = walkerOf(program);
  Clock::duration pass{};
  Clock::duration floor{};
  bool passFirst = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (passFirst) {
      sprout::drawPass(screen, colours, kIdle, roots);
    } else {
      drawFloor(figureSquares);
    }
    const Clock::time_point middle = Clock::now();
    if (passFirst) {
      drawFloor(figureSquares);
    } else {
      sprout::drawPass(screen, colours, kIdle, roots);
    }
    const Clock::time_point end = Clock::now();
    pass += passFirst ? middle - start : end - middle;
    floor += passFirst ? end - middle : middle - start;
    passFirst = !passFirst;
  }
  if (!untouched(roots, program)) {
    state.SkipWithError("the idle pass changed the figure or selected");
  }
  state.counters["commands"] = static_cast<double>(program.size());
  state.counters["pass_over_floor"] =
      std::chrono::duration<double>(pass).count() /
      std::chrono::duration<double>(floor).count();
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
  screen = sprout::testing::openDummyWindowUntilExit("Frame_bench");
  if (screen == nullptr) {
    return false;
  }
  colours = sprout::mapColours(screen->format);

  // The benchmarks of one size run one after the other.
  for (const std::int64_t n : sizes()) {
    benchmark::RegisterBenchmark("BM_Pass", BM_Pass)
        ->Arg(n)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)
        ->Arg(n)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PassOverFloor", BM_PassOverFloor)
        ->Arg(n)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}

void judge(const MedianReporter& reporter) { printRatios(reporter); }

}  // namespace sprout::bench
