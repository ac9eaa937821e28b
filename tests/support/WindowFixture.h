#ifndef SPROUT_TESTS_SUPPORT_WINDOWFIXTURE_H
#define SPROUT_TESTS_SUPPORT_WINDOWFIXTURE_H

#include <gtest/gtest.h>

#include "SDL.h"
#include "app/Frame.h"
#include "support/DummyWindow.h"
#include "walker/BranchWalker.h"

namespace sprout::testing {

// One real SDL window on the dummy video driver for the whole suite.
class DummyWindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen = openDummyWindow();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Shared by every suite that derives from this one; each suite opens and
  // closes the window around its own tests.
  static inline SDL_Surface* screen = nullptr;
};

// The suite's window, and every test starts from a fresh walker, fresh
// input and an empty event queue.
class WindowFixture : public DummyWindowSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(screen, nullptr);
    colours = mapColours(screen->format);
    roots.setup(kSeedX, kSeedY);
    SDL_Event stale;
    while (SDL_PollEvent(&stale) != 0) {
    }
  }

  void frame() { runFrame(screen, colours, input, roots); }
  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }

  Colours colours{};
  Input input;
  BranchWalker roots;
};

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_WINDOWFIXTURE_H
