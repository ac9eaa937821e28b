#include "lsystem/LineDrawing.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lines/LineBlockSvg.h"
#include "lines/LineCanvas.h"
#include "lsystem/Failure.h"
#include "lsystem/PictureFiles.h"
#include "picture/OnThreads.h"

namespace sprout {

namespace {

// One walk of the word with a fresh turtle, every line to `sink`.
template <typename Sink>
void trace(const WordWalk& word, const TurtleSettings& settings, Sink& sink) {
  LineTurtle turtle(settings);
  PieceSink pieces(
      [&turtle, &sink](std::string_view piece) { turtle.feed(piece, sink); });
  word(pieces);
  turtle.finish(sink);
}

// A kind that is neither PNG nor SVG falls through to PDF, so a new kind needs its own case here.
LineFormat formatOf(PictureKind kind) {
  return kind == PictureKind::kPng   ? LineFormat::kPng
         : kind == PictureKind::kSvg ? LineFormat::kSvg
                                     : LineFormat::kPdf;
}

// Every line to every canvas.
struct FanOut {
  std::vector<std::unique_ptr<LineCanvas>>& canvases;
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    for (const std::unique_ptr<LineCanvas>& canvas : canvases) {
      canvas->line(from, to, depth, straightOn);
    }
  }
  void width(double pixels) {
    for (const std::unique_ptr<LineCanvas>& canvas : canvases) {
      canvas->width(pixels);
    }
  }
};

// Bytes a run of lines takes in an SVG that Cairo writes, as measured on a
// Koch curve of 4.2 x 10^6 runs.
constexpr double kFlatSvgBytes = 23;

// Rows of a PNG's bands drawn by blocks: fixed, so that the picture is the
// same whatever the number of threads that share them.
constexpr std::int64_t kBandRows = 256;

// The part of the plane that `band` shows, and as far around it as its
// widest pen reaches (at least a pixel wide when scaled down).
LineBox viewOf(const LineCanvas& band, const LineArea& area,
               const LineStyle& style) {
  const double pixel = 1 / band.scale();
  double widest = pixel;
  for (std::size_t pen = 0; pen <= LineStyle::kDeepest; ++pen) {
    widest = std::max(widest, style.pen(pen).width);
  }
  const double reach = widest / 2 + pixel;
  LineBox view;
  view.add({area.left - reach,
            area.top + static_cast<double>(band.firstRow()) * pixel - reach});
  view.add({area.left + static_cast<double>(area.width) + reach,
            area.top +
                static_cast<double>(band.firstRow() + band.rows()) * pixel +
                reach});
  return view;
}

}  // namespace

std::unique_ptr<LineCanvas> drawBlocksPng(const LineBlocks* blocks,
                                          std::FILE* out, const LineArea& area,
                                          const LineStyle& style,
                                          unsigned threads) {
  std::vector<std::unique_ptr<LineCanvas>> bands;
  bands.push_back(std::make_unique<LineCanvas>(LineFormat::kPng, out, area,
                                               style, 0, kBandRows));
  const std::int64_t height = bands.front()->height();
  for (std::int64_t row = kBandRows; row < height; row += kBandRows) {
    bands.push_back(std::make_unique<LineCanvas>(LineFormat::kPng, out, area,
                                                 style, row, kBandRows));
  }
  onThreads(bands.size(), threads, [&](std::size_t i) {
    LineCanvas& band = *bands[i];
    if (blocks != nullptr) {
      blocks->draw(band, viewOf(band, area, style), 1 / band.scale());
    }
    band.finishBand();
  });
  std::vector<LineCanvas*> all;
  all.reserve(bands.size());
  for (const std::unique_ptr<LineCanvas>& band : bands)
    all.push_back(band.get());
  LineCanvas::writeBands(out, all, threads);
  return std::move(bands.front());
}

LineProduction lineProduction(const LSystem& grammar,
                              const StreamedRewrite& stream, int ruleSet) {
  LineProduction production;
  for (const auto& [key, value] :
       grammar.ruleSets.at(static_cast<std::size_t>(ruleSet))) {
    if (key.size() != 1) continue;
    const auto symbol = static_cast<unsigned char>(key[0]);
    production.rewritten[symbol] = true;
    production.replacement[symbol] = value;
  }
  const std::string_view word = grammar.word;
  production.before = word.substr(0, stream.branchBegins());
  production.branch = word.substr(stream.branchBegins(),
                                  stream.branchEnds() - stream.branchBegins());
  production.after = word.substr(stream.branchEnds());
  production.levels = stream.steps();
  return production;
}

void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes,
                      const LineProduction* production) {
  BlockPlan plan;
  if (production != nullptr) {
    // Modules with parameters set their lengths, turns and widths one by
    // one, which no block of a byte's steps would know: they are walked.
    plan = [production](const TurtleSettings& settings) {
      std::optional<LineBlocks> blocks;
      if (!settings.parameters)
        blocks = LineBlocks::plan(*production, settings);
      return blocks;
    };
  }
  drawLinePictures(word, pictures, lines, notes, plan);
}

