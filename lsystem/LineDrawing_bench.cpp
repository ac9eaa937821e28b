// Lines into a PNG: where the time of a 10^7-line picture goes.
//
// The word is the Koch curve of 60-degree turns grown 12 steps (4^12 lines),
// cut after its first 10^7 lines, drawn on its fitted area, which the PNG
// scales down to 8192 pixels wide. Beside the whole drawing
// (BM_LinePng: turtle, Cairo, PNG encoding into /dev/null):
//   BM_SquaresPng   the squares picture of the same word, F read as the
//                   squares turtle's step "a", fitted and encoded the same
//   BM_Turtle       the line turtle alone, its lines counted: our own share
//   BM_CairoFloor   the Cairo calls alone on the same path, gathered
//                   beforehand: the same moves, lines and strokes in pieces
//                   on the same canvas, no turtle, no encoding; the corners
//                   that LineCanvas leaves out (within an eighth of a pixel
//                   of the path) left out as well
//   BM_CairoEvery   the same with every line's corner given to Cairo: what
//                   Cairo costs a line
//   BM_CairoThreads BM_CairoEvery split between 4 threads, one canvas each,
//                   composed at the end: what splitting the word would buy
//   BM_EncodeOnly   a canvas of the same size with nothing drawn, encoded
//   BM_Plant        the plant F -> F[+F]F[-F]F at 25.7 degrees, 10 steps as
//                   a fitted PNG and 11 as an SVG, written in the compact
//                   notation and in the rule language, side by side: each
//                   read, planned by blocks and drawn as the command does
// SPROUT_BENCH_SMOKE=1 draws 10^5 lines instead.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "file/Output.h"
#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lines/LineBlocks.h"
#include "lines/LineCanvas.h"
#include "lines/LineTurtle.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/ModuleWord.h"
#include "support/Benchmarks.h"
#include "support/Pieces.h"

