// What a lines document costs in the window, next to lsystem's PNG of the
// same word and view (the window's 600 x 400, the turtle from its centre):
// a frame that strokes the whole figure again (after a change of the word or
// of the view, at a scale of 1 and zoomed), a frame with nothing changed
// (the stroked figure copied and the marked branch stroked over it), a
// frame of a drag (the branches it grew stroked over the figure), and a
// hover (the nearest line to the pointer, by a scan of all segments and
// through their index, and the index's making). The figures are the first
// 10^5 and 10^6 lines of dragon curves, stepped to fill the window (also
// as a text in the rule language, each F a module with its step);
// SPROUT_BENCH_SMOKE=1 uses 1000 and 8000. A still frame in
// which the pointer moves and the marked branch with it is measured on a
// plant, whose branches are the plant's (a dragon's branch from a command
// is the rest of the curve): 8 steps, 0.98 x 10^5 lines, and 10 steps,
// 1.6 x 10^6 (smoke: 4 and 5).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "BenchReport.h"
#include "SDL.h"
#include "app/LineFigure.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineDrawing.h"
#include "support/DragonFigure.h"
#include "support/DummyWindow.h"
#include "support/Expand.h"

namespace {

using sprout::bench::smoke;

int smallLines() { return smoke() ? 1000 : 100000; }
int largeLines() { return smoke() ? 8000 : 1000000; }
int smallPlant() { return smoke() ? 4 : 8; }
int largePlant() { return smoke() ? 5 : 10; }

SDL_Surface* screen = nullptr;

// The rewrites after which the dragon has `lines` lines or more.
int stepsFor(int lines) {
  int steps = 0;
  while ((1 << steps) < lines) ++steps;
  return steps;
}

// The first `lines` lines of the dragon's word.
const std::string& dragon(int lines) {
  static std::map<int, std::string> words;
  std::string& word = words[lines];
  if (word.empty()) {
    word = sprout::testing::dragonWord(stepsFor(lines));
    std::size_t end = 0;
    for (int k = 0; k < lines; ++k) end = word.find('F', end) + 1;
    word.resize(end);
  }
  return word;
}

// examples/plant.txt after `steps` rewrites.
const std::string& plant(int steps) {
  static std::map<int, std::string> words;
  std::string& word = words[steps];
  if (word.empty()) {
    word = sprout::testing::expand(
        "X", {{'X', "F+[[X]-X]-F[-FX]+X"}, {'F', "FF"}}, steps);
  }
  return word;
}

sprout::LineRequest linesFor(int lines) {
  return sprout::testing::dragonLines(stepsFor(lines));
}

sprout::LineFigure figureFor(int lines) {
  sprout::LineFigure figure(linesFor(lines), sprout::makeLinePainter());
  figure.placement(dragon(lines));
  return figure;
}

// As examples/plant.txt draws it.
sprout::LineRequest plantLines() {
  sprout::LineRequest request;
  request.lines = true;
  request.turtle.angle = 25;
  request.turtle.heading = 65;
  request.turtle.step = 3;
  request.style.width = 2.5;
  request.style.thinning = 0.8;
  request.style.strokes = {{139, 69, 19}, {160, 82, 45}, {34, 139, 34},
                           {34, 139, 34}, {0, 128, 0},   {154, 205, 50}};
  return request;
}

// A dragon of `lines` lines in the window, and the walker holding its word.
struct Dragon {
  explicit Dragon(int lines) : figure(figureFor(lines)) {
    roots.program = dragon(lines);
  }
  sprout::LineFigure figure;
  sprout::BranchWalker roots;
};

sprout::Input pointerAt(int x, int y) {
  sprout::Input input;
  input.px = x;
  input.py = y;
  return input;
}

void BM_WindowFrame(benchmark::State& state) {
  Dragon dragonShown(static_cast<int>(state.range(0)));
  sprout::LineFigure& figure = dragonShown.figure;
  sprout::BranchWalker& roots = dragonShown.roots;
  const sprout::Input away = pointerAt(-100, -100);
  sprout::ViewTransform view;
  for (auto _ : state) {
    // A view one pixel over and back: the figure is stroked anew each time.
    figure.draw(screen, away, roots, view);
    view.left = 1 - view.left;
  }
  state.counters["lines"] = static_cast<double>(figure.segments().size());
}

// The view fitted to the figure and zoomed about the window's middle, in
// and out again: every frame strokes the figure at a scale not 1.
void BM_WindowZoomedFrame(benchmark::State& state) {
  Dragon dragonShown(static_cast<int>(state.range(0)));
  sprout::LineFigure& figure = dragonShown.figure;
  sprout::BranchWalker& roots = dragonShown.roots;
  const sprout::Input away = pointerAt(-100, -100);
  const sprout::ViewTransform fitted = *figure.fitting(
      roots.program, sprout::kWindowWidth, sprout::kWindowHeight);
  sprout::ViewTransform zoomed = fitted;
  zoomed.zoomAbout(300, 200, 1.25);
  bool in = false;
  for (auto _ : state) {
    figure.draw(screen, away, roots, in ? zoomed : fitted);
    in = !in;
  }
}

// The pointer moves over the plant, a few pixels a frame: each frame hovers
// (through the index), and the marked branch changes with the selection.
void BM_WindowHoverFrame(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  sprout::LineFigure figure(plantLines(), sprout::makeLinePainter());
  sprout::BranchWalker roots;
  roots.program = plant(steps);
  const sprout::ViewTransform view = *figure.fitting(
      roots.program, sprout::kWindowWidth, sprout::kWindowHeight);
  figure.draw(screen, pointerAt(-100, -100), roots, view);
  int x = 0;
  std::int32_t selection = -1;
  int selections = 0;
  for (auto _ : state) {
    figure.draw(screen, pointerAt(150 + x, 60 + x / 2), roots, view);
    x = (x + 3) % 300;
    if (roots.selection != selection) ++selections;
    selection = roots.selection;
  }
  state.counters["lines"] = static_cast<double>(figure.segments().size());
  state.counters["selections"] = static_cast<double>(selections);
}

void BM_WindowIdleFrame(benchmark::State& state) {
  Dragon dragonShown(static_cast<int>(state.range(0)));
  sprout::LineFigure& figure = dragonShown.figure;
  sprout::BranchWalker& roots = dragonShown.roots;
  const sprout::Input away = pointerAt(-100, -100);
  // A selection near the end: a short branch marked, as while hovering.
  roots.selection = static_cast<std::int32_t>(roots.program.size() - 20);
  figure.draw(screen, away, roots, sprout::ViewTransform{});
  for (auto _ : state) {
    figure.draw(screen, away, roots, sprout::ViewTransform{});
  }
}

// The dragon as a text in the rule language, each F a module F(step): its
// frames check the document's parameters as well as its word, and its
// tracing reads a module's first parameter with each command.
struct ModuleDragon {
  explicit ModuleDragon(int lines)
      : document(open(lines)),
        figure(modulesLines(lines), sprout::makeLinePainter()) {
    figure.follows(document);
    roots.program = document.word();
    figure.placement(roots.program);
  }
  static sprout::LineRequest modulesLines(int lines) {
    sprout::LineRequest request = linesFor(lines);
    request.turtle.parameters = true;
    return request;
  }
  static sprout::Document open(int lines) {
    std::ostringstream step;
    step.precision(17);
    step << linesFor(lines).turtle.step;
    std::string text = "axiom: ";
    for (const char c : dragon(lines)) {
      text += c;
      if (c == 'F') text += "(" + step.str() + ")";
    }
    std::string reason;
    std::optional<sprout::Document> opened =
        sprout::Document::open(text + "\n", std::uint64_t{1} << 26, reason);
    if (!opened) std::abort();
    return std::move(*opened);
  }
  sprout::Document document;
  sprout::LineFigure figure;
  sprout::BranchWalker roots;
};

void BM_WindowModuleIdleFrame(benchmark::State& state) {
  ModuleDragon shown(static_cast<int>(state.range(0)));
  const sprout::Input away = pointerAt(-100, -100);
  shown.roots.selection =
      static_cast<std::int32_t>(shown.roots.program.size() - 20);
  shown.figure.draw(screen, away, shown.roots, sprout::ViewTransform{});
  for (auto _ : state) {
    shown.figure.draw(screen, away, shown.roots, sprout::ViewTransform{});
  }
}

// The lines of the word, as a word opened or changed is traced: plain, and
// as modules whose parameters are the step.
void BM_Trace(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  const sprout::TurtleSettings settings = linesFor(lines).turtle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sprout::traceSegments(dragon(lines), settings));
  }
}

