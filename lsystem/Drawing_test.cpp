#include "lsystem/Drawing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lsystem/Failure.h"
#include "picture/Raster.h"
#include "support/Pieces.h"
#include "support/Png.h"
#include "support/TempFolder.h"
#include "support/Traced.h"
#include "walker/Tracer.h"

namespace sprout {
namespace {

using testing::Corner;
using testing::inPieces;
using testing::readFile;
using testing::traced;

// Out from the seed point in 36 directions, 20 steps each: 400 pixels, past
// every edge of the window.
std::string star() {
  std::string word;
  for (int k = 0; k < 36; ++k) {
    word += "[" + std::string(static_cast<std::size_t>(k), '+') +
            std::string(20, 'a') + "]";
  }
  return word;
}

// The rect elements of an SVG after its background, as corners.
std::vector<Corner> svgSquares(const std::string& text) {
  std::vector<Corner> squares;
  const std::string open = "<rect x=\"";
  std::size_t at = text.find(open);  // the background
  while ((at = text.find(open, at + 1)) != std::string::npos) {
    int x = 0;
    int y = 0;
    EXPECT_EQ(std::sscanf(text.c_str() + at,
                          "<rect x=\"%d\" y=\"%d\" width=\"8\" height=\"8\"/>",
                          &x, &y),
              2);
    squares.emplace_back(x, y);
  }
  return squares;
}

class DrawingTest : public ::testing::Test {
 protected:
  std::vector<std::string> listing() const { return dir_.listing(); }

  // Draws `word` into out.png and out.svg; returns what went to the notes.
  std::string draw(const std::string& word, bool fit) {
    PictureRequest request;
    request.png = png();
    request.svg = svg();
    request.fit = fit;
    std::ostringstream notes;
    drawPictures(inPieces(word, 3), request, notes);
    return notes.str();
  }
  std::string png() const { return dir_.path("out.png"); }
  std::string svg() const { return dir_.path("out.svg"); }

  testing::TempFolder dir_{"drawing_test"};
};

// The pixels of the squares that show in a canvas of width x height whose
// corner is at (left, top) of the plane.
std::set<Corner> squarePixels(const std::vector<Corner>& squares, int left,
                              int top, int width, int height) {
  std::set<Corner> pixels;
  for (const auto& [x, y] : squares) {
    for (int py = y - top; py < y - top + 8; ++py) {
      for (int px = x - left; px < x - left + 8; ++px) {
        if (px >= 0 && px < width && py >= 0 && py < height) {
          pixels.insert({px, py});
        }
      }
    }
  }
  return pixels;
}

std::set<Corner> blackPixels(const testing::PngImage& image) {
  std::set<Corner> pixels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.is(x, y, Raster::kSquare)) {
        pixels.insert({x, y});
      } else {
        EXPECT_TRUE(image.is(x, y, Raster::kBackground)) << x << ", " << y;
      }
    }
  }
  return pixels;
}

TEST_F(DrawingTest, FitHoldsEverySquareWithItsMarginOnEverySide) {
  const std::string word = star();
  const std::vector<Corner> squares = traced(word);
  int minX = squares[0].first;
  int maxX = minX;
  int minY = squares[0].second;
  int maxY = minY;
  for (const auto& [x, y] : squares) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // The figure leaves the window on every side.
  ASSERT_LT(minX, 0);
  ASSERT_LT(minY, 0);
  ASSERT_GT(maxX + 8, kWindowArea.width);
  ASSERT_GT(maxY + 8, kWindowArea.height);

  EXPECT_EQ(draw(word, true), "");
  const testing::PngImage image = testing::readPng(png());
  ASSERT_TRUE(image.ok) << image.error;
  const int width = maxX + 8 - minX + 2 * kFitMargin;
  const int height = maxY + 8 - minY + 2 * kFitMargin;
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const std::set<Corner> black = blackPixels(image);
  // Every square whole, where the turtle left it, and nothing else.
  EXPECT_EQ(black, squarePixels(squares, minX - kFitMargin, minY - kFitMargin,
                                width, height));
  // The margin: the outermost squares stop 8 pixels short of every edge.
  int left = width;
  int right = 0;
  int top = height;
  int bottom = 0;
  for (const auto& [x, y] : black) {
    left = std::min(left, x);
    right = std::max(right, x + 1);
    top = std::min(top, y);
    bottom = std::max(bottom, y + 1);
  }
  EXPECT_EQ(left, 8);
  EXPECT_EQ(top, 8);
  EXPECT_EQ(width - right, 8);
  EXPECT_EQ(height - bottom, 8);

  // The SVG frames the same area with the turtle's own coordinates.
  const std::string text = readFile(svg());
  std::ostringstream frame;
  frame << "width=\"" << width << "\" height=\"" << height << "\" viewBox=\""
        << minX - 8 << " " << minY - 8 << " " << width << " " << height << "\"";
  EXPECT_NE(text.find(frame.str()), std::string::npos) << text.substr(0, 300);
  const std::vector<Corner> elements = svgSquares(text);
  EXPECT_EQ(std::set<Corner>(elements.begin(), elements.end()),
            std::set<Corner>(squares.begin(), squares.end()));
  EXPECT_EQ(elements.size(),
            std::set<Corner>(squares.begin(), squares.end()).size());
}