namespace {

using sprout::bench::smoke;

std::uint64_t lineCount() { return smoke() ? 100'000 : 10'000'000; }

const sprout::TurtleSettings& settings() {
  static const sprout::TurtleSettings kSettings{60, 1, 0, sprout::kLineStart};
  return kSettings;
}

const std::string& word() {
  static const std::string kWord = [] {
    // Only as many steps as the lines need: 12 for 10^7, fewer for the
    // smoke run.
    std::string grown = "F";
    for (std::uint64_t lines = 1; lines < lineCount(); lines *= 4) {
      std::string next;
      next.reserve(grown.size() * 5);
      for (const char c : grown) {
        if (c == 'F') {
          next += "F+F--F+F";
        } else {
          next += c;
        }
      }
      grown.swap(next);
    }
    std::uint64_t lines = 0;
    std::size_t end = 0;
    while (end < grown.size() && lines < lineCount()) {
      lines += grown[end++] == 'F' ? 1 : 0;
    }
    grown.resize(end);
    return grown;
  }();
  return kWord;
}

const sprout::LineArea& area() {
  static const sprout::LineArea kArea = [] {
    sprout::LineBounds bounds;
    sprout::LineTurtle turtle(settings());
    turtle.feed(word(), bounds);
    return bounds.withMargin(sprout::kFitMargin, 1, settings().start);
  }();
  return kArea;
}

void perLine(benchmark::State& state) {
  state.counters["lines"] = static_cast<double>(lineCount());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lineCount()) *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_LinePng(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    sprout::LineCanvas canvas(sprout::LineFormat::kPng, sink, area(), {});
    sprout::LineTurtle turtle(settings());
    turtle.feed(word(), canvas);
    canvas.finish();
  }
  std::fclose(sink);
  perLine(state);
}

void BM_SquaresPng(benchmark::State& state) {
  std::string squares = word();
  for (char& c : squares) {
    if (c == 'F') c = 'a';
  }
  sprout::PictureRequest request;
  request.png = "/dev/null";
  request.fit = true;
  for (auto _ : state) {
    std::ostringstream notes;
    sprout::drawPictures(sprout::testing::inPieces(squares), request, notes);
  }
  perLine(state);
}

struct Count {
  std::uint64_t lines = 0;
  void line(const sprout::LinePoint&, const sprout::LinePoint&, std::size_t,
            bool) {
    ++lines;
  }
};

void BM_Turtle(benchmark::State& state) {
  for (auto _ : state) {
    Count count;
    sprout::LineTurtle turtle(settings());
    turtle.feed(word(), count);
    benchmark::DoNotOptimize(count.lines);
  }
  perLine(state);
}

// The path as LineCanvas hands it to Cairo: a move where a path starts or
// jumps, a line where the heading changes, a stroke every kPiece lines.
struct Step {
  bool move;
  double x;
  double y;
};

struct Gather {
  double near = 0;  // LineCanvas::kNear in the plane, or 0 for every corner
  std::vector<Step> steps;
  bool open = false;
  sprout::LinePoint tip;
  sprout::LinePoint given;
  void line(const sprout::LinePoint& from, const sprout::LinePoint& to,
            std::size_t, bool straightOn) {
    if (open && straightOn) {
      tip = to;
      return;
    }
    const bool joined = open && from.x == tip.x && from.y == tip.y;
    const bool close =
        std::abs(tip.x - given.x) < near && std::abs(tip.y - given.y) < near;
    if (open && !(joined && close)) {
      steps.push_back({false, tip.x, tip.y});
      given = tip;
    }
    if (!open || !joined) {
      steps.push_back({true, from.x, from.y});
      given = from;
    }
    open = true;
    tip = to;
  }
  const std::vector<Step>& finish() {
    if (open) steps.push_back({false, tip.x, tip.y});
    open = false;
    return steps;
  }
};

struct Canvas {
  int width;
  int height;
  double scale;
};
Canvas canvasSize();

std::vector<Step> gathered(bool every) {
  Gather gather;
  gather.near = every ? 0 : sprout::LineCanvas::kNear / canvasSize().scale;
  sprout::LineTurtle turtle(settings());
  turtle.feed(word(), gather);
  return gather.finish();
}

// The path as LineCanvas hands it to Cairo, or with every corner.
const std::vector<Step>& path(bool every) {
  static const std::vector<Step> kGiven = gathered(false);
  static const std::vector<Step> kEvery = gathered(true);
  return every ? kEvery : kGiven;
}

// The canvas LineCanvas makes of the area.
Canvas canvasSize() {
  const std::int64_t longest = std::max(area().width, area().height);
  const std::int64_t side = std::min(longest, sprout::LineCanvas::kMaxPngSide);
  return {static_cast<int>((area().width * side + longest - 1) / longest),
          static_cast<int>((area().height * side + longest - 1) / longest),
          static_cast<double>(side) / static_cast<double>(longest)};
}

// Strokes steps [begin, end) of the path onto `surface`.
void stroke(cairo_surface_t* surface, const std::vector<Step>& steps,
            std::size_t begin, std::size_t end, double scale) {
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -area().left, -area().top);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1 / scale);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // A share that starts inside a path starts where the share before ended.
  if (begin > 0 && !steps[begin].move) {
    cairo_move_to(cr, steps[begin - 1].x, steps[begin - 1].y);
  }
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Step& step = steps[i];
    if (step.move) {
      cairo_move_to(cr, step.x, step.y);
    } else {
      cairo_line_to(cr, step.x, step.y);
      if (++count == sprout::LineCanvas::kPiece) {
        cairo_stroke(cr);
        cairo_move_to(cr, step.x, step.y);
        count = 0;
      }
    }
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
}

void cairoAlone(benchmark::State& state, const std::vector<Step>& steps) {
  const Canvas size = canvasSize();
  for (auto _ : state) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    stroke(surface, steps, 0, steps.size(), size.scale);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  perLine(state);
}

void BM_CairoFloor(benchmark::State& state) { cairoAlone(state, path(false)); }
void BM_CairoEvery(benchmark::State& state) { cairoAlone(state, path(true)); }

void BM_CairoThreads(benchmark::State& state) {
  const Canvas size = canvasSize();
  constexpr std::size_t kThreads = 4;
  const std::vector<Step>& every = path(true);
  const std::size_t steps = every.size();
  for (auto _ : state) {
    std::vector<cairo_surface_t*> parts(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&parts, &every, t, steps, size] {
        parts[t] = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width,
                                              size.height);
        stroke(parts[t], every, steps * t / kThreads,
               steps * (t + 1) / kThreads, size.scale);
      });
    }
    for (std::thread& thread : threads) thread.join();
    cairo_surface_t* whole =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    cairo_t* cr = cairo_create(whole);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (cairo_surface_t* part : parts) {
      cairo_set_source_surface(cr, part, 0, 0);
      cairo_paint(cr);
      cairo_surface_destroy(part);
    }
    cairo_destroy(cr);
    cairo_surface_flush(whole);
    cairo_surface_destroy(whole);
  }
  perLine(state);
}

