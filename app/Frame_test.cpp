#include "app/Frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/Events.h"
#include "support/Walker.h"
#include "support/WindowFixture.h"

namespace sprout {
namespace {

class FrameTest : public testing::WindowFixture {
 protected:
  static Uint8 pixel(int x, int y) {
    const auto* row = static_cast<const Uint8*>(screen->pixels) +
                      static_cast<std::ptrdiff_t>(y) * screen->pitch;
    return row[x];
  }

  static void pushMotion(int x, int y) { push(testing::motionEvent(x, y)); }
  static void pushButton(Uint8 type, Uint8 button) {
    push(testing::buttonEvent(type, button));
  }
  static void pushType(Uint8 type) { push(testing::typeEvent(type)); }

  // Hovers the square of the seed's last command, isolated at (363, 276).
  void selectLastCommand() {
    pushMotion(366, 279);
    frame();
    ASSERT_EQ(roots.selection, 45);
  }
};

TEST_F(FrameTest, ColoursAreThePaletteEntriesNearestToBrownRedBlack) {
  // We set no palette, so each colour is the entry nearest to it (squared
  // RGB distance, the first of equals) in whatever palette this SDL gave the
  // 8-bit surface; classic SDL and sdl12-compat need not agree on it.
  const SDL_Palette* palette = screen->format->palette;
  ASSERT_NE(palette, nullptr);
  ASSERT_GT(palette->ncolors, 0);
  const auto nearest = [palette](int r, int g, int b) {
    Uint32 best = 0;
    int bestDistance = 3 * 256 * 256;
    for (int i = 0; i < palette->ncolors; ++i) {
      const SDL_Color& c = palette->colors[i];
      const int dr = c.r - r;
      const int dg = c.g - g;
      const int db = c.b - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<Uint32>(i);
      }
    }
    return best;
  };
  EXPECT_EQ(colours.background, nearest(102, 51, 0));
  EXPECT_EQ(colours.highlight, nearest(255, 0, 0));
  EXPECT_EQ(colours.normal, nearest(0, 0, 0));
  EXPECT_NE(colours.background, colours.highlight);
  EXPECT_NE(colours.background, colours.normal);
  EXPECT_NE(colours.highlight, colours.normal);

