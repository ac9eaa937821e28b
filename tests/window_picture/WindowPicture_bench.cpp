// Cost of drawing a word into a picture, next to the window's drawing pass
// over the same word, and the memory the drawing takes.
//
// The words are figures that simulated drags grew in the window
// (tests/support/Figures.h), so that their squares fall inside the
// 600x400 window and both sides fill them rather than clip them away. The
// window's side is sprout::drawPass itself on the dummy driver's 8-bit
// window (the walk plus one 8x8 SDL_FillRect a command); the picture's is
// the lsystem command's tracer drawing into its 600x400 canvas, PNG encoding
// aside. BM_PictureOverPass times the two back to back in every iteration
// for their ratio, which must stay at or below 1.5 for 10^7 commands.
//
// Reported on their own: the fitted picture (a walk for the bounds, then one
// to draw), the SVG's walk (written to /dev/null), and the PNG encoding of
// the window-sized canvas and of the largest one, 8192 x 8192. After the
// runs, the peak resident memory that drawPictures adds to the word for a
// 10^7-command figure and for a figure whose fitted PNG is scaled down to
// the largest canvas: at most the canvas plus 1 MiB.
// SPROUT_BENCH_SMOKE=1 keeps only a 10^4-command figure.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "SDL.h"
#include "app/Frame.h"
#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "grammar/LSystem.h"
#include "lsystem/Drawing.h"
#include "picture/PictureRecipe.h"
#include "picture/Raster.h"
#include "support/Benchmarks.h"
#include "support/DummyWindow.h"
#include "support/Figures.h"
#include "support/Passes.h"
#include "support/Pieces.h"
#include "support/Traced.h"
#include "walker/BranchWalker.h"

namespace {

using sprout::bench::smoke;
using sprout::testing::kIdle;
using sprout::testing::walkerOf;
using sprout::testing::walkOf;

std::vector<std::int64_t> sizes() {
  if (smoke()) {
    return {10000};
  }
  return {100000, 1000000, 10000000};
}

SDL_Surface* screen = nullptr;
sprout::Colours colours{};

const std::string& figure(std::int64_t size) {
  static const std::map<std::int64_t, std::string> figures =
      sprout::testing::growFigures(screen, colours, sizes());
  return figures.at(size);
}

// The picture's drawing of a word, encoding aside: a fresh canvas, then the
// trace into it.
void drawPicture(const std::string& word) {
  const sprout::Raster raster =
      sprout::PictureRecipe(walkOf(word), sprout::kWindowArea).raster();
  benchmark::DoNotOptimize(raster.at(0, 0));
}

void perCommand(benchmark::State& state, std::size_t commands) {
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(commands));
  state.counters["commands"] = static_cast<double>(commands);
}

void BM_WindowPass(benchmark::State& state) {
  const std::string& word = figure(state.range(0));
  sprout::BranchWalker roots = walkerOf(word);
  for (auto _ : state) {
    sprout::drawPass(screen, colours, kIdle, roots);
  }
  if (roots.program.size() != word.size() || roots.hasSelection()) {
    state.SkipWithError("the idle pass changed the figure or selected");
  }
  perCommand(state, word.size());
}

void BM_Picture(benchmark::State& state) {
  const std::string& word = figure(state.range(0));
  for (auto _ : state) {
    drawPicture(word);
  }
  perCommand(state, word.size());
}

// The ratio itself, from the two timed back to back in every iteration.
void BM_PictureOverPass(benchmark::State& state) {
  const std::string& word = figure(state.range(0));
  sprout::BranchWalker roots = walkerOf(word);
  const sprout::testing::BackToBack seconds = sprout::testing::backToBack(
      state, [&roots] { sprout::drawPass(screen, colours, kIdle, roots); },
      [&word] { drawPicture(word); });
  state.counters["commands"] = static_cast<double>(word.size());
  state.counters["picture_over_pass"] = seconds.second / seconds.first;
}

void BM_FitPicture(benchmark::State& state) {
  const std::string& word = figure(state.range(0));
  for (auto _ : state) {
    const sprout::Raster raster =
        sprout::PictureRecipe(walkOf(word), sprout::kFitFigure).raster();
    benchmark::DoNotOptimize(raster.at(0, 0));
  }
  perCommand(state, word.size());
}

void BM_Svg(benchmark::State& state) {
  const std::string& word = figure(state.range(0));
  std::FILE* sink = std::fopen("/dev/null", "wb");
  const sprout::PictureRecipe svg(walkOf(word), sprout::kWindowArea);
  for (auto _ : state) {
    svg.writeSvg(sink);
  }
  std::fclose(sink);
  perCommand(state, word.size());
}

// Encoding alone: the window-sized canvas with the largest figure drawn in
// it, and the largest canvas, 8192 x 8192, a third of it covered.
void BM_EncodePng(benchmark::State& state) {
  const bool largest = state.range(0) != 0;
  const sprout::PictureArea area =
      largest ? sprout::PictureArea{0, 0, sprout::Raster::kMaxSide,
                                    sprout::Raster::kMaxSide}
              : sprout::kWindowArea;
  sprout::Raster raster(area);
  if (largest) {
    for (int y = 0; y < 8192; y += 24) {
      for (int x = 0; x < 8192; x += 24) {
        raster.square(x, y);
      }
    }
  } else {
    walkOf(figure(sizes().back()))(raster);
  }
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    raster.writePng(sink);
  }
  std::fclose(sink);
  state.counters["pixels"] =
      static_cast<double>(raster.width()) * raster.height();
}

