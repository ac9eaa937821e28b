#include "app/DocumentPass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sprout {

namespace {

// The whole part toward minus infinity of a value known to fit: cheaper
// than std::floor, which the pass would call twice a command.
std::int64_t floorOf(double value) {
  const auto whole = static_cast<std::int64_t>(value);
  return static_cast<double>(whole) > value ? whole - 1 : whole;
}

// A figure coordinate as the walker's growth takes it.
int wholeCoordinate(double value) {
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::floor(value), kLowest, kHighest));
}

float difference(int a, int b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

}  // namespace

SquareBounds drawDocumentPass(SDL_Surface* screen, const Colours& colours,
                              Uint32 marked, const Input& input,
                              BranchWalker& roots, const ViewTransform& view) {
  const double pointerX = view.figureX(input.px);
  const double pointerY = view.figureY(input.py);
  const int aimX = wholeCoordinate(pointerX);
  const int aimY = wholeCoordinate(pointerY);
  const double side = kSquareSize * view.scale;
  const double width = screen->w;
  const double height = screen->h;

  SquareBounds bounds;
  bool marking = false;
  std::int64_t depth = 0;
  roots.rewind();
  while (!roots.atEnd()) {
    roots.stepCommand();
    const int x = roots.getX();
    const int y = roots.getY();
    bounds.square(x, y);

    // The last hovered command is the selection, from this square on.
    const bool hovered = x < pointerX && pointerX < x + double{kSquareSize} &&
                         y < pointerY && pointerY < y + double{kSquareSize};
    if (hovered) roots.select();
    const bool selected = roots.isSelected();
    if (selected) {
      marking = true;
      depth = 0;
    }
    if (marking) {
      const char command = roots.currentSymbol();
      if (command == '[') {
        ++depth;
      } else if (command == ']' && --depth < 0) {
        marking = false;
      }
    }

    const double windowLeft = view.windowX(x);
    const double windowTop = view.windowY(y);
    const auto fill = [&](Uint32 colour) {
      if (windowLeft + side <= 0.0 || windowLeft >= width ||
          windowTop + side <= 0.0 || windowTop >= height) {
        return;
      }
      // On the window, both corners lie within a square's side of it: they
      // fit the rectangle's 16 bits.
      const std::int64_t left = floorOf(windowLeft);
      const std::int64_t top = floorOf(windowTop);
      SDL_Rect tmp;
      tmp.x = static_cast<Sint16>(left);
      tmp.y = static_cast<Sint16>(top);
      tmp.w = static_cast<Uint16>(
          std::max<std::int64_t>(1, floorOf(windowLeft + side) - left));
      tmp.h = static_cast<Uint16>(
          std::max<std::int64_t>(1, floorOf(windowTop + side) - top));
      SDL_FillRect(screen, &tmp, colour);
    };

    if (hovered) {
      fill(colours.highlight);
    } else if (input.drag && selected) {
      const float dx = difference(aimX, x);
      const float dy = difference(aimY, y);
      const double distanceSquared =
          static_cast<double>(dx * dx) + static_cast<double>(dy * dy);
      if (distanceSquared < kReachSquared) {
        fill(colours.highlight);
      } else {
        roots.growToward(aimX, aimY);
      }
    } else {
      fill(selected || marking ? marked : colours.normal);
    }
    roots.next();
  }
  return bounds;
}

}  // namespace sprout