  // The 3-3-2 palette: bits rrrgggbb of the index, each field widened to
  // eight bits by repeating its bits.
  const auto widen = [](int bits, int width) {
    int value = 0;
    for (int shift = 8 - width; shift > -width; shift -= width) {
      value |= shift >= 0 ? bits << shift : bits >> -shift;
    }
    return value;
  };
  bool threeThreeTwo = palette->ncolors == 256;
  for (int i = 0; threeThreeTwo && i < palette->ncolors; ++i) {
    const SDL_Color& c = palette->colors[i];
    threeThreeTwo = c.r == widen(i >> 5, 3) && c.g == widen((i >> 2) & 7, 3) &&
                    c.b == widen(i & 3, 2);
  }
  if (threeThreeTwo) {
    EXPECT_EQ(colours.background, 100U);  // shown as (109, 36, 0)
    EXPECT_EQ(colours.highlight, 224U);
    EXPECT_EQ(colours.normal, 0U);
  }
}

TEST_F(FrameTest, IdleSeedFigureIsBlackSquaresOnBrown) {
  frame();
  const std::vector<std::pair<int, int>> corners = {
      {300, 120}, {300, 140}, {300, 160}, {312, 175}, {325, 190},
      {325, 210}, {325, 230}, {310, 243}, {295, 256}, {344, 223},
      {363, 216}, {363, 236}, {363, 256}, {363, 276}};
  std::set<std::pair<int, int>> black;
  for (const auto& [cx, cy] : corners) {
    for (int y = cy; y < cy + kSquareSize; ++y) {
      for (int x = cx; x < cx + kSquareSize; ++x) {
        black.insert({x, y});
      }
    }
  }
  int wrong = 0;
  for (int y = 0; y < kWindowHeight; ++y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const Uint32 want =
          black.count({x, y}) != 0 ? colours.normal : colours.background;
      wrong += pixel(x, y) == want ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(roots.hasSelection());
  EXPECT_EQ(roots.length(), 46U);
}

TEST_F(FrameTest, HoverBoundsAreStrict) {
  struct Case {
    int dx;
    int dy;
    bool hovers;
  };
  // Offsets from the corner (363, 276) of the last command's square.
  for (const Case c : {Case{0, 3, false}, Case{3, 0, false}, Case{1, 1, true},
                       Case{7, 7, true}, Case{8, 3, false}, Case{3, 8, false},
                       Case{-1, 3, false}}) {
    roots.setup(kSeedX, kSeedY);
    roots.clearSelection();
    pushMotion(363 + c.dx, 276 + c.dy);
    frame();
    EXPECT_EQ(roots.selection, c.hovers ? 45 : 0) << c.dx << ", " << c.dy;
    EXPECT_EQ(pixel(363, 276), c.hovers ? colours.highlight : colours.normal)
        << c.dx << ", " << c.dy;
  }
}

TEST_F(FrameTest, LastOfOverlappingHoveredSquaresIsSelected) {
  // Commands 2 to 6 ("a" and four turns) all draw at (300, 160).
  pushMotion(303, 163);
  frame();
  EXPECT_EQ(roots.selection, 6);
  EXPECT_EQ(pixel(300, 160), colours.highlight);
  EXPECT_EQ(pixel(307, 167), colours.highlight);
  EXPECT_EQ(pixel(300, 140), colours.normal);

  // Leaving the square keeps the selection.
  pushMotion(10, 10);
  frame();
  EXPECT_EQ(roots.selection, 6);
  EXPECT_EQ(pixel(300, 160), colours.normal);
}

TEST_F(FrameTest, FirstCommandIsHighlightedButNeverSelected) {
  pushMotion(303, 123);
  frame();
  EXPECT_EQ(pixel(300, 120), colours.highlight);
  EXPECT_FALSE(roots.hasSelection());

  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  frame();
  EXPECT_FALSE(input.drag);
}

TEST_F(FrameTest, KeyDownAndQuitEndTheRunKeyUpDoesNot) {
  struct Case {
    Uint8 type;
    bool ends;
  };
  for (const Case c : {Case{SDL_KEYDOWN, true}, Case{SDL_KEYUP, false},
                       Case{SDL_QUIT, true}, Case{SDL_ACTIVEEVENT, false}}) {
    input = Input{};
    pushType(c.type);
    frame();
    EXPECT_EQ(input.done, c.ends) << int{c.type};
  }
}

TEST_F(FrameTest, TheEndingBatchAndPassStillRun) {
  // The key comes first; the motion after it is still handled and the pass
  // still draws, though the loop will not flip it.
  pushType(SDL_KEYDOWN);
  pushMotion(366, 279);
  frame();
  EXPECT_TRUE(input.done);
  EXPECT_EQ(input.px, 366);
  EXPECT_EQ(roots.selection, 45);
  EXPECT_EQ(pixel(363, 276), colours.highlight);
}

TEST_F(FrameTest, ButtonEventsDoNotMoveThePointer) {
  pushMotion(50, 60);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  frame();
  EXPECT_EQ(input.px, 50);
  EXPECT_EQ(input.py, 60);
}

TEST_F(FrameTest, AnyButtonStartsADragFromTheSelection) {
  for (const int number : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT,
                           SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN}) {
    const auto button = static_cast<Uint8>(number);
    input = Input{};
    roots.clearSelection();
    selectLastCommand();
    pushButton(SDL_MOUSEBUTTONDOWN, button);
    frame();
    EXPECT_TRUE(input.drag) << int{button};
    pushButton(SDL_MOUSEBUTTONUP, button);
    pushMotion(10, 10);  // off the square, or the pass selects it again
    frame();
    EXPECT_FALSE(input.drag) << int{button};
    EXPECT_FALSE(roots.hasSelection()) << int{button};
  }
}

TEST_F(FrameTest, PressWithoutSelectionStartsNothing) {
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  pushMotion(100, 380);
  frame();
  frame();
  EXPECT_FALSE(input.drag);
  EXPECT_EQ(roots.length(), 46U);
}

TEST_F(FrameTest, PressAndReleaseInOneBatchGrowNothing) {
  selectLastCommand();
  pushMotion(100, 380);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  frame();
  EXPECT_FALSE(input.drag);
  EXPECT_FALSE(roots.hasSelection());
  EXPECT_EQ(roots.length(), 46U);
}

TEST_F(FrameTest, GrowsOnlyFromTwentyPixelsAway) {
  struct Case {
    int px;
    int py;
    bool grows;
  };
  // Corner (363, 276): 20 to the right is 400 squared; (19, 6) is 397.
  for (const Case c : {Case{383, 276, true}, Case{382, 282, false},
                       Case{363, 296, true}, Case{343, 276, true}}) {
    roots.setup(kSeedX, kSeedY);
    roots.selection = 45;
    input = Input{c.px, c.py, false, true};
    frame();
    EXPECT_EQ(roots.length() > 46U, c.grows) << c.px << ", " << c.py;
    if (!c.grows) {
      EXPECT_EQ(pixel(363, 276), colours.highlight);
    }
  }
}

TEST_F(FrameTest, AFarJumpGrowsANestedChainInOnePass) {
  selectLastCommand();
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  frame();
  ASSERT_TRUE(input.drag);
  ASSERT_EQ(roots.length(), 46U);

  pushMotion(120, 380);
  frame();
  const std::string& program = roots.program;
  ASSERT_GT(program.size(), 46U);
  EXPECT_TRUE(testing::isBalanced(program));
  EXPECT_TRUE(roots.saved.empty());
  EXPECT_EQ(program.substr(0, 46), roots.kSeedProgram);

  // Every branch opens "[r", turns, steps, and the next one nests right after
  // that step; all of them close at the end.
  std::size_t at = 46;
  int branches = 0;
  while (at < program.size() && program[at] == '[') {
    ASSERT_EQ(program[at + 1], 'r');
    at += 2;
    const char turn = program[at];
    ASSERT_TRUE(turn == '+' || turn == '-');
    while (program[at] == turn) {
      ++at;
    }
    ASSERT_EQ(program[at], 'a');
    ++at;
    ++branches;
  }
  EXPECT_EQ(program.substr(at),
            std::string(static_cast<std::size_t>(branches), ']'));
  // About one branch per 19 pixels of the distance (270 here).
  EXPECT_GE(branches, 13);
  EXPECT_LE(branches, 15);

  // The newest step is selected, within reach, and drawn red.
  ASSERT_EQ(program[static_cast<std::size_t>(roots.selection)], 'a');
  testing::stepTo(roots, roots.selection);
  const int dx = 120 - roots.getX();
  const int dy = 380 - roots.getY();
  EXPECT_LT(dx * dx + dy * dy, 400);
  EXPECT_EQ(pixel(roots.getX(), roots.getY()), colours.highlight);

  // Within reach now: the next pass grows nothing more.
  const std::size_t grown = program.size();
  frame();
  EXPECT_EQ(roots.program.size(), grown);
}

TEST_F(FrameTest, TheGrownCommandsOwnSquareIsNotFilled) {
  SDL_FillRect(screen, nullptr, colours.background);
  testing::stepTo(roots, 45);
  roots.select();
  input = Input{100, 380, false, true};
  EXPECT_EQ(drawCommand(screen, colours, input, roots), Drawn::kGrown);
  EXPECT_EQ(pixel(363, 276), colours.background);
  EXPECT_EQ(roots.program.substr(46), "[r-------a]");

  // The inserted "[" that follows draws at the same spot, in black.
  roots.next();
  roots.stepCommand();
  EXPECT_EQ(drawCommand(screen, colours, input, roots), Drawn::kNormal);
  EXPECT_EQ(pixel(363, 276), colours.normal);
}

TEST_F(FrameTest, HoveringTheFirstCommandPausesADrag) {
  selectLastCommand();
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  pushMotion(303, 123);  // the first command's square
  frame();
  EXPECT_TRUE(input.drag);
  EXPECT_FALSE(roots.hasSelection());
  pushMotion(100, 380);
  frame();
  EXPECT_EQ(roots.length(), 46U);

  // Hovering another square picks the drag up from there.
  pushMotion(303, 143);
  frame();
  pushMotion(100, 380);
  frame();
  EXPECT_GT(roots.length(), 46U);
  EXPECT_TRUE(testing::isBalanced(roots.program));
}

}  // namespace
}  // namespace sprout