// A word whose fitted picture is larger than the largest canvas: the first
// example, grown until it reaches `commands`.
std::string largeFigure(std::size_t commands) {
  sprout::LSystem bush("{a:aa--[--a++a++a]++[++a--a--a];}++++++++++++++++++a");
  while (bush.word.size() < commands) {
    bush.rewrite(0, 0);
  }
  return bush.word;
}

long statusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// The peak resident memory `work` adds, in KiB, or -1 when the peak cannot
// be reset. Free heap memory goes back first, so that reusing it counts.
long peakAddedKib(const std::function<void()>& work) {
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // resets the peak to the current resident size
    if (!reset.flush()) {
      return -1;
    }
  }
  const long before = statusKib("VmRSS");
  work();
  return statusKib("VmHWM") - before;
}

using sprout::bench::MedianReporter;
using sprout::bench::printRatio;

void reportMemory(const std::string& what, const std::string& word) {
  const sprout::Raster canvas(
      sprout::PictureRecipe(walkOf(word), sprout::kFitFigure).area());
  const long canvasKib =
      static_cast<long>((canvas.width() + 7) / 8 + 1) * canvas.height() / 1024;
  const long added = peakAddedKib([&word] {
    sprout::PictureRequest request;
    request.png = "/dev/null";
    request.fit = true;
    std::ostringstream notes;
    sprout::drawPictures(sprout::testing::inPieces(word), request, notes);
  });
  char line[256];
  std::snprintf(line, sizeof line,
                "peak memory a fitted PNG adds to the word, %s (%dx%d canvas, "
                "%ld KiB), KiB",
                what.c_str(), canvas.width(), canvas.height(), canvasKib);
  char target[64];
  std::snprintf(target, sizeof target, "<= %ld", canvasKib + 1024);
  printRatio(line, static_cast<double>(added), "%.0f", target,
             added >= 0 && added <= canvasKib + 1024);
}

void printRatios(const MedianReporter& reporter) {
  for (const std::int64_t n : sizes()) {
    const std::string arg = "/" + std::to_string(n);
    const double commands = static_cast<double>(n);
    const double ratio =
        reporter.counter("BM_PictureOverPass" + arg, "picture_over_pass");
    const double pass = reporter.nanoseconds("BM_WindowPass" + arg) /
                        reporter.counter("BM_WindowPass" + arg, "commands");
    const double picture = reporter.nanoseconds("BM_Picture" + arg) /
                           reporter.counter("BM_Picture" + arg, "commands");
    if (!std::isnan(ratio)) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "picture / window pass per command, N=%.0e (alone: %.2f "
                    "/ %.2f ns)",
                    commands, picture, pass);
      printRatio(what, ratio, "%.3f", "<= 1.5", ratio <= 1.5);
    }
    const double fit = reporter.nanoseconds("BM_FitPicture" + arg) /
                       reporter.counter("BM_FitPicture" + arg, "commands");
    if (!std::isnan(fit) && !std::isnan(pass)) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "fitted picture (two walks) / window pass, N=%.0e",
                    commands);
      printRatio(what, fit / pass, "%.3f", "(reported)", true);
    }
    const double svg = reporter.nanoseconds("BM_Svg" + arg) /
                       reporter.counter("BM_Svg" + arg, "commands");
    if (!std::isnan(svg) && !std::isnan(pass)) {
      char what[160];
      std::snprintf(what, sizeof what, "SVG / window pass, N=%.0e", commands);
      printRatio(what, svg / pass, "%.3f", "(reported)", true);
    }
  }
  for (const int largest : {0, 1}) {
    const std::string name = "BM_EncodePng/" + std::to_string(largest);
    const double ms = reporter.nanoseconds(name) / 1e6;
    if (!std::isnan(ms)) {
      printRatio(largest != 0 ? "PNG encoding of an 8192x8192 canvas, ms"
                              : "PNG encoding of the 600x400 canvas, ms",
                 ms, "%.2f", "(reported)", true);
    }
  }
}

}  // namespace

namespace sprout::bench {

// The figures grow on the dummy driver's window, which stays open until the
// program exits.
bool setUp() {
  screen =
      sprout::testing::openDummyWindowUntilExit("WindowPicture_bench", colours);
  if (screen == nullptr) {
    return false;
  }
  using sprout::testing::registerEach;
  registerEach({{"BM_WindowPass", BM_WindowPass},
                {"BM_Picture", BM_Picture},
                {"BM_PictureOverPass", BM_PictureOverPass},
                {"BM_FitPicture", BM_FitPicture},
                {"BM_Svg", BM_Svg}},
               sizes(), benchmark::kMillisecond);
  registerEach({{"BM_EncodePng", BM_EncodePng}}, {0, 1},
               benchmark::kMillisecond);
  return true;
}

void judge(const MedianReporter& reporter) {
  printRatios(reporter);
  reportMemory("N=" + std::to_string(sizes().back()), figure(sizes().back()));
  reportMemory("the bush", largeFigure(smoke() ? 20000 : 8000000));
}

}  // namespace sprout::bench
