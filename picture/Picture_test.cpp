/*
 * Checks the picture code against answers reached another way: Raster pixels against plain floor
 * arithmetic, PNG files against the canvas or rows they came from, SVG text against exact lines,
 * SquareSet against std::set, and SquareBounds against boxes worked out by hand. Squares are 8 by
 * 8 and named by their top left corner. The Raster, SVG and bounds tests feed corners through
 * square() and then compare the result, while the PNG tests close their file before reading it
 * back. Random input comes from an Lcg given a fixed seed in each test, so the expected values are
 * computed from the same vector that was drawn. Write failures are provoked with /dev/full.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "picture/PngFile.h"
#include "picture/Raster.h"
#include "picture/SquareSet.h"
#include "picture/SvgWriter.h"
#include "support/Lcg.h"
#include "support/Png.h"
#include "support/TempFolder.h"

namespace sprout {
namespace {

using Corner = std::pair<int, int>;

// floor(a / b) for b > 0, the plain way.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, which would put a square left of the area one pixel too
  // far right. For a = -5 and b = 8 the plain quotient is 0, while -((5 + 7) / 8) gives -1; an
  // exact -8 still gives -1.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The canvas pixels a square covers, pixel by pixel: the reference that the
// raster's bit runs are held to.
std::set<Corner> referencePixels(const std::vector<Corner>& squares,
                                 const PictureArea& area, int width, int height,
                                 std::int64_t numerator,
                                 std::int64_t denominator) {
  // A set, so that pixels covered by several overlapping squares count once, as a set bit does on
  // the canvas.
  std::set<Corner> pixels;
  for (const auto& [x, y] : squares) {
    const std::int64_t left = x - area.left;
    const std::int64_t top = y - area.top;
    // Both edges are scaled from the area's corner, instead of scaling one and adding a scaled
    // width, so squares that touch in the figure share the same pixel edge and leave no gap from
    // rounding.
    const std::int64_t x0 = floorDiv(left * numerator, denominator);
    const std::int64_t y0 = floorDiv(top * numerator, denominator);
    std::int64_t x1 = floorDiv((left + 8) * numerator, denominator);
    std::int64_t y1 = floorDiv((top + 8) * numerator, denominator);
    // Keeps a square at least one pixel wide and high. At 13/1000, a left edge of 100 gives 1300 /
    // 1000 = 1 and its right edge 1404 / 1000 = 1, an empty run until x1 is raised to 2.
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    for (std::int64_t py = y0; py < y1; ++py) {
      for (std::int64_t px = x0; px < x1; ++px) {
        // Clipping comes after scaling and the one-pixel minimum, so a square partly outside keeps
        // just the pixels that land on the canvas.
        if (px >= 0 && px < width && py >= 0 && py < height) {
          pixels.insert({static_cast<int>(px), static_cast<int>(py)});
        }
      }
    }
  }
  return pixels;
}

// Collects the canvas in the same form as referencePixels, so one comparison finds missing pixels
// as well as extra ones.
std::set<Corner> rasterPixels(const Raster& raster) {
  std::set<Corner> pixels;
  for (int y = 0; y < raster.height(); ++y) {
    for (int x = 0; x < raster.width(); ++x) {
      if (raster.at(x, y)) {
        pixels.insert({x, y});
      }
    }
  }
  return pixels;
}

std::vector<Corner> randomSquares(testing::Lcg& dice, int count,
                                  const PictureArea& area) {
  std::vector<Corner> squares;
  for (int i = 0; i < count; ++i) {
    // Some way outside the area on every side too.
    const int span = static_cast<int>(std::max(area.width, area.height)) + 40;
    // The compiler may evaluate the two draws in either order, so expectations have to come from
    // the returned vector and not from coordinates written down beforehand. Starting 20 before the
    // edge leaves room for squares of side 8 that miss the area entirely.
    squares.emplace_back(static_cast<int>(area.left) - 20 + dice.below(span),
                         static_cast<int>(area.top) - 20 + dice.below(span));
  }
  return squares;
}

TEST(RasterTest, SquaresAreClippedEightByEightRunsAtAnyBitOffset) {
  // Odd sizes and offsets put squares across byte boundaries, at the right
  // edge of short rows and past every edge.
  testing::Lcg dice(11);
  // Widths 37 and 9 are no multiples of eight, and the areas one unit wide or high are smaller
  // than a square, so runs get cut on both sides at once.
  for (const PictureArea area :
       {PictureArea{0, 0, 600, 400}, PictureArea{-5, -3, 37, 29},
        PictureArea{1000, -2000, 9, 1}, PictureArea{7, 7, 1, 17}}) {
    Raster raster(area);
    // Without scaling one canvas pixel is one unit of the area, which is why the reference below
    // is given the ratio 1 / 1.
    EXPECT_FALSE(raster.scaled());
    ASSERT_EQ(raster.width(), area.width);
    ASSERT_EQ(raster.height(), area.height);
    const std::vector<Corner> squares = randomSquares(dice, 60, area);
    for (const auto& [x, y] : squares) {
      raster.square(x, y);
    }
    EXPECT_EQ(
        rasterPixels(raster),
        referencePixels(squares, area, raster.width(), raster.height(), 1, 1))
        << area.left << " " << area.top << " " << area.width << "x"
        << area.height;
  }
}

TEST(RasterTest, LargeAreasScaleDownUniformlyWithEverySquareShowing) {
  struct Case {
    PictureArea area;
    std::int64_t maxSide;
    int width;
    int height;
  };
  // The shorter side is scaled and rounded up: 300 * 8192 / 20000 = 122.88 gives 123, 100 * 8192 /
  // 20000 = 40.96 gives 41, and 700 * 13 / 1000 = 9.1 gives 10. The last case shrinks by just
  // 63/64, so squares shift by fractions of a pixel.
  for (const Case c : {
           // The longer side becomes maxSide; the other rounds up.
           Case{{0, 0, 20000, 300}, 8192, 8192, 123},
           Case{{-50, 10, 100, 20000}, 8192, 41, 8192},
           // Squares far smaller than a pixel still cover one.
           Case{{0, 0, 1000, 700}, 13, 13, 10},
           Case{{3, -9, 64, 64}, 63, 63, 63},
       }) {
    Raster raster(c.area, c.maxSide);
    EXPECT_TRUE(raster.scaled());
    ASSERT_EQ(raster.width(), c.width);
    ASSERT_EQ(raster.height(), c.height);
    testing::Lcg dice(7);
    const std::vector<Corner> squares = randomSquares(dice, 200, c.area);
    for (const auto& [x, y] : squares) {
      raster.square(x, y);
    }
    // One ratio, maxSide over the longer side, serves both axes. The rounded-up shorter side must
    // not enter it, or the two axes would scale differently.
    const std::int64_t longest = std::max(c.area.width, c.area.height);
    EXPECT_EQ(rasterPixels(raster),
              referencePixels(squares, c.area, raster.width(), raster.height(),
                              c.maxSide, longest))
        << c.area.width << "x" << c.area.height;
  }

  // A square at the far corner of the area reaches the canvas's last
  // column; the last row, of which 300 * 8192 / 20000 = 122.88 rows cover the
  // area, is the part row beyond the square's end.
  Raster raster({0, 0, 20000, 300}, 8192);
  // The square's right edge scales to 20000 * 8192 / 20000 = 8192, so its last column is 8191. Its
  // lower edge scales to 122.88, floored to 122, so its last row is 121.
  raster.square(20000 - 8, 300 - 8);
  EXPECT_TRUE(raster.at(8191, 121));
  EXPECT_FALSE(raster.at(8191, 122));
}

// GoogleTest builds a new fixture object for each test, so each gets its own TempFolder member.
// file() just forms a path in it; the tests open and close the files themselves.
class TempDir : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.path(name); }

  testing::TempFolder dir_{"picture_test"};
};

using PngTest = TempDir;

TEST_F(PngTest, ReadsBackWithItsSizeAndTwoColours) {
  const PictureArea area{-13, 4, 203, 77};
  Raster raster(area);
  testing::Lcg dice(3);
  for (const auto& [x, y] : randomSquares(dice, 150, area)) {
    raster.square(x, y);
  }
  const std::string path = file("out.png");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  raster.writePng(out);
  // Closing pushes the buffered bytes out, so it has to succeed before the file is read by its
  // path.
  ASSERT_EQ(std::fclose(out), 0);

  const testing::PngImage image = testing::readPng(path);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 203);
  EXPECT_EQ(image.height, 77);
  EXPECT_EQ(image.paletteEntries, 2U);
  int squares = 0;
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool black = image.is(x, y, Raster::kSquare);
      const bool brown = image.is(x, y, Raster::kBackground);
      // A pixel is right if it is black where the canvas has a square or brown where it has none;
      // a third colour counts as wrong either way. Counting keeps a broken picture from printing
      // one failure for each of its 15631 pixels.
      wrong += (black ? raster.at(x, y) : brown && !raster.at(x, y)) ? 0 : 1;
      squares += black ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Rules out a pass on an empty picture, where canvas and file would agree on background alone.
  EXPECT_GT(squares, 0);
  // These are the bytes of #663300, the fill the SVG test expects, so both formats show the same
  // background.
  EXPECT_EQ(Raster::kBackground[0], 102);
  EXPECT_EQ(Raster::kBackground[1], 51);
  EXPECT_EQ(Raster::kBackground[2], 0);
}

// Rows of RGB, runs of colours with noise among them, as a line picture
// has: deterministic, so that every encoding is handed the same rows.
std::vector<unsigned char> bandedRows(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height) * 3);
  testing::Lcg dice(27);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    // Bytes come in stretches of 97, and every fifth stretch, the first included, is noise. The
    // others step by 40 a pixel from 0 to 240 and start over after seven pixels. As 97 is no
    // multiple of 3, stretches also change in the middle of a pixel.
    rgb[i] = (i / 97) % 5 == 0 ? static_cast<unsigned char>(dice.next() >> 23)
                               : static_cast<unsigned char>(40 * ((i / 3) % 7));
  }
  return rgb;
}

// The chunks of a PNG file by their types, each checked against its CRC:
// a reader may stop at the image data and never look at the rest.
std::string chunksOf(const std::string& bytes) {
  std::string types;
  // Skips the eight bytes of the PNG signature, which come before the first chunk.
  std::size_t at = 8;
  // A chunk takes at least 12 bytes: four each for length, type and CRC around its data.
  while (at + 12 <= bytes.size()) {
    const auto byte = [&](std::size_t i) {
      // Going through unsigned char keeps a byte above 127 from being sign-extended, which would
      // set the upper bits of the combined number.
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    // PNG numbers are big-endian: bytes 0, 0, 1, 0 make a length of 256.
    const std::uint32_t length =
        byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::size_t end = at + 8 + length;
    // A length that runs past the end of the file stops the walk here, before the CRC would be
    // read out of bounds. This mark and the one for a bad CRC both hold a '(', which is what the
    // caller searches for.
    if (end + 4 > bytes.size()) return types + " (cut short)";
    const std::uint32_t crc = byte(end) << 24 | byte(end + 1) << 16 |
                              byte(end + 2) << 8 | byte(end + 3);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::string type = bytes.substr(at + 4, 4);
    types += (types.empty() ? "" : " ") + type;
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the size length + 4: 17 bytes for an IHDR with its 13 bytes of data.
    if (crc32(0, data + at + 4, static_cast<uInt>(length + 4)) != crc) {
      types += " (bad CRC)";
    }
    at = end + 4;
  }
  return types;
}

// A PNG deflated in bands reads back, with libpng, as the pixels the one
// stream of writePng holds; the bands are set by their rows alone, so any
// number of threads writes the same bytes. Cases: several bands with a
// short last one, bands of one row, one band for the whole image.
TEST_F(PngTest, BandsDeflatedApartReadBackAsOneStream) {
  struct Case {
    int width;
    int height;
    int bandRows;
  };
  // The first case makes ten bands of 64 rows and one of 60, the second nine bands of one row, and
  // the third a single band, as 40 rows are fewer than 256.
  for (const Case& c :
       {Case{301, 700, 64}, Case{17, 9, 1}, Case{640, 40, 256}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 " by " + std::to_string(c.bandRows));
    const std::vector<unsigned char> rgb = bandedRows(c.width, c.height);
    const std::size_t rowBytes = static_cast<std::size_t>(c.width) * 3;
    PngFormat format;
    format.width = c.width;
    format.height = c.height;
    format.colourType = PNG_COLOR_TYPE_RGB;
    format.quick = true;
    const std::string single = file("single.png");
    std::FILE* out = std::fopen(single.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // This callback returns a pointer to a row already in memory, so rgb has to outlive the call;
    // the banded writer below hands its callback a buffer to fill instead.
    writePng(out, format, [&](int y) {
      return rgb.data() + static_cast<std::size_t>(y) * rowBytes;
    });
    ASSERT_EQ(std::fclose(out), 0);
    const testing::PngImage reference = testing::readPng(single);
    ASSERT_TRUE(reference.ok) << reference.error;
    // Ties the reference to the source rows first, so that agreement with it later cannot mean
    // both files are wrong in the same way.
    ASSERT_EQ(reference.rgb, rgb);

    std::string first;
    for (const unsigned threads : {1U, 4U, 16U}) {
      SCOPED_TRACE(threads);
      const std::string banded = file("banded.png");
      out = std::fopen(banded.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      writePngInBands(
          out, format,
          [&](int y, unsigned char* row) {
            // May run on several threads at once, which works because it reads the shared rows
            // without changing them and writes just the row it was handed.
            std::copy_n(rgb.data() + static_cast<std::size_t>(y) * rowBytes,
                        rowBytes, row);
          },
          c.bandRows, threads);
      ASSERT_EQ(std::fclose(out), 0);
      const testing::PngImage image = testing::readPng(banded);
      ASSERT_TRUE(image.ok) << image.error;
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
      // Compared inside EXPECT_TRUE so that a mismatch does not print the whole image.
      EXPECT_TRUE(image.rgb == reference.rgb);
      const std::string bytes = testing::readFile(banded);
      const std::string chunks = chunksOf(bytes);
      // Both checks look at ten characters, and they may overlap: a file with a single IDAT gives
      // "IHDR IDAT IEND" and passes both.
      EXPECT_EQ(chunks.substr(0, 10), "IHDR IDAT ");
      EXPECT_EQ(chunks.substr(chunks.size() - 10), " IDAT IEND");
      EXPECT_EQ(chunks.find('('), std::string::npos) << chunks;
      // The run with one thread sets the bytes that the runs with 4 and 16 threads must match.
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first);
    }
  }
}

// Linux fails each write to /dev/full with ENOSPC, and that code has to reach the caller through
// the banded writer.
TEST(PngWriteTest, BandsToAFullDeviceThrowTheirErrno) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  PngFormat format;
  format.width = 50;
  format.height = 50;
  format.colourType = PNG_COLOR_TYPE_RGB;
  try {
    // A row is 50 pixels of three bytes, so the callback fills exactly 150. The 50 rows make four
    // bands, the last with two rows.
    writePngInBands(
        full, format, [](int, unsigned char* row) { std::fill_n(row, 150, 7); },
        16, 2);
    ADD_FAILURE() << "the write to /dev/full succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOSPC);
  }
  std::fclose(full);
}

TEST(PngWriteTest, AFullDeviceThrowsItsErrno) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so the failure shows in the write itself and not only at
  // the owner's flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  Raster raster({0, 0, 600, 400});
  raster.square(10, 10);
  try {
    raster.writePng(full);
    // Reached just when nothing was thrown; an exception of another type passes the handler by and
    // GoogleTest reports it as a failure.
    ADD_FAILURE() << "the write to /dev/full succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOSPC);
  }
  std::fclose(full);
}

// Everything written to a stream, as text.
std::string readBack(std::FILE* stream) {
  // C requires a reposition between writing to and reading from the same stream; rewind does that
  // and also moves to the start.
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    text.append(buffer, got);
  }
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Lines are returned without their '\n'. A tail with no line end is not returned but leaves
  // start short of the size, which fails the check below. That check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return out;
}

TEST(SvgTest, ABackgroundAndOneRectanglePerDistinctSquareThatShows) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  // The area spans x from -16 to 84 and y from 4 to 54, ends excluded. A square at x = -23 reaches
  // one column in and shows, while one at -24 ends at the edge and does not. Likewise 83 and 53
  // show, but 84 and 54 do not.
  SvgWriter svg(stream, {-16, 4, 100, 50});
  for (const Corner& c : std::vector<Corner>{{0, 10},
                                             {0, 10},
                                             {20, 10},
                                             {0, 10},
                                             {-23, 4},
                                             {-24, 4},
                                             {83, 53},
                                             {84, 20},
                                             {20, 54},
                                             {-1, -3},
                                             {20, 10}}) {
    // No beginPass() is called, so this also holds a new writer to taking all squares in one pass.
    // Rectangles are expected in order of first appearance, and a later return to the same corner
    // adds none.
    svg.square(c.first, c.second);
  }
  svg.finish();
  EXPECT_EQ(
      readBack(stream),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" "
      "viewBox=\"-16 4 100 50\" shape-rendering=\"crispEdges\">\n"
      "<rect x=\"-16\" y=\"4\" width=\"100\" height=\"50\" "
      "fill=\"#663300\"/>\n"
      "<rect x=\"0\" y=\"10\" width=\"8\" height=\"8\"/>\n"
      "<rect x=\"20\" y=\"10\" width=\"8\" height=\"8\"/>\n"
      "<rect x=\"-23\" y=\"4\" width=\"8\" height=\"8\"/>\n"
      "<rect x=\"83\" y=\"53\" width=\"8\" height=\"8\"/>\n"
      "<rect x=\"-1\" y=\"-3\" width=\"8\" height=\"8\"/>\n"
      "</svg>\n");
  std::fclose(stream);
}

TEST(SvgTest, PassesShareTheSquaresWithoutLosingOrRepeatingAny) {
  testing::Lcg dice(5);
  const PictureArea area{-100, -100, 400, 300};
  std::vector<Corner> squares;
  for (int i = 0; i < 5000; ++i) {
    // Few places, so that most squares repeat, some right after themselves.
    const Corner c{dice.below(60) * 5 - 100, dice.below(50) * 4 - 100};
    squares.push_back(c);
    if (dice.below(3) == 0) {
      squares.push_back(c);
    }
  }
  std::vector<std::string> results;
  for (const unsigned passes : {1U, 2U, 7U}) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    SvgWriter svg(stream, area);
    for (unsigned part = 0; part < passes; ++part) {
      svg.beginPass(part, passes);
      // Each pass is given the whole walk again; the writer picks the squares that belong to the
      // current part.
      for (const auto& [x, y] : squares) {
        svg.square(x, y);
      }
    }
    svg.finish();
    std::vector<std::string> elements = lines(readBack(stream));
    std::fclose(stream);
    const std::set<std::string> distinct(elements.begin(), elements.end());
    // The frame's lines differ from each other and from the rectangles, so a header written once
    // per pass would show up here as well as a repeated square.
    EXPECT_EQ(distinct.size(), elements.size()) << passes << " passes";
    // The number of passes changes the order in which squares are written, so the lines are sorted
    // before results are compared.
    std::string sorted;
    for (const std::string& element : distinct) {
      sorted += element + "\n";
    }
    results.push_back(sorted);
  }
  const std::set<Corner> distinct(squares.begin(), squares.end());
  // Three lines of frame: the XML declaration, the svg tag, the background;
  // and the closing tag.
  EXPECT_EQ(lines(results[0]).size(), distinct.size() + 4);
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

TEST(SvgTest, AWordOfOneSquareShowsWhicheverPassHasIt) {
  // Each pass walks the word anew: its first square is no repeat of the
  // last one of the pass before, though they are the same. Several
  // squares, so that some fall in later passes.
  for (const unsigned passes : {2U, 7U}) {
    for (int x = 0; x < 80; x += 10) {
      std::FILE* stream = std::tmpfile();
      ASSERT_NE(stream, nullptr);
      SvgWriter svg(stream, {0, 0, 100, 100});
      for (unsigned part = 0; part < passes; ++part) {
        svg.beginPass(part, passes);
        // Given twice in each pass, so the writer must drop the repeat within a pass and still
        // write the square in the one pass it falls to.
        svg.square(x, 20);
        svg.square(x, 20);
      }
      svg.finish();
      const std::vector<std::string> elements = lines(readBack(stream));
      std::fclose(stream);
      const std::string square = "<rect x=\"" + std::to_string(x) +
                                 "\" y=\"20\" width=\"8\" height=\"8\"/>";
      // A count of 0 would mean that no pass took the square, and 2 or more that it was written
      // again.
      EXPECT_EQ(std::count(elements.begin(), elements.end(), square), 1)
          << x << ", " << passes << " passes";
    }
  }
}

TEST(SvgTest, PassesForKeepEachShareWithinItsBound) {
  // No squares still take one pass; above that the number rounds up, so a single square over the
  // bound adds a second.
  EXPECT_EQ(SvgWriter::passesFor(0), 1U);
  EXPECT_EQ(SvgWriter::passesFor(SvgWriter::kSquaresPerPass), 1U);
  EXPECT_EQ(SvgWriter::passesFor(SvgWriter::kSquaresPerPass + 1), 2U);
  EXPECT_EQ(SvgWriter::passesFor(10 * SvgWriter::kSquaresPerPass), 10U);
}

// The constructor and square() stand outside the try block, so an error thrown by either would
// fail the test: for so small a picture the failure must surface in finish().
TEST(SvgTest, AFullDeviceThrowsItsErrno) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  SvgWriter svg(full, {0, 0, 600, 400});
  svg.square(1, 2);
  try {
    svg.finish();
    ADD_FAILURE() << "the write to /dev/full succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOSPC);
  }
  std::fclose(full);
}

TEST(SquareSetTest, AgreesWithStdSetThroughGrowthAndClear) {
  testing::Lcg dice(9);
  SquareSet set;
  std::set<Corner> reference;
  // The second round repeats the work on a cleared set, so corners left over from the first would
  // make insert() report a new one as known.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      // The origin, the packing's extremes and a dense block.
      int x = dice.below(300) - 150;
      int y = dice.below(300) - 150;
      // Every thousandth corner is special: i = 0 gives (0, 0), 1000 gives (min, max), 2000 gives
      // (min, 0) and 3000 gives (0, max). Later rounds of these repeat corners already held.
      if (i % 1000 == 0) {
        x = i % 3000 == 0 ? 0 : std::numeric_limits<int>::min();
        y = i % 2000 == 0 ? 0 : std::numeric_limits<int>::max();
      }
      // insert() must return true just for a corner not yet held, as the second member of
      // std::set's result does.
      ASSERT_EQ(set.insert(x, y), reference.insert({x, y}).second)
          << x << ", " << y;
    }
    EXPECT_EQ(set.size(), reference.size());
    set.clear();
    reference.clear();
    EXPECT_EQ(set.size(), 0U);
  }
}

TEST(SquareBoundsTest, TheBoxOfAllSquaresWithItsMargin) {
  SquareBounds bounds;
  EXPECT_TRUE(bounds.empty());
  // With no squares the box is the margin alone, 8 on each side, so 16 by 16 and not zero.
  const PictureArea none = bounds.withMargin(8);
  EXPECT_EQ(none.width, 16);
  EXPECT_EQ(none.height, 16);

  for (const Corner& c : std::vector<Corner>{{300, 100},
                                             {300, 100},
                                             {-40, 120},
                                             {-40, 120},
                                             {300, 100},
                                             {310, -7},
                                             {512, 90}}) {
    bounds.square(c.first, c.second);
  }
  const PictureArea area = bounds.withMargin(8);
  EXPECT_EQ(area.left, -48);
  EXPECT_EQ(area.top, -15);
  // The first 8 is the side of the square at 512 and the second the margin; taking away the left
  // edge of -48 gives 576.
  EXPECT_EQ(area.width, 512 + 8 + 8 - -48);
  EXPECT_EQ(area.height, 120 + 8 + 8 - -15);
  // Repeats right after themselves do not count; a return does.
  EXPECT_EQ(bounds.moves(), 5U);
}

// The first square has no square before it to repeat, wherever it stands:
// the origin, where the record of the last square starts, included.
TEST(SquareBoundsTest, TheFirstSquareCountsWhereverItIs) {
  struct Case {
    std::vector<Corner> squares;
    PictureArea area;
    std::uint64_t moves;
  };
  // For corners (0, 0) and (5, 7) the right edge is 5 + 8 + 8 = 21, and 21 + 8 gives the width 29.
  // The last case leaves the origin out: a box that started from zero would have its left at -8
  // instead of -3.
  const std::vector<Case> cases = {
      {{{0, 0}}, {-8, -8, 24, 24}, 1},
      {{{0, 0}, {0, 0}, {5, 7}}, {-8, -8, 29, 31}, 2},
      {{{0, 0}, {-3, -2}, {0, 0}}, {-11, -10, 27, 26}, 3},
      {{{5, 7}, {5, 7}}, {-3, -1, 24, 24}, 1},
  };
  for (const Case& c : cases) {
    SquareBounds bounds;
    for (const Corner& square : c.squares) {
      bounds.square(square.first, square.second);
    }
    const PictureArea area = bounds.withMargin(8);
    EXPECT_FALSE(bounds.empty());
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.width, c.area.width);
    EXPECT_EQ(area.height, c.area.height);
    EXPECT_EQ(bounds.moves(), c.moves);
  }
}

}  // namespace
}  // namespace sprout
