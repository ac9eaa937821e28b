// What a document costs in the window, next to the frame pass that every
// frame pays anyway: opening a rule text of 10^6 commands and drawing its
// first frame (the text read into a document, the view placed, one frame),
// and a rewrite at the selection of a 10^5-command figure (the length
// counted first, the branch rewritten, the change recorded, the walker
// handed the new word). Each is quoted as a multiple of the idle pass
// (sprout::drawPass) over the same figure, measured in the same run.
//
// A document's frame at zoom against the same frame at its home view, at
// 10^5 and 10^6 commands: zoomed in four steps about the window's middle
// (fewer squares on the window, each larger) and fitted (every square on
// it); and the home view's pass against the shifted pass (sprout::drawPass
// through the same offsets) that drew documents before they could zoom.
//
// The figures are those the frame benchmark grows (support/Figures.h),
// with one rule set that doubles every step, "a" to "aa".
// SPROUT_BENCH_SMOKE=1 uses figures a hundred times smaller.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "BenchReport.h"
#include "SDL.h"
#include "app/Frame.h"
#include "app/Workbench.h"
#include "document/Document.h"
#include "support/Benchmarks.h"
#include "support/DummyWindow.h"
#include "support/Figures.h"
#include "support/Passes.h"

namespace {

using sprout::bench::smoke;
using sprout::testing::kIdle;
using sprout::testing::walkerOf;

std::int64_t opened() { return smoke() ? 10000 : 1000000; }
std::int64_t rewritten() { return smoke() ? 1000 : 100000; }

SDL_Surface* screen = nullptr;
sprout::Colours colours{};

const std::string& figure(std::int64_t size) {
  static const std::map<std::int64_t, std::string> figures =
      sprout::testing::growFigures(screen, colours, {rewritten(), opened()});
  return figures.at(size);
}

std::string textOf(const std::string& word) {
  return "A grown figure.\n\n{a:aa;}" + word + "\n";
}

sprout::Document documentOf(const std::string& text) {
  std::string reason;
  std::optional<sprout::Document> document =
      sprout::Document::open(text, sprout::kWindowBudget, reason);
  if (!document) {
    std::fprintf(stderr, "Workbench_bench: %s\n", reason.c_str());
    std::abort();
  }
  return *std::move(document);
}

void BM_Pass(benchmark::State& state) {
  sprout::BranchWalker roots = walkerOf(figure(state.range(0)));
  for (auto _ : state) {
    sprout::drawPass(screen, colours, kIdle, roots);
  }
  state.counters["commands"] = static_cast<double>(roots.program.size());
}

void BM_OpenAndFirstFrame(benchmark::State& state) {
  const std::string text = textOf(figure(state.range(0)));
  for (auto _ : state) {
    sprout::Workbench bench(documentOf(text), {});
    bench.input().px = kIdle.px;
    bench.input().py = kIdle.py;
    bench.runFrame(screen, colours);
    benchmark::DoNotOptimize(bench.roots().program.data());
  }
}

// A rewrite from command 1, whose branch runs to the end of the word: all
// but the first command doubles its "a". Taken back, untimed, after each.
void BM_RewriteAtSelection(benchmark::State& state) {
  sprout::Workbench bench(documentOf(textOf(figure(state.range(0)))), {});
  std::size_t length = 0;
  for (auto _ : state) {
    bench.roots().selection = 1;
    const sprout::Outcome outcome = bench.rewrite(0);
    length = bench.roots().program.size();
    state.PauseTiming();
    if (!outcome.changed) state.SkipWithError(outcome.reason.c_str());
    bench.undo();
    state.ResumeTiming();
  }
  state.counters["rewritten_length"] = static_cast<double>(length);
}

enum View : std::int64_t { kHome, kZoomedIn, kFitted };

void BM_ShiftedPass(benchmark::State& state) {
  sprout::Workbench bench(documentOf(textOf(figure(state.range(0)))), {});
  bench.roots().selection = 1;
  for (auto _ : state) {
    SDL_Flip(screen);
    SDL_FillRect(screen, nullptr, colours.background);
    sprout::drawPass(screen, colours, kIdle, bench.roots(), bench.view());
  }
}

void BM_DocumentFrame(benchmark::State& state) {
  sprout::Workbench bench(documentOf(textOf(figure(state.range(0)))), {});
  bench.input().px = kIdle.px;
  bench.input().py = kIdle.py;
  // A selection, so that the marked branch (to the end of the word) is
  // drawn too.
  bench.roots().selection = 1;
  if (state.range(1) == kZoomedIn) bench.zoom(4);
  if (state.range(1) == kFitted) bench.fit();
  for (auto _ : state) {
    bench.runFrame(screen, colours);
  }
  state.counters["scale"] = bench.transform().scale;
}

}  // namespace

namespace sprout::bench {

bool setUp() {
  screen =
      sprout::testing::openDummyWindowUntilExit("Workbench_bench", colours);
  if (screen == nullptr) {
    return false;
  }
  using sprout::testing::registerEach;
  registerEach({{"BM_Pass", BM_Pass}}, {rewritten(), opened()},
               benchmark::kMillisecond);
  for (const std::int64_t n : {rewritten(), opened()}) {
    registerEach({{"BM_ShiftedPass", BM_ShiftedPass}}, {n},
                 benchmark::kMillisecond);
    for (const std::int64_t view : {kHome, kZoomedIn, kFitted}) {
      benchmark::RegisterBenchmark("BM_DocumentFrame", BM_DocumentFrame)
          ->Args({n, view})
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  registerEach({{"BM_OpenAndFirstFrame", BM_OpenAndFirstFrame}}, {opened()},
               benchmark::kMillisecond);
  registerEach({{"BM_RewriteAtSelection", BM_RewriteAtSelection}},
               {rewritten()}, benchmark::kMillisecond);
  return true;
}

void judge(const MedianReporter& reporter) {
  const std::string big = "/" + std::to_string(opened());
  const std::string small = "/" + std::to_string(rewritten());
  const double open = reporter.nanoseconds("BM_OpenAndFirstFrame" + big) /
                      reporter.nanoseconds("BM_Pass" + big);
  printRatio("open a " + big.substr(1) +
                 "-command document and draw its first frame / one pass",
             open, "%.2f", "<= 3", open <= 3.0);
  const double rewrite = reporter.nanoseconds("BM_RewriteAtSelection" + small) /
                         reporter.nanoseconds("BM_Pass" + small);
  printRatio("rewrite at the selection of a " + small.substr(1) +
                 "-command figure / one pass",
             rewrite, "%.2f", "<= 2", rewrite <= 2.0);
  for (const std::string& size : {small, big}) {
    const double home = reporter.nanoseconds("BM_DocumentFrame" + size + "/" +
                                             std::to_string(kHome));
    const double shifted = reporter.nanoseconds("BM_ShiftedPass" + size);
    printRatio("a " + size.substr(1) +
                   "-command document's frame at home / the shifted pass",
               home / shifted, "%.2f", "<= 1.25", home / shifted <= 1.25);
    for (const auto& [view, name] :
         {std::pair{kZoomedIn, "zoomed in"}, std::pair{kFitted, "fitted"}}) {
      const double zoomed = reporter.nanoseconds("BM_DocumentFrame" + size +
                                                 "/" + std::to_string(view));
      printRatio("a " + size.substr(1) + "-command document's frame " + name +
                     " / at home",
                 zoomed / home, "%.2f", "<= 1.25", zoomed / home <= 1.25);
    }
  }
}

}  // namespace sprout::bench
