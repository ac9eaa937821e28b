#include "picture/PictureRecipe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "picture/Raster.h"

namespace sprout {
namespace {

using Corner = std::pair<int, int>;

// A figure's walk over fixed squares that counts how often it is walked.
struct CountedWalk {
  const std::vector<Corner>* squares;
  int* walks;
  template <typename Sink>
  void operator()(Sink& sink) const {
    ++*walks;
    for (const auto& [x, y] : *squares) sink.square(x, y);
  }
};

// `side` x `side` squares 8 pixels apart, their corners from (-40, -24).
std::vector<Corner> grid(int side) {
  std::vector<Corner> squares;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      squares.emplace_back(-40 + 8 * column, -24 + 8 * row);
    }
  }
  return squares;
}

std::string svgOf(const PictureRecipe<CountedWalk>& recipe) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_NE(out, nullptr);
  recipe.writeSvg(out);
  std::fclose(out);
  std::string svg(text, size);
  std::free(text);
  return svg;
}

std::size_t squaresIn(const std::string& svg) {
  std::size_t rects = 0;
  for (std::size_t at = svg.find("<rect "); at != std::string::npos;
       at = svg.find("<rect ", at + 1)) {
    ++rects;
  }
  return rects - 1;  // the background
}

// The walks are what the command's progress line counts: one for the
// bounds of a fitted figure, one for the PNG, one for each SVG pass, whose
// number the shown squares bound (the figure's moves, the area's corners).
TEST(PictureRecipeTest, EachPictureWalksTheFigureAsItNeeds) {
  struct Case {
    int side;
    bool fit;
    int svgWalks;
    int svgSquares;
  };
  const PictureArea window{0, 0, 600, 400};
  const Case cases[] = {
      {3, true, 1, 9},
      // 1025^2 squares, more than one pass holds: the window shows few.
      {1025, false, 1, 75 * 50},
      {1025, true, 2, 1025 * 1025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << (c.fit ? " fitted" : ""));
    const std::vector<Corner> squares = grid(c.side);
    int walks = 0;
    const CountedWalk walk{&squares, &walks};
    const PictureRecipe recipe =
        c.fit ? PictureRecipe(walk, kFitFigure) : PictureRecipe(walk, window);
    EXPECT_EQ(walks, c.fit ? 1 : 0);
    const std::int64_t span =
        8 * std::int64_t{c.side} + 2 * std::int64_t{kFitMargin};
    const PictureArea expected =
        c.fit ? PictureArea{-48, -32, span, span} : window;
    EXPECT_EQ(recipe.area().left, expected.left);
    EXPECT_EQ(recipe.area().top, expected.top);
    EXPECT_EQ(recipe.area().width, expected.width);
    EXPECT_EQ(recipe.area().height, expected.height);

    walks = 0;
    const Raster raster = recipe.raster();
    EXPECT_EQ(walks, 1);
    EXPECT_TRUE(c.fit ? raster.at(kFitMargin, kFitMargin) : raster.at(0, 0));

    walks = 0;
    EXPECT_EQ(squaresIn(svgOf(recipe)), static_cast<std::size_t>(c.svgSquares));
    EXPECT_EQ(walks, c.svgWalks);
  }
}

}  // namespace
}  // namespace sprout