void BM_TraceModules(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  const ModuleDragon shown(lines);
  const sprout::ModuleParameters parameters =
      sprout::moduleParametersOf(shown.document);
  const std::string& word = shown.document.word();
  const sprout::TurtleSettings settings =
      ModuleDragon::modulesLines(lines).turtle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sprout::traceSegments(word, settings, parameters));
  }
}

// A drag on the figure: every frame grows a few branches from the selected
// command toward a pointer that circles far from it.
void BM_WindowDragFrame(benchmark::State& state) {
  Dragon dragonShown(static_cast<int>(state.range(0)));
  sprout::LineFigure& figure = dragonShown.figure;
  sprout::BranchWalker& roots = dragonShown.roots;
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
  state.counters["grown"] = static_cast<double>(
      roots.program.size() - dragon(static_cast<int>(state.range(0))).size());
}

void BM_Hover(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(lines);
  const std::vector<sprout::LineSegment>& segments = figure.segments();
  int x = 0;
  for (auto _ : state) {
    // A new pointer each time, across the window's middle row.
    const sprout::LinePoint at{100.5 + x, 200.5};
    benchmark::DoNotOptimize(sprout::nearestSegment(segments, at, 4));
    x = (x + 7) % 400;
  }
}

void BM_HoverIndexed(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(lines);
  const std::vector<sprout::LineSegment>& segments = figure.segments();
  const sprout::SegmentIndex index(segments);
  int x = 0;
  for (auto _ : state) {
    const sprout::LinePoint at{100.5 + x, 200.5};
    benchmark::DoNotOptimize(index.nearest(segments, at, 4));
    x = (x + 7) % 400;
  }
}

