// Which drawing is on the screen. The frame flips first and draws after, so
// every flip shows the pass of the frame before, and a loop that stops as
// soon as a key or a quit request is seen never shows the pass that ran
// after it.
//
// This test links with --wrap=SDL_Flip: the frame's flips come to
// __wrap_SDL_Flip below, which keeps a copy of what the flip is about to
// show, hands the frame the next batch of events, and flips for real.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "support/DummyWindow.h"
#include "support/Events.h"
#include "walker/BranchWalker.h"

namespace {

using Picture = std::vector<Uint8>;

Picture pictureOf(const SDL_Surface* screen) {
  const auto* pixels = static_cast<const Uint8*>(screen->pixels);
  return Picture(
      pixels, pixels + static_cast<std::ptrdiff_t>(screen->pitch) * screen->h);
}

std::vector<Picture> shown;
// Called at every flip, after the copy, with the number of flips before it.
std::function<void(std::size_t)> onFlip;

}  // namespace

// The names the linker gives the real function and its stand-in.
extern "C" int __real_SDL_Flip(  // NOLINT(bugprone-reserved-identifier)
    SDL_Surface* screen);

extern "C" int __wrap_SDL_Flip(  // NOLINT(bugprone-reserved-identifier)
    SDL_Surface* screen) {
  shown.push_back(pictureOf(screen));
  if (onFlip) {
    onFlip(shown.size() - 1);
  }
  return __real_SDL_Flip(screen);
}

namespace sprout {
namespace {

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }

TEST(Flip, EachFlipShowsThePreviousPassAndTheEndingPassIsNeverShown) {
  SDL_Surface* screen = testing::openDummyWindow();
  ASSERT_NE(screen, nullptr) << SDL_GetError();
  const Colours colours = mapColours(screen->format);
  Input input;
  BranchWalker roots;
  roots.setup(kSeedX, kSeedY);
  const Picture opened = pictureOf(screen);

  // Each batch moves the pointer onto another square, so that every pass
  // draws a picture of its own; the last one ends the run as well.
  const std::vector<std::pair<int, int>> hovered = {
      {366, 279}, {303, 143}, {366, 219}, {303, 123}};
  onFlip = [&hovered](std::size_t flips) {
    ASSERT_LT(flips, hovered.size()) << "a flip after the ending batch";
    push(testing::motionEvent(hovered[flips].first, hovered[flips].second));
    if (flips + 1 == hovered.size()) {
      push(testing::typeEvent(SDL_KEYDOWN));
    }
  };
  std::vector<Picture> drawn;
  // The loop of main().
  while (!input.done) {
    runFrame(screen, colours, input, roots);
    drawn.push_back(pictureOf(screen));
  }
  onFlip = nullptr;
  SDL_Quit();

  ASSERT_EQ(drawn.size(), hovered.size());
  ASSERT_EQ(shown.size(), drawn.size());
  // The first flip shows the window as it was opened.
  EXPECT_TRUE(shown[0] == opened);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_TRUE(shown[i] == drawn[i - 1]) << "flip " << i;
  }
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    ASSERT_FALSE(drawn[i] == drawn[i - 1]) << "passes " << i - 1 << ", " << i;
  }
  for (const Picture& picture : shown) {
    EXPECT_FALSE(picture == drawn.back()) << "the ending pass was shown";
  }
}

}  // namespace
}  // namespace sprout
