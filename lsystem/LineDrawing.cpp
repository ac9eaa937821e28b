#include "lsystem/LineDrawing.h"

#include <memory>
#include <string>
#include <vector>

#include "lines/LineCanvas.h"
#include "lsystem/Failure.h"
#include "lsystem/PictureFiles.h"

namespace sprout {

namespace {

// One walk of the word with a fresh turtle, every line to `sink`.
template <typename Sink>
void trace(const WordWalk& word, const TurtleSettings& settings, Sink& sink) {
  LineTurtle turtle(settings);
  word([&turtle, &sink](std::string_view piece) { turtle.feed(piece, sink); });
  turtle.finish(sink);
}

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
};

}  // namespace

void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes) {
  std::vector<PictureFile> files = openPictureFiles(pictures);

  TurtleSettings settings = lines.turtle;
  settings.start = kLineStart;
  LineArea area{static_cast<double>(kWindowArea.left),
                static_cast<double>(kWindowArea.top), kWindowArea.width,
                kWindowArea.height};
  const bool vector = !pictures.svg.empty() || !pictures.pdf.empty();
  if (pictures.fit || vector) {
    LineBounds bounds;
    trace(word, settings, bounds);
    if (pictures.fit) {
      area = bounds.withMargin(kFitMargin, lines.style.width, settings.start);
    }
    if (vector && bounds.runs() > LineCanvas::kMaxVectorRuns) {
      throw Failure{kRuntimeError,
                    "the figure has " + std::to_string(bounds.runs()) +
                        " runs of lines, more than the " +
                        std::to_string(LineCanvas::kMaxVectorRuns) +
                        " that an SVG or PDF is drawn with: draw it as a PNG"};
    }
  }

  std::vector<std::unique_ptr<LineCanvas>> canvases;
  for (PictureFile& picture : files) {
    picture.writeWith([&] {
      canvases.push_back(std::make_unique<LineCanvas>(
          formatOf(picture.kind), picture.file->stream(), area, lines.style));
    });
  }
  // While the lines are drawn, a failed write stays with Cairo until the
  // canvas finishes.
  FanOut all{canvases};
  trace(word, settings, all);
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].writeWith([&] { canvases[i]->finish(); });
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LineCanvas& canvas = *canvases[i];
    if (!canvas.scaled()) continue;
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
    noteScaledDown(notes, area.width, area.height, limit, files[i],
                   canvas.width(), canvas.height());
  }
  commitPictureFiles(files);
}

}  // namespace sprout