TEST_F(DrawingTest, APngLargerThan8192IsScaledDownAndSaysSo) {
  // Straight down for 10,000 pixels.
  const std::string word(500, 'a');
  EXPECT_EQ(draw(word, true),
            "lsystem: the figure is 24x10004 pixels, more than 8192 on a "
            "side: '" +
                png() + "' is scaled down to 20x8192\n");
  const testing::PngImage image = testing::readPng(png());
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 20);
  EXPECT_EQ(image.height, 8192);
  const std::set<Corner> black = blackPixels(image);
  // Each square shows where its corner maps to.
  const std::vector<Corner> squares = traced(word);
  for (const auto& [x, y] : squares) {
    const int px = static_cast<int>((x - (300 - 8)) * 8192LL / 10004);
    const int py = static_cast<int>((y - (120 - 8)) * 8192LL / 10004);
    EXPECT_EQ(black.count({px, py}), 1U) << x << ", " << y;
  }
  // The SVG is not scaled: the viewer scales it.
  const std::string text = readFile(svg());
  EXPECT_NE(text.find("width=\"24\" height=\"10004\" viewBox=\"292 112 24 "
                      "10004\""),
            std::string::npos);
  EXPECT_EQ(svgSquares(text).size(), 500U);
}

TEST_F(DrawingTest, OddWordsDrawWhatTheWindowWould) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) {
    everyByte += static_cast<char>(b);
  }
  for (const std::string& word :
       {std::string(), everyByte, std::string("]]]]a]]"),
        std::string("[[[[a[[a") + std::string(30, '+') + "aaaa",
        "a]a[a]]a[[" + everyByte + ("r" + everyByte)}) {
    for (const bool fit : {false, true}) {
      EXPECT_EQ(draw(word, fit), "");
      const std::vector<Corner> squares = traced(word);
      const testing::PngImage image = testing::readPng(png());
      ASSERT_TRUE(image.ok) << image.error;
      int left = 0;
      int top = 0;
      if (fit && !squares.empty()) {
        left = squares[0].first;
        top = squares[0].second;
        for (const auto& [x, y] : squares) {
          left = std::min(left, x);
          top = std::min(top, y);
        }
        left -= 8;
        top -= 8;
      }
      if (fit && squares.empty()) {
        // Only the margins.
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 16);
      } else if (!fit) {
        EXPECT_EQ(image.width, 600);
        EXPECT_EQ(image.height, 400);
      }
      EXPECT_EQ(blackPixels(image),
                squarePixels(squares, left, top, image.width, image.height))
          << word.size() << " bytes, fit " << fit;

      // The SVG holds each distinct square that shows, once.
      std::set<Corner> showing;
      for (const auto& [x, y] : squares) {
        if (fit || (x + 8 > 0 && x < 600 && y + 8 > 0 && y < 400)) {
          showing.insert({x, y});
        }
      }
      const std::vector<Corner> elements = svgSquares(readFile(svg()));
      EXPECT_EQ(elements.size(), showing.size());
      EXPECT_EQ(std::set<Corner>(elements.begin(), elements.end()), showing);
    }
  }
}

TEST_F(DrawingTest, AFailedPictureLeavesEveryDestinationAsItWas) {
  {
    std::ofstream old(png());
    old << "old";
  }
  // The star's SVG fails in one of its writes, the single square's only
  // when its stream is flushed at the end.
  for (const std::string& word : {star(), std::string("a")}) {
    PictureRequest request;
    request.png = png();
    request.svg = "/dev/full";
    std::ostringstream notes;
    try {
      drawPictures(inPieces(word, 3), request, notes);
      ADD_FAILURE() << "writing to /dev/full succeeded";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::no_space_on_device);
      EXPECT_STREQ(error.what(),
                   "cannot write '/dev/full': No space left on device");
    }
    // The PNG was complete, yet it waits for the SVG: nothing is replaced
    // and no temporary file stays behind.
    EXPECT_EQ(readFile(png()), "old") << word.size();
    EXPECT_EQ(listing(), std::vector<std::string>{"out.png"}) << word.size();
  }
}

}  // namespace
}  // namespace sprout