// Once after each change of the word, on the first hover.
void BM_IndexMaking(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  sprout::LineFigure figure = figureFor(lines);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sprout::SegmentIndex(figure.segments()));
  }
}

void BM_LsystemPng(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string& word = dragon(lines);
  char folder[] = "/tmp/window_lines_bench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  sprout::PictureRequest pictures;
  pictures.png = std::string(folder) + "/dragon.png";
  const sprout::LineRequest request = linesFor(lines);
  std::ostringstream notes;
  for (auto _ : state) {
    sprout::drawLinePictures(
        [&word](sprout::WordSink& sink) { sink.write(word); }, pictures,
        request, notes);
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
  for (const int lines : {smallLines(), largeLines()}) {
    struct Named {
      const char* name;
      void (*function)(benchmark::State&);
    };
    for (const Named& named :
         {Named{"BM_WindowFrame", BM_WindowFrame},
          Named{"BM_WindowZoomedFrame", BM_WindowZoomedFrame},
          Named{"BM_WindowIdleFrame", BM_WindowIdleFrame},
          Named{"BM_WindowModuleIdleFrame", BM_WindowModuleIdleFrame},
          Named{"BM_Trace", BM_Trace},
          Named{"BM_TraceModules", BM_TraceModules},
          Named{"BM_WindowDragFrame", BM_WindowDragFrame},
          Named{"BM_Hover", BM_Hover},
          Named{"BM_HoverIndexed", BM_HoverIndexed},
          Named{"BM_IndexMaking", BM_IndexMaking},
          Named{"BM_LsystemPng", BM_LsystemPng}}) {
      benchmark::RegisterBenchmark(named.name, named.function)
          ->Arg(lines)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const int steps : {smallPlant(), largePlant()}) {
    benchmark::RegisterBenchmark("BM_WindowHoverFrame", BM_WindowHoverFrame)
        ->Arg(steps)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}

void judge(const MedianReporter& reporter) {
  const std::string small = "/" + std::to_string(smallLines());
  const std::string large = "/" + std::to_string(largeLines());
  for (const std::string& size : {small, large}) {
    const double frame = reporter.nanoseconds("BM_WindowFrame" + size);
    const double png = reporter.nanoseconds("BM_LsystemPng" + size);
    printRatio("window frame of a " + size.substr(1) +
                   "-line dragon / lsystem --png of it",
               frame / png, "%.2f", "<= 1.5", frame <= 1.5 * png);
  }
  const double frame = reporter.nanoseconds("BM_WindowFrame" + small);
  printRatio("window frame of a " + small.substr(1) +
                 "-line dragon, ms (60 frames a second: 16.7)",
             frame / 1e6, "%.2f", "<= 16.7", frame <= 16.7e6);
  const double idle = reporter.nanoseconds("BM_WindowIdleFrame" + small);
  printRatio(
      "window frame with nothing changed, " + small.substr(1) + " lines, ms",
      idle / 1e6, "%.3f", "<= 16.7", idle <= 16.7e6);
  const double modules =
      reporter.nanoseconds("BM_WindowModuleIdleFrame" + small);
  printRatio("window frame with nothing changed, " + small.substr(1) +
                 " lines as modules, ms",
             modules / 1e6, "%.3f", "<= 16.7", modules <= 16.7e6);
  const double traced = reporter.nanoseconds("BM_TraceModules" + large) /
                        reporter.nanoseconds("BM_Trace" + large);
  printRatio("lines of a " + large.substr(1) +
                 "-line dragon traced as modules / as a plain word",
             traced, "%.2f", "measured", true);
  const double drag = reporter.nanoseconds("BM_WindowDragFrame" + small);
  printRatio(
      "window frame of a drag growing it, " + small.substr(1) + " lines, ms",
      drag / 1e6, "%.3f", "<= 16.7", drag <= 16.7e6);
  const double zoomed = reporter.nanoseconds("BM_WindowZoomedFrame" + small);
  printRatio("window frame of a " + small.substr(1) +
                 "-line dragon fitted and zoomed, ms",
             zoomed / 1e6, "%.2f", "<= 16.7", zoomed <= 16.7e6);
  for (const int steps : {smallPlant(), largePlant()}) {
    const double moved =
        reporter.nanoseconds("BM_WindowHoverFrame/" + std::to_string(steps));
    printRatio("window frame of a " + std::to_string(steps) +
                   "-step plant, the pointer moving over it, ms",
               moved / 1e6, "%.3f", "<= 16.7", moved <= 16.7e6);
  }
  // A tenth of a frame at 60 frames a second.
  const double hover = reporter.nanoseconds("BM_HoverIndexed" + large);
  printRatio("hover on a " + large.substr(1) + "-line dragon, ms", hover / 1e6,
             "%.4f", "< 1.67", hover < 1.67e6);
  const double scan = reporter.nanoseconds("BM_Hover" + large);
  printRatio("hover on a " + large.substr(1) + "-line dragon, scan / index",
             scan / hover, "%.0f", "> 1", scan > hover);
  const double making = reporter.nanoseconds("BM_IndexMaking" + large) /
                        reporter.nanoseconds("BM_WindowFrame" + large);
  printRatio("index of a " + large.substr(1) + "-line dragon made / its frame",
             making, "%.2f", "< 1", making < 1);
}

}  // namespace sprout::bench
