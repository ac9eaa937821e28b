/*
 * Turns a replayable word into finished PNG and SVG files. The recipe walks the word through a
 * tracer whenever it needs the squares, and each open file is filled from that recipe. Committing
 * comes last, for all files at once.
 */
#include "lsystem/Drawing.h"

#include <string>
#include <string_view>
#include <vector>

#include "lsystem/PictureFiles.h"
#include "picture/PictureRecipe.h"
#include "picture/Raster.h"
#include "walker/Tracer.h"

namespace sprout {

void drawPictures(const WordWalk& word, const PictureRequest& request,
                  std::ostream& notes) {
  std::vector<PictureFile> files = openPictureFiles(request);

  // One walk of the word, every square to `sink`.
  const auto squares = [&word](auto& sink) {
    // Fresh for each walk, so that every pass starts from the same turtle state.
    Tracer tracer;
    PieceSink pieces([&](std::string_view piece) { tracer.feed(piece, sink); });
    word(pieces);
  };
  const PictureRecipe recipe = request.fit
                                   ? PictureRecipe(squares, kFitFigure)
                                   : PictureRecipe(squares, kWindowArea);

  for (PictureFile& picture : files) {
    if (picture.kind == PictureKind::kPng) {
      const Raster raster = recipe.raster();
      // For example, a 24x10004 area gives a 20x8192 raster.
      if (raster.scaled()) {
        noteScaledDown(notes, recipe.area().width, recipe.area().height,
                       std::to_string(Raster::kMaxSide), picture,
                       raster.width(), raster.height());
      }
      picture.writeWith([&] { raster.writePng(picture.file->stream()); });
    } else {
      picture.writeWith([&] { recipe.writeSvg(picture.file->stream()); });
    }
  }
  // Reached only if no write threw, so a failed SVG also leaves the PNG's destination untouched.
  commitPictureFiles(files);
}

}  // namespace sprout
