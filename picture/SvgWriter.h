#ifndef SPROUT_PICTURE_SVGWRITER_H
#define SPROUT_PICTURE_SVGWRITER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "picture/SquareSet.h"

namespace sprout {

// Writes a picture as SVG text: the background rectangle, then one 8 x 8
// rectangle for each distinct square that shows in the area, at the turtle's
// own coordinates (the viewBox frames them). Squares are black, SVG's
// default fill, so they carry no fill of their own.
//
// Each distinct square is written once, so the writer remembers the squares
// it has written: about 16 to 32 bytes each. To keep that bounded whatever
// the figure, a large figure is written in several passes, each fed the
// whole word again and keeping only its share of the squares (by a hash of
// the corner), so that no pass remembers more than about kSquaresPerPass of
// them. The squares of one pass come in the order of the word; all are alike,
// so the order of the passes changes nothing that shows.
class SvgWriter {
 public:
  // 2^20 squares: a set of at most 16 MiB (24 MiB while it grows).
  static constexpr std::uint64_t kSquaresPerPass = std::uint64_t{1} << 20;

  // Passes that keep each one's share of `squares` distinct squares (an
  // upper bound will do) within kSquaresPerPass.
  static unsigned passesFor(std::uint64_t squares);
  // The passes of a picture of `area` that fits the squares `bounds` saw:
  // distinct squares are at most those that moved, and at most the corners
  // the area has room for.
  static unsigned passesFor(const SquareBounds& bounds,
                            const PictureArea& area);

  // Writes the opening of the picture of `area` (width and height 1 or
  // more) to `out`. Every write error throws std::system_error with its
  // errno.
  SvgWriter(std::FILE* out, const PictureArea& area);

  // The squares given from now on are those of pass `part` of `parts`
  // (0 <= part < parts); the squares of the last pass are forgotten. With
  // one pass, this need not be called.
  void beginPass(unsigned part, unsigned parts);

  void square(int x, int y) {
    // Commands that do not move the turtle draw the square before them
    // again: by far the most common repeat, caught before any hashing.
    if (x == lastX_ && y == lastY_ && hasLast_) {
      return;
    }
    hasLast_ = true;
    lastX_ = x;
    lastY_ = y;
    if (!shows(x, y)) {
      return;
    }
    const std::uint64_t h = SquareSet::hash(x, y);
    if (parts_ > 1 && (h & 0xFFFFFFFFU) % parts_ != part_) {
      return;
    }
    if (written_.insert(x, y, h)) {
      element(x, y);
    }
  }

  // Closes the picture and hands everything to `out`; its owner still
  // flushes and closes it.
  void finish();

 private:
  bool shows(int x, int y) const {
    return std::int64_t{x} + kSquareSize > area_.left &&
           std::int64_t{x} < area_.left + area_.width &&
           std::int64_t{y} + kSquareSize > area_.top &&
           std::int64_t{y} < area_.top + area_.height;
  }
  void element(int x, int y);
  void flush();

  std::FILE* out_;
  PictureArea area_;
  std::string buffer_;
  SquareSet written_;
  unsigned part_ = 0;
  unsigned parts_ = 1;
  bool hasLast_ = false;
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace sprout

#endif  // SPROUT_PICTURE_SVGWRITER_H