namespace sprout {
namespace {

// SDL's queue holds 127 events: 1,025 are queued one at a time, each
// handled event putting the next one in, so that the drain's bound is met
// exactly.
TEST_F(FrameTest, OneDrainHandlesAtMost1024Events) {
  int queued = 1;
  int handled = 0;
  pushType(SDL_KEYUP);
  drainEventsWith(input, [&](const SDL_Event&) {
    ++handled;
    if (queued < kMaxEventsPerDrain + 1) {
      ++queued;
      pushType(SDL_KEYUP);
    }
  });
  EXPECT_EQ(handled, kMaxEventsPerDrain);
  SDL_Event left;
  EXPECT_EQ(SDL_PollEvent(&left), 1);
  EXPECT_EQ(SDL_PollEvent(&left), 0);
}

// The view puts the figure's squares, at (300, 120) and (300, 140), past
// 16-bit coordinates, where a narrowed corner would wrap back onto the
// window at the same places or two pixels over: they are neither drawn nor
// hovered there. Through no view they are drawn and hovered where they are.
TEST_F(FrameTest, SquaresBeyond16BitsAreClippedInFullPrecision) {
  struct Case {
    View view;
    bool shown;
  };
  const std::vector<Case> cases = {
      {{0, 0}, true},           {{65536, 0}, false},  {{0, 65536}, false},
      {{-65536, 0}, false},     {{0, -65536}, false}, {{65536, 65536}, false},
      {{-65536 + 2, 0}, false},
  };
  for (const Case& c : cases) {
    roots.setup(kSeedX, kSeedY);
    roots.clearSelection();
    roots.program = "aa";
    input.px = 303;
    input.py = 143;
    SDL_FillRect(screen, nullptr, colours.background);
    drawPass(screen, colours, input, roots, c.view);
    EXPECT_EQ(roots.hasSelection(), c.shown) << c.view.x << "," << c.view.y;
    bool drawn = false;
    for (int y = 0; y < kWindowHeight; ++y) {
      for (int x = 0; x < kWindowWidth; ++x) {
        drawn = drawn || pixel(x, y) != colours.background;
      }
    }
    EXPECT_EQ(drawn, c.shown) << c.view.x << "," << c.view.y;
    if (c.shown) {
      EXPECT_EQ(pixel(303, 143), colours.highlight);
    }
  }
}

}  // namespace
}  // namespace sprout
