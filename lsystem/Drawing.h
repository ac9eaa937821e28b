#ifndef SPROUT_LSYSTEM_DRAWING_H
#define SPROUT_LSYSTEM_DRAWING_H

#include <functional>
#include <ostream>
#include <string>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "grammar/WordSink.h"

namespace sprout {

// The window at the origin: what a picture shows unless it fits its figure.
constexpr PictureArea kWindowArea{0, 0, kWindowWidth, kWindowHeight};

// The pictures one run writes; an empty path means none of that kind, "-"
// standard output.
struct PictureRequest {
  std::string png;
  std::string svg;
  std::string pdf;  // the line turtle's only
  bool fit = false;

  bool any() const { return !png.empty() || !svg.empty() || !pdf.empty(); }
  bool onStandardOutput() const {
    return png == "-" || svg == "-" || pdf == "-";
  }
};

// The word to draw. Calling a WordWalk writes the whole word, from its first
// byte, in one or more pieces in order, to its sink; each call walks the
// word anew. The in-memory word is one piece. A word streamed from the
// grammar plugs in as a WordWalk that runs the stream again at each call and
// hands over its output as it comes: the drawing holds no more of the word
// than the piece in hand. The function is called once a walk; each piece
// costs one virtual call of the sink.
using WordWalk = std::function<void(WordSink&)>;

// Writes the pictures asked for, each through an AtomicFile: a destination
// is replaced only once its picture is complete. Walks the word once for
// the bounds with `fit`, then once for the PNG and once for each of the
// SVG's passes. A PNG scaled down to fit says so on `notes`. Throws
// std::system_error for a picture that cannot be written.
void drawPictures(const WordWalk& word, const PictureRequest& request,
                  std::ostream& notes);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_DRAWING_H
