#include "app/DocumentPass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sprout {

namespace {

// The whole part toward minus infinity of a value known to fit: cheaper
// than std::floor, which the pass would call four times a square drawn.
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

// The whole figure coordinates, along one axis, whose squares show on the
// window, as the fill tests them: corner * scale + offset + side > 0 and
// corner * scale + offset < extent. Found once a pass, so that a square
// off the window costs two integer comparisons an axis, as it does
// unzoomed. first > last when none shows.
struct Shown {
  std::int64_t first;
  std::int64_t last;
};

Shown shownAlong(double scale, double offset, double side, double extent) {
  // Beyond any corner an int holds, on either side.
  constexpr double kReach = 4.0 * std::numeric_limits<int>::max();
  const auto fromLow = [&](std::int64_t corner) {
    return static_cast<double>(corner) * scale + offset + side > 0.0;
  };
  const auto toHigh = [&](std::int64_t corner) {
    return static_cast<double>(corner) * scale + offset < extent;
  };
  // The quotients are off by a unit at most (a rounding); a bound pushed
  // to kReach leaves no int corner shown on that side, and the steps
  // toward it stop.
  constexpr int kSteps = 4;
  auto first = static_cast<std::int64_t>(
      std::clamp(std::floor((-side - offset) / scale), -kReach, kReach));
  for (int i = 0; i < kSteps && !fromLow(first); ++i) ++first;
  for (int i = 0; i < kSteps && fromLow(first - 1); ++i) --first;
  auto last = static_cast<std::int64_t>(
      std::clamp(std::ceil((extent - offset) / scale), -kReach, kReach));
  for (int i = 0; i < kSteps && !toHigh(last); ++i) --last;
  for (int i = 0; i < kSteps && toHigh(last + 1); ++i) ++last;
  return {first, last};
}

}  // namespace

void drawDocumentPass(SDL_Surface* screen, const Colours& colours,
                      Uint32 marked, const Input& input, BranchWalker& roots,
                      const ViewTransform& view, SquareBounds* bounds) {
  const double pointerX = view.figureX(input.px);
  const double pointerY = view.figureY(input.py);
  const int aimX = wholeCoordinate(pointerX);
  const int aimY = wholeCoordinate(pointerY);
  // A whole corner x holds the pointer when x < pointerX < x + 8: from
  // floor(pointerX) - 7 to ceil(pointerX) - 1, and the same down.
  constexpr double kFar = 1e15;
  const auto hoverFirstX = static_cast<std::int64_t>(
      std::clamp(std::floor(pointerX) - (kSquareSize - 1), -kFar, kFar));
  const auto hoverLastX = static_cast<std::int64_t>(
      std::clamp(std::ceil(pointerX) - 1, -kFar, kFar));
  const auto hoverFirstY = static_cast<std::int64_t>(
      std::clamp(std::floor(pointerY) - (kSquareSize - 1), -kFar, kFar));
  const auto hoverLastY = static_cast<std::int64_t>(
      std::clamp(std::ceil(pointerY) - 1, -kFar, kFar));
  const double side = kSquareSize * view.scale;
  const Shown shownX = shownAlong(view.scale, view.left, side, screen->w);
  const Shown shownY = shownAlong(view.scale, view.top, side, screen->h);
  // Unzoomed with whole offsets (the view a document opens with, moved by
  // the arrows), a square is the 8 by 8 one at its corner shifted: drawn
  // with integers, as cheaply as the window's own pass draws it.
  constexpr double kWholeReach = 1e9;
  const bool shifted =
      view.scale == 1.0 && std::floor(view.left) == view.left &&
      std::floor(view.top) == view.top && std::abs(view.left) < kWholeReach &&
      std::abs(view.top) < kWholeReach;
  const auto shiftX = static_cast<std::int64_t>(shifted ? view.left : 0.0);
  const auto shiftY = static_cast<std::int64_t>(shifted ? view.top : 0.0);

  bool marking = false;
  std::int64_t depth = 0;
  roots.rewind();
  while (!roots.atEnd()) {
    roots.stepCommand();
    const int x = roots.getX();
    const int y = roots.getY();
    if (bounds != nullptr) bounds->square(x, y);

    // The last hovered command is the selection, from this square on.
    const bool hovered = hoverFirstX <= x && x <= hoverLastX &&
                         hoverFirstY <= y && y <= hoverLastY;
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

    const auto fill = [&](Uint32 colour) {
      if (x < shownX.first || x > shownX.last || y < shownY.first ||
          y > shownY.last) {
        return;
      }
      // On the window, both corners lie within a square's side of it: they
      // fit the rectangle's 16 bits.
      SDL_Rect tmp;
      if (shifted) {
        tmp.x = static_cast<Sint16>(x + shiftX);
        tmp.y = static_cast<Sint16>(y + shiftY);
        tmp.w = kSquareSize;
        tmp.h = kSquareSize;
        SDL_FillRect(screen, &tmp, colour);
        return;
      }
      const double windowLeft = view.windowX(x);
      const double windowTop = view.windowY(y);
      const std::int64_t left = floorOf(windowLeft);
      const std::int64_t top = floorOf(windowTop);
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
      if (withinReach(aimX, aimY, x, y)) {
        fill(colours.highlight);
      } else {
        roots.growToward(aimX, aimY);
      }
    } else {
      fill(selected || marking ? marked : colours.normal);
    }
    roots.next();
  }
}

}  // namespace sprout
