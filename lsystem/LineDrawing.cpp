#include "lsystem/LineDrawing.h"

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "file/AtomicFile.h"
#include "lsystem/Failure.h"
#include "picture/LineCanvas.h"

namespace sprout {

namespace {

// One walk of the word with a fresh turtle, every line to `sink`.
template <typename Sink>
void trace(const WordWalk& word, const TurtleSettings& settings, Sink& sink) {
  LineTurtle turtle(settings);
  word([&turtle, &sink](std::string_view piece) { turtle.feed(piece, sink); });
}

// A picture being drawn: its file, its canvas and how to name it.
struct Destination {
  LineFormat format;
  std::string path;
  std::unique_ptr<AtomicFile> file;
  std::unique_ptr<LineCanvas> canvas;

  std::string shown() const {
    if (path != "-") return "'" + path + "'";
    return format == LineFormat::kPng   ? "the PNG on standard output"
           : format == LineFormat::kSvg ? "the SVG on standard output"
                                        : "the PDF on standard output";
  }
};

// Every line to every canvas.
struct FanOut {
  std::vector<Destination>& destinations;
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    for (Destination& destination : destinations) {
      destination.canvas->line(from, to, depth, straightOn);
    }
  }
};

}  // namespace

void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes) {
  // Opened first, so that a destination that cannot be written fails
  // before any drawing; renamed into place only once all are complete.
  std::vector<Destination> destinations;
  const auto add = [&](LineFormat format, const std::string& path) {
    if (!path.empty()) {
      destinations.push_back(
          {format, path, std::make_unique<AtomicFile>(path), nullptr});
    }
  };
  add(LineFormat::kPng, pictures.png);
  add(LineFormat::kSvg, pictures.svg);
  add(LineFormat::kPdf, pictures.pdf);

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

  Destination* writing = nullptr;
  try {
    for (Destination& destination : destinations) {
      writing = &destination;
      destination.canvas = std::make_unique<LineCanvas>(
          destination.format, destination.file->stream(), area, lines.style);
    }
    FanOut all{destinations};
    // While the lines are drawn, a failed write stays with Cairo until the
    // canvas finishes.
    writing = nullptr;
    trace(word, settings, all);
    for (Destination& destination : destinations) {
      writing = &destination;
      destination.canvas->finish();
    }
  } catch (const std::system_error& error) {
    if (writing == nullptr) throw;
    writing->file->fail(error.code().value());
  }
  for (const Destination& destination : destinations) {
    const LineCanvas& canvas = *destination.canvas;
    if (!canvas.scaled()) continue;
    notes << "lsystem: the figure is " << area.width << "x" << area.height
          << " pixels, more than ";
    switch (destination.format) {
      case LineFormat::kPng:
        notes << LineCanvas::kMaxPngSide << " on a side: ";
        break;
      case LineFormat::kPdf:
        notes << LineCanvas::kMaxPdfSide
              << " points, a PDF page's limit, on a side: ";
        break;
      case LineFormat::kSvg:
        notes << LineCanvas::kMaxSvgSide
              << ", as far as Cairo reaches, on a side: ";
        break;
    }
    notes << destination.shown() << " is scaled down to " << canvas.width()
          << "x" << canvas.height() << "\n";
  }
  for (const Destination& destination : destinations) {
    destination.file->finish();
  }
  for (const Destination& destination : destinations) {
    destination.file->commit();
  }
}

}  // namespace sprout
