#ifndef SPROUT_PICTURE_PNGFILE_H
#define SPROUT_PICTURE_PNGFILE_H

#include <cstdio>
#include <functional>
#include <vector>

namespace sprout {

// What a PNG holds: its size and pixel format, as libpng names them.
struct PngFormat {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  // Entries of a palette image, as red, green, blue.
  std::vector<unsigned char> palette;
  // For images with large areas of one colour (lines on a background): the
  // quick SUB filter and zlib's fast setting instead of libpng's search
  // through every filter for every row, a few times faster to write and
  // about as small.
  bool quick = false;
};

// Writes a PNG of `format` to `out`, row y (0 to height - 1) taken from
// row(y), which must stay valid until the next call. Throws
// std::system_error with the errno of a failed write, or
// std::runtime_error when libpng fails otherwise. Data may stay in `out`'s
// buffer: its owner flushes it and checks that.
void writePng(std::FILE* out, const PngFormat& format,
              const std::function<const unsigned char*(int)>& row);

// Writes the PNG of `format` (8 bits a sample, no palette, not
// interlaced) with its rows deflated in bands of `bandRows` rows, up to
// `threads` bands at once (0: one a core), for a canvas too large for one
// thread to encode quickly. Each band is deflated on its own, flushed to a
// byte boundary, and the bands are joined into the image's one zlib stream
// (their checksums combined), as parallel compressors do. The bands are
// fixed by `bandRows`, never by the threads: the same bytes from one thread
// as from many. Rows take the quick SUB filter and zlib's fast setting,
// like a `quick` format; the pixels read back are those writePng writes.
// `row(y, into)` puts row y's samples into `into` and may be called from
// several threads at once, for different rows. Throws as writePng does.
void writePngInBands(std::FILE* out, const PngFormat& format,
                     const std::function<void(int, unsigned char*)>& row,
                     int bandRows, unsigned threads);

}  // namespace sprout

#endif  // SPROUT_PICTURE_PNGFILE_H
