#ifndef SPROUT_LINES_LINESTYLE_H
#define SPROUT_LINES_LINESTYLE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sprout {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb& a, const Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
};

// A colour as users write one: #rrggbb, #rgb, or a name of CSS's (black,
// white, red, green, blue, forestgreen, saddlebrown, ...), in any case.
// Nothing when the text is none of them.
std::optional<Rgb> parseColour(std::string_view text);

// How the lines of a figure look. Lines inside branches may differ: a line
// at branch depth d (d brackets open around it) takes strokes[d], or the
// last one when d is deeper, and its width is width * thinning^d.
struct LineStyle {
  double width = 1;
  std::vector<Rgb> strokes{Rgb{0, 0, 0}};
  Rgb background{255, 255, 255};
  double thinning = 1;

  // The pen of a line at depth `depth`: its colour and width.
  struct Pen {
    Rgb colour;
    double width;
  };
  // Depths past this one draw as this one: a handful of colours, and widths
  // that have thinned to nothing by then.
  static constexpr std::size_t kDeepest = 32;
  std::size_t penIndex(std::size_t depth) const;
  Pen pen(std::size_t index) const;
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINESTYLE_H