void BM_EncodeOnly(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    sprout::LineCanvas canvas(sprout::LineFormat::kPng, sink, area(), {});
    canvas.finish();
  }
  std::fclose(sink);
}

// The figures drawn by blocks: Koch's curve at 10, 12 and 14 steps (4^k
// lines) and the dragon at 20, 30 and 40 (2^k), each fitted to a side of
// 4096 (the step chosen so that the fitted figure is that long) or scaled
// down to the PNG's limit of 8192 from twice that, on 1, 2, 4 threads and
// one a core. Planning, bounds, drawing and encoding into /dev/null, as
// `lsystem --fit --png` does them; beside them, the canvas of the same area
// encoded with nothing drawn (fixed_s).
struct Figure {
  const char* name;
  const char* axiom;
  std::vector<std::pair<char, const char*>> rules;
  double angle;
  double heading;
};

const Figure& figureOf(std::int64_t which) {
  static const Figure kKoch{"koch", "F", {{'F', "F+F--F+F"}}, 60, 0};
  static const Figure kDragon{
      "dragon", "FX", {{'X', "X+YF+"}, {'Y', "-FX-Y"}}, 90, 90};
  return which == 0 ? kKoch : kDragon;
}

sprout::LineProduction productionOf(const Figure& figure,
                                    std::uint64_t levels) {
  sprout::LineProduction production;
  for (const auto& [symbol, replacement] : figure.rules) {
    production.rewritten[static_cast<unsigned char>(symbol)] = true;
    production.replacement[static_cast<unsigned char>(symbol)] = replacement;
  }
  production.branch = figure.axiom;
  production.levels = levels;
  return production;
}

