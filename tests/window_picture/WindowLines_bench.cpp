// What a lines document costs in the window, next to lsystem's PNG of the
// same word and view (the window's 600 x 400, the turtle from its centre):
// a frame that strokes the whole figure again (after a change of the word or
// of the view), a frame with nothing changed (the stroked figure copied and
// the marked branch stroked over it), a frame of a drag (the branches it
// grew stroked over the figure), and a hover (the nearest line to the
// pointer, found among all segments). The figures are dragon curves of
// 2^17 (1.3 x 10^5) and 2^20 (1.05 x 10^6) lines, stepped to fill the
// window. SPROUT_BENCH_SMOKE=1 uses 2^10 and 2^13.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BenchReport.h"
#include "SDL.h"
#include "app/LineFigure.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineDrawing.h"
#include "support/DragonFigure.h"
#include "support/DummyWindow.h"

namespace {

using sprout::bench::smoke;

int smallSteps() { return smoke() ? 10 : 17; }
int largeSteps() { return smoke() ? 13 : 20; }

SDL_Surface* screen = nullptr;

// Made once a size: the largest takes a while.
const std::string& dragon(int steps) {
  static std::map<int, std::string> words;
  std::string& word = words[steps];
  if (word.empty()) word = sprout::testing::dragonWord(steps);
  return word;
}

sprout::LineRequest linesFor(int steps) {
  return sprout::testing::dragonLines(steps);
}

sprout::LineFigure figureFor(int steps) {
  sprout::LineFigure figure(linesFor(steps), sprout::makeLinePainter());
  figure.placement(dragon(steps));
  return figure;
}

sprout::Input pointerAt(int x, int y) {
  sprout::Input input;
  input.px = x;
  input.py = y;
  return input;
}

void BM_WindowFrame(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(steps);
  sprout::BranchWalker roots;
  roots.program = dragon(steps);
  const sprout::Input away = pointerAt(-100, -100);
  sprout::ViewTransform view;
  for (auto _ : state) {
    // A view one pixel over and back: the figure is stroked anew each time.
    figure.draw(screen, away, roots, view);
    view.left = 1 - view.left;
  }
  state.counters["lines"] = static_cast<double>(figure.segments().size());
}

void BM_WindowIdleFrame(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(steps);
  sprout::BranchWalker roots;
  roots.program = dragon(steps);
  const sprout::Input away = pointerAt(-100, -100);
  // A selection near the end: a short branch marked, as while hovering.
  roots.selection = static_cast<std::int32_t>(roots.program.size() - 20);
  figure.draw(screen, away, roots, sprout::ViewTransform{});
  for (auto _ : state) {
    figure.draw(screen, away, roots, sprout::ViewTransform{});
  }
}

// A drag on the figure: every frame grows a few branches from the selected
// command toward a pointer that circles far from it.
void BM_WindowDragFrame(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(steps);
  sprout::BranchWalker roots;
  roots.program = dragon(steps);
  roots.selection = static_cast<std::int32_t>(roots.program.find('F', 1));
  sprout::Input input = pointerAt(-100, -100);
  figure.draw(screen, input, roots, sprout::ViewTransform{});
  input.drag = true;
  double turn = 0;
  for (auto _ : state) {
    input.px = 300 + static_cast<int>(250 * std::cos(turn));
    input.py = 200 + static_cast<int>(180 * std::sin(turn));
    turn += 0.05;
    figure.draw(screen, input, roots, sprout::ViewTransform{});
  }
  state.counters["grown"] =
      static_cast<double>(roots.program.size() - dragon(steps).size());
}

void BM_Hover(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(steps);
  const std::vector<sprout::LineSegment>& segments = figure.segments();
  int x = 0;
  for (auto _ : state) {
    // A new pointer each time, across the window's middle row.
    const sprout::LinePoint at{100.5 + x, 200.5};
    benchmark::DoNotOptimize(sprout::nearestSegment(segments, at, 4));
    x = (x + 7) % 400;
  }
}

void BM_LsystemPng(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  const std::string& word = dragon(steps);
  char folder[] = "/tmp/window_lines_bench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  sprout::PictureRequest pictures;
  pictures.png = std::string(folder) + "/dragon.png";
  const sprout::LineRequest lines = linesFor(steps);
  std::ostringstream notes;
  for (auto _ : state) {
    sprout::drawLinePictures(
        [&word](sprout::WordSink& sink) { sink.write(word); }, pictures, lines,
        notes);
  }
  std::remove(pictures.png.c_str());
  ::rmdir(folder);
}

}  // namespace

namespace sprout::bench {

bool setUp() {
  if (sprout::testing::openDummyWindowUntilExit("WindowLines_bench") ==
      nullptr) {
    return false;
  }
  // The window of a lines document: 32 bits a pixel.
  screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, SDL_SWSURFACE);
  if (screen == nullptr) {
    std::fprintf(stderr, "WindowLines_bench: %s\n", SDL_GetError());
    return false;
  }
  for (const int steps : {smallSteps(), largeSteps()}) {
    struct Named {
      const char* name;
      void (*function)(benchmark::State&);
    };
    for (const Named& named :
         {Named{"BM_WindowFrame", BM_WindowFrame},
          Named{"BM_WindowIdleFrame", BM_WindowIdleFrame},
          Named{"BM_WindowDragFrame", BM_WindowDragFrame},
          Named{"BM_Hover", BM_Hover}, Named{"BM_LsystemPng", BM_LsystemPng}}) {
      benchmark::RegisterBenchmark(named.name, named.function)
          ->Arg(steps)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}

void judge(const MedianReporter& reporter) {
  const std::string small = "/" + std::to_string(smallSteps());
  const std::string large = "/" + std::to_string(largeSteps());
  for (const std::string& size : {small, large}) {
    const double frame = reporter.nanoseconds("BM_WindowFrame" + size);
    const double png = reporter.nanoseconds("BM_LsystemPng" + size);
    printRatio("window frame of a 2^" + size.substr(1) +
                   "-line dragon / lsystem --png of it",
               frame / png, "%.2f", "<= 1.5", frame <= 1.5 * png);
  }
  const double frame = reporter.nanoseconds("BM_WindowFrame" + small);
  printRatio("window frame of a 2^" + small.substr(1) +
                 "-line dragon, ms (60 frames a second: 16.7)",
             frame / 1e6, "%.2f", "<= 16.7", frame <= 16.7e6);
  const double idle = reporter.nanoseconds("BM_WindowIdleFrame" + small);
  printRatio(
      "window frame with nothing changed, 2^" + small.substr(1) + " lines, ms",
      idle / 1e6, "%.3f", "<= 16.7", idle <= 16.7e6);
  const double drag = reporter.nanoseconds("BM_WindowDragFrame" + small);
  printRatio(
      "window frame of a drag growing it, 2^" + small.substr(1) + " lines, ms",
      drag / 1e6, "%.3f", "<= 16.7", drag <= 16.7e6);
  const double hover = reporter.nanoseconds("BM_Hover" + large) /
                       reporter.nanoseconds("BM_WindowFrame" + large);
  printRatio("hover on a 2^" + large.substr(1) + "-line dragon / its frame",
             hover, "%.3f", "< 0.1", hover < 0.1);
}

}  // namespace sprout::bench