void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes,
                      const BlockPlan& plan) {
  std::vector<PictureFile> files = openPictureFiles(pictures);

  TurtleSettings settings = lines.turtle;
  settings.start = kLineStart;
  settings.width = lines.style.width;
  settings.thinning = lines.style.thinning;
  LineArea area{static_cast<double>(kWindowArea.left),
                static_cast<double>(kWindowArea.top), kWindowArea.width,
                kWindowArea.height};
  std::optional<LineBlocks> blocks;
  const auto planBlocks = [&] {
    blocks.reset();
    if (plan && !lines.exact) {
      blocks = plan(settings);
      if (blocks && blocks->lines() < lines.blocksFrom) blocks.reset();
    }
  };
  planBlocks();
  if (pictures.fit && lines.fill) {
    // A model's lengths may be units far smaller than pixels, or lengths
    // far larger than a picture: the figure is drawn as large as the
    // window's size holds it, its lines as wide as they were.
    LineBounds drawn;
    if (blocks) {
      drawn = blocks->bounds();
    } else {
      trace(word, settings, drawn);
    }
    const double scale =
        drawn.fillScale(kFitMargin, std::max(lines.style.width, drawn.widest()),
                        kWindowArea.width, kWindowArea.height);
    if (scale != 1) {
      settings = lengthsTimes(settings, scale);
      planBlocks();
    }
  }

  // An SVG by blocks where it is the smaller file: a flat one takes 23
  // bytes a run of lines, and the word has at most as many runs as lines.
  std::optional<LineBlockSvg> svg;
  if (blocks && !pictures.svg.empty()) {
    svg.emplace(*blocks, lines.style);
    if (svg->bytes() >= kFlatSvgBytes * blocks->lines()) svg.reset();
  }
  // The pictures drawn by walking the word: all of them without blocks, a
  // PDF, and an SVG that would not be smaller by blocks. PNGs go with
  // them when the word is walked anyway.
  const bool flatVector =
      !pictures.pdf.empty() || (!pictures.svg.empty() && !svg);
  const bool walk = !blocks || flatVector;
  if (blocks && pictures.fit && !flatVector) {
    area = blocks->bounds().withMargin(kFitMargin, lines.style.width,
                                       settings.start);
  } else if (walk && (pictures.fit || flatVector)) {
    LineBounds bounds;
    trace(word, settings, bounds);
    if (pictures.fit) {
      area = bounds.withMargin(kFitMargin,
                               std::max(lines.style.width, bounds.widest()),
                               settings.start);
    }
    if (flatVector && bounds.runs() > LineCanvas::kMaxVectorRuns) {
      throw Failure{kRuntimeError,
                    "the figure has " + std::to_string(bounds.runs()) +
                        " runs of lines, more than the " +
                        std::to_string(LineCanvas::kMaxVectorRuns) +
                        " that an SVG or PDF is drawn with: draw it as a PNG"};
    }
  }

  std::vector<std::unique_ptr<LineCanvas>> canvases(files.size());
  std::vector<std::unique_ptr<LineCanvas>> walked;
  std::vector<std::size_t> walkedFiles;
  for (std::size_t i = 0; i < files.size(); ++i) {
    PictureFile& picture = files[i];
    if (picture.kind == PictureKind::kSvg && svg) {
      picture.writeWith([&] { svg->write(picture.file->stream(), area); });
    } else if (picture.kind == PictureKind::kPng && !walk) {
      picture.writeWith([&] {
        canvases[i] = drawBlocksPng(&*blocks, picture.file->stream(), area,
                                    lines.style, lines.threads);
      });
    } else {
      picture.writeWith([&] {
        walked.push_back(std::make_unique<LineCanvas>(
            formatOf(picture.kind), picture.file->stream(), area, lines.style));
        walkedFiles.push_back(i);
      });
    }
  }
  if (!walked.empty()) {
    // While the lines are drawn, a failed write stays with Cairo until the
    // canvas finishes.
    FanOut all{walked};
    trace(word, settings, all);
    for (std::size_t k = 0; k < walked.size(); ++k) {
      files[walkedFiles[k]].writeWith([&] { walked[k]->finish(); });
      canvases[walkedFiles[k]] = std::move(walked[k]);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    LineSize size;
    if (canvases[i]) {
      size = {canvases[i]->width(), canvases[i]->height(),
              canvases[i]->scale()};
    } else if (files[i].kind == PictureKind::kSvg && svg) {
      size = LineBlockSvg::sizeOf(area);
    }
    if (size.scale == 1) continue;
    std::string limit;
    switch (files[i].kind) {
      case PictureKind::kPng:
        limit = std::to_string(LineCanvas::kMaxPngSide);
        break;
      case PictureKind::kPdf:
        limit = std::to_string(LineCanvas::kMaxPdfSide) +
                " points, a PDF page's limit,";
        break;
      case PictureKind::kSvg:
        limit = std::to_string(LineCanvas::kMaxSvgSide) +
                ", as far as Cairo reaches,";
        break;
    }
    noteScaledDown(notes, area.width, area.height, limit, files[i], size.width,
                   size.height);
  }
  commitPictureFiles(files);
}

}  // namespace sprout