void BM_Blocks(benchmark::State& state) {
  const Figure& figure = figureOf(state.range(0));
  const auto levels = static_cast<std::uint64_t>(state.range(1));
  const auto side = static_cast<double>(state.range(2));
  const sprout::LineProduction production = productionOf(figure, levels);
  sprout::LineRequest lines;
  lines.lines = true;
  lines.turtle = {figure.angle, 1, figure.heading, {}};
  lines.threads = static_cast<unsigned>(state.range(3));
  const auto unit = sprout::LineBlocks::plan(
      production, {figure.angle, 1, figure.heading, sprout::kLineStart});
  if (!unit) {
    state.SkipWithError("no plan");
    return;
  }
  const sprout::LineBounds box = unit->bounds();
  const double extent =
      std::max(box.high().x - box.low().x, box.high().y - box.low().y);
  // Twice the limit's side scales down to it.
  lines.turtle.step = (side >= 8192 ? 2 * side : side - 40) / extent;
  sprout::PictureRequest request;
  request.png = "/dev/null";
  request.fit = true;
  const sprout::WordWalk none = [](sprout::WordSink&) {};
  for (auto _ : state) {
    std::ostringstream notes;
    sprout::drawLinePictures(none, request, lines, notes, &production);
  }
  // The canvas of the same area and its encoding alone, timed once: the
  // fixed cost of the picture.
  std::FILE* sink = std::fopen("/dev/null", "wb");
  const auto begin = std::chrono::steady_clock::now();
  {
    const auto blocks = sprout::LineBlocks::plan(
        production,
        {figure.angle, lines.turtle.step, figure.heading, sprout::kLineStart});
    // The same bands, painted and deflated on the same threads, with
    // nothing drawn.
    sprout::drawBlocksPng(
        nullptr, sink,
        blocks->bounds().withMargin(sprout::kFitMargin, 1, sprout::kLineStart),
        {}, lines.threads);
  }
  state.counters["fixed_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
          .count();
  std::fclose(sink);
  state.counters["lines"] = unit->lines();
  state.counters["lines_per_s"] = benchmark::Counter(
      unit->lines() * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// The plant in either notation (0: compact, 1: the rule language), as a
// PNG (0) at 10 steps or an SVG (1) at 11, into a file of /tmp: what
// `lsystem --fit` draws, from the text on.
std::uint64_t plantSteps(std::int64_t format) {
  return format == 0 ? (smoke() ? 8 : 10) : 11;
}

void BM_Plant(benchmark::State& state) {
  const bool modules = state.range(0) == 1;
  const bool svg = state.range(1) == 1;
  const std::uint64_t steps = plantSteps(state.range(1));
  const std::string file =
      std::string("/tmp/sprout_plant_bench.") + (svg ? "svg" : "png");
  sprout::PictureRequest request;
  (svg ? request.svg : request.png) = file;
  request.fit = true;
  std::FILE* null = std::fopen("/dev/null", "wb");
  sprout::Output out(fileno(null), "/dev/null");
  for (auto _ : state) {
    if (modules) {
      sprout::ModuleRequest ask;
      ask.steps = steps;
      ask.pictures = request;
      std::string notes;
      sprout::runModuleText("axiom: F\nangle: 25.7\nF -> F[+F]F[-F]F\n", ask,
                            out, notes);
    } else {
      const sprout::LSystem grammar("{F:F[+F]F[-F]F;}F");
      const auto stream = sprout::StreamedRewrite::plan(grammar, 0, 0, steps);
      const sprout::LineProduction production =
          sprout::lineProduction(grammar, *stream, 0);
      sprout::LineRequest lines;
      lines.lines = true;
      lines.turtle.angle = 25.7;
      const sprout::WordWalk walk = [&stream](sprout::WordSink& take) {
        stream->write(take);
      };
      std::ostringstream notes;
      sprout::drawLinePictures(walk, request, lines, notes, &production);
    }
  }
  std::fclose(null);
  std::FILE* written = std::fopen(file.c_str(), "rb");
  if (written != nullptr) {
    std::fseek(written, 0, SEEK_END);
    state.counters["bytes"] = static_cast<double>(std::ftell(written));
    std::fclose(written);
  }
  std::remove(file.c_str());
}

}  // namespace

namespace sprout::bench {

bool setUp() {
  sprout::testing::registerEach({{"BM_LinePng", BM_LinePng},
                                 {"BM_SquaresPng", BM_SquaresPng},
                                 {"BM_Turtle", BM_Turtle},
                                 {"BM_CairoFloor", BM_CairoFloor},
                                 {"BM_CairoEvery", BM_CairoEvery},
                                 {"BM_CairoThreads", BM_CairoThreads},
                                 {"BM_EncodeOnly", BM_EncodeOnly}},
                                {}, benchmark::kMillisecond);
  // Koch at 4^10 and the dragon at 2^20 only, in the smoke run.
  const std::vector<std::vector<std::int64_t>> figures =
      smoke() ? std::vector<std::vector<std::int64_t>>{{0, 10}, {1, 20}}
              : std::vector<std::vector<std::int64_t>>{
                    {0, 10}, {0, 12}, {0, 14}, {1, 20}, {1, 30}, {1, 40}};
  // Threads 1, 2, 4 and one a core (0) at 8192 pixels, all at 4096.
  for (const std::vector<std::int64_t>& figure : figures) {
    for (const std::int64_t threads : {1, 2, 4, 0}) {
      benchmark::RegisterBenchmark("BM_Blocks", BM_Blocks)
          ->Args({figure[0], figure[1], 8192, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_Blocks", BM_Blocks)
        ->Args({figure[0], figure[1], 4096, 0})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const std::int64_t format : {0, 1}) {
    for (const std::int64_t notation : {0, 1}) {
      benchmark::RegisterBenchmark("BM_Plant", BM_Plant)
          ->Args({notation, format})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}

void judge(const MedianReporter& reporter) {
  const double lines = static_cast<double>(lineCount());
  const double png = reporter.nanoseconds("BM_LinePng");
  const auto rate = [&](const char* name) {
    return lines / reporter.nanoseconds(name) * 1e9;
  };
  char what[200];
  std::snprintf(what, sizeof what,
                "lines/s into a PNG, %.0e lines (%lldx%lld plane, 8192 wide)",
                lines, static_cast<long long>(area().width),
                static_cast<long long>(area().height));
  printRatio(what, rate("BM_LinePng"), "%.3g", "(reported)", true);
  printRatio("line PNG / squares PNG of the same word",
             png / reporter.nanoseconds("BM_SquaresPng"), "%.2f", "(reported)",
             true);
  // The floor: Cairo's calls on the path it is given, and the encoding of
  // its canvas, which every PNG needs.
  const double floor = reporter.nanoseconds("BM_CairoFloor") +
                       reporter.nanoseconds("BM_EncodeOnly");
  printRatio("line PNG / (Cairo calls alone on the same path + encoding)",
             png / floor, "%.2f", "<= 1.5", png / floor <= 1.5);
  printRatio("turtle alone / line PNG", reporter.nanoseconds("BM_Turtle") / png,
             "%.3f", "(reported)", true);
  printRatio("PNG encoding alone / line PNG",
             reporter.nanoseconds("BM_EncodeOnly") / png, "%.3f", "(reported)",
             true);
  printRatio("Cairo floor (the corners given) / line PNG",
             reporter.nanoseconds("BM_CairoFloor") / png, "%.3f", "(reported)",
             true);
  char given[160];
  std::snprintf(given, sizeof given,
                "corners given to Cairo / lines (%zu moves and corners)",
                path(false).size());
  printRatio(given, static_cast<double>(path(false).size()) / lines, "%.4f",
             "(reported)", true);
  printRatio("Cairo with every corner, lines/s", rate("BM_CairoEvery"), "%.3g",
             "(reported)", true);
  printRatio("Cairo with every corner on 4 threads, composed / on one",
             reporter.nanoseconds("BM_CairoThreads") /
                 reporter.nanoseconds("BM_CairoEvery"),
             "%.3f", "(reported)", true);
  printRatio(
      "1.6e8 lines/s (a 4-core hand-written renderer) / Cairo, every "
      "corner",
      1.6e8 / rate("BM_CairoEvery"), "%.1f", "(reported)", true);
  printRatio("1.6e8 lines/s / our line PNG", 1.6e8 / rate("BM_LinePng"), "%.1f",
             "(reported)", true);

  // By blocks: effective lines a second (the word's lines over the time)
  // against the line by line PNG, Cairo on every corner and the published
  // figure; the fixed cost of the canvas and its encoding.
  for (const std::int64_t which : {0, 1}) {
    for (const int levels : which == 0 ? std::vector<int>{10, 12, 14}
                                       : std::vector<int>{20, 30, 40}) {
      if (smoke() && levels != (which == 0 ? 10 : 20)) continue;
      for (const auto& [side, threads] : std::vector<std::pair<int, int>>{
               {4096, 0}, {8192, 1}, {8192, 2}, {8192, 4}, {8192, 0}}) {
        const std::string key = "BM_Blocks/" + std::to_string(which) + "/" +
                                std::to_string(levels) + "/" +
                                std::to_string(side) + "/" +
                                std::to_string(threads);
        const double ns = reporter.nanoseconds(key);
        const double count = reporter.counter(key, "lines");
        const double perSecond = count / ns * 1e9;
        const double fixed = reporter.counter(key, "fixed_s") * 1e9;
        char line[240];
        std::snprintf(line, sizeof line,
                      "blocks, %s %d steps, %d px, %s threads: %.3g s, %.3g "
                      "lines/s, x%.3g line by line, x%.3g Cairo every "
                      "corner, x%.3g 1.6e8; canvas and encoding %.0f%%",
                      figureOf(which).name, levels, side,
                      threads == 0 ? "all" : std::to_string(threads).c_str(),
                      ns / 1e9, perSecond, perSecond / rate("BM_LinePng"),
                      perSecond / rate("BM_CairoEvery"), perSecond / 1.6e8,
                      100 * fixed / ns);
        printRatio(line, perSecond / 1.6e8, "%.3g", "(reported)", true);
      }
    }
  }
  // The plant, in the rule language against the compact notation.
  for (const int format : {0, 1}) {
    const std::string at = "/" + std::to_string(format);
    const double compact = reporter.nanoseconds("BM_Plant/0" + at);
    const double modules = reporter.nanoseconds("BM_Plant/1" + at);
    char line[240];
    std::snprintf(line, sizeof line,
                  "plant at %llu steps, %s: rule language %.3g s (%.0f "
                  "bytes) / compact %.3g s (%.0f bytes)",
                  static_cast<unsigned long long>(plantSteps(format)),
                  format == 0 ? "PNG" : "SVG", modules / 1e9,
                  reporter.counter("BM_Plant/1" + at, "bytes"), compact / 1e9,
                  reporter.counter("BM_Plant/0" + at, "bytes"));
    printRatio(line, modules / compact, "%.2f", "<= 2", modules <= 2 * compact);
  }
  const double dragon40 = reporter.nanoseconds("BM_Blocks/1/40/8192/0");
  if (!smoke()) {
    printRatio("dragon at 40 steps (1.1e12 lines), 8192 px, seconds",
               dragon40 / 1e9, "%.3g", "< 60", dragon40 / 1e9 < 60);
    const double koch14 = reporter.counter("BM_Blocks/0/14/8192/0", "lines") /
                          reporter.nanoseconds("BM_Blocks/0/14/8192/0") * 1e9;
    printRatio("Koch at 4^14, 8192 px: effective lines/s / 1.6e8",
               koch14 / 1.6e8, "%.3g", ">= 10", koch14 / 1.6e8 >= 10);
  }
}

}  // namespace sprout::bench
