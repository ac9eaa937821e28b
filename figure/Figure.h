#ifndef SPROUT_FIGURE_FIGURE_H
#define SPROUT_FIGURE_FIGURE_H

#include <array>
#include <cstddef>

// The figure as every view of it draws it: the window, the command's
// pictures and the page show the same squares at the same places on the same
// brown, so each of these is said once, here.
namespace sprout {

// The window, in pixels: the area a picture shows unless it fits its figure.
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;

// Where the start turtle stands.
constexpr int kSeedX = 300;
constexpr int kSeedY = 100;

// The side of the square each command leaves, at the turtle's integer
// position (its top left corner).
constexpr int kSquareSize = 8;

// Around the squares of a view that fits its figure.
constexpr int kFitMargin = 8;

// The background, as red, green, blue.
constexpr std::array<unsigned char, 3> kBrown{102, 51, 0};

// The branch a key would act on (from the selected command to the end of
// its branch), where a document shows it: yellow, apart from the black
// squares, the red selection and the brown alike, and an entry of its own
// in the window's 8-bit palette.
constexpr std::array<unsigned char, 3> kMarked{255, 255, 0};

// A colour as SVG and CSS write it: "#rrggbb", with its terminating zero.
constexpr std::array<char, 8> hexColour(
    const std::array<unsigned char, 3>& colour) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 8> hex{'#'};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    hex[1 + 2 * i] = kDigits[colour[i] >> 4U];
    hex[2 + 2 * i] = kDigits[colour[i] & 15U];
  }
  return hex;
}

}  // namespace sprout

#endif  // SPROUT_FIGURE_FIGURE_H
