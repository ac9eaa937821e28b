// The lsystem command's pictures against the window's own frames: the same
// word, drawn by the command into a PNG and by the frame functions into the
// 600x400 window on SDL's dummy driver, must give the same squares on the
// same background, pixel for pixel. The window's 8-bit palette only
// approximates brown, so the two are compared by colour class: background
// or square (black, or red where the window highlights).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SDL.h"
#include "app/CommandLine.h"
#include "app/Frame.h"
#include "app/Run.h"
#include "lsystem/Drawing.h"
#include "picture/Raster.h"
#include "support/Events.h"
#include "support/Png.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/Walker.h"
#include "support/WindowFixture.h"
#include "walker/Tracer.h"

namespace sprout {
namespace {

// Runs the built command with these arguments, its standard output into
// `out` (a path); its exit status, or -1.
int runLsystem(std::vector<std::string> arguments,
               const std::string& out = "/dev/null") {
  return testing::runProgram(SPROUT_LSYSTEM, std::move(arguments), out);
}

class WindowPictureTest : public testing::WindowFixture {
 protected:
  // The command's picture of `program`, given as the word of a rule text
  // with one empty rule set and not rewritten.
  testing::PngImage picture(const std::string& program) {
    {
      std::ofstream rules(dir_ + "/rules", std::ios::binary);
      rules << "{}" << program;
    }
    const std::string png = dir_ + "/picture.png";
    EXPECT_EQ(runLsystem({"--steps", "0", "--png", png, dir_ + "/rules"}), 0);
    return testing::readPng(png);
  }

  // Pixels on which the window and the picture disagree about whether a
  // square is there, and pixels of the picture in neither of its colours.
  // A fitted picture may be smaller than the window (the rest of the window
  // must then be background) or larger (only its top left part is shown).
  int mismatches(const testing::PngImage& image, bool fitted = false) const {
    if (!fitted) {
      EXPECT_EQ(image.width, kWindowWidth);
      EXPECT_EQ(image.height, kWindowHeight);
    }
    int wrong = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
      const auto* row = static_cast<const Uint8*>(screen->pixels) +
                        static_cast<std::ptrdiff_t>(y) * screen->pitch;
      for (int x = 0; x < kWindowWidth; ++x) {
        const bool windowSquare = row[x] != colours.background;
        if (x >= image.width || y >= image.height) {
          wrong += windowSquare ? 1 : 0;
          continue;
        }
        const bool pictureSquare = image.is(x, y, Raster::kSquare);
        const bool known = pictureSquare || image.is(x, y, Raster::kBackground);
        wrong += windowSquare == pictureSquare && known ? 0 : 1;
      }
    }
    return wrong;
  }

  // The command's picture of a rule text file, as it stands.
  testing::PngImage pictureOf(const std::string& path, bool fit) {
    const std::string png = dir_ + "/picture.png";
    std::vector<std::string> arguments = {"--steps", "0", "--png", png};
    if (fit) arguments.emplace_back("--fit");
    arguments.push_back(path);
    EXPECT_EQ(runLsystem(arguments), 0);
    return testing::readPng(png);
  }

  testing::TempFolder folder_{"window_picture"};
  std::string dir_ = folder_.path();
};

TEST_F(WindowPictureTest, TheSeedProgramsPictureIsTheIdleFrame) {
  frame();
  ASSERT_FALSE(roots.hasSelection());
  const testing::PngImage image = picture(roots.program);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(mismatches(image), 0);
}

TEST_F(WindowPictureTest, ADragSessionsFigureIsItsLastFrame) {
  // Select the seed's last square, press, and drag out and around the
  // window, two frames at every point so that each leg finishes growing.
  push(testing::motionEvent(366, 279));
  frame();
  ASSERT_EQ(roots.selection, 45);
  push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  frame();
  ASSERT_TRUE(input.drag);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{420, 330},
                                                             {520, 370},
                                                             {560, 250},
                                                             {480, 120},
                                                             {300, 40},
                                                             {120, 60},
                                                             {60, 200},
                                                             {140, 360}}) {
    push(testing::motionEvent(x, y));
    frame();
    frame();
  }
  const std::size_t grown = roots.program.size();
  ASSERT_GT(grown, 46U + 50U);
  ASSERT_TRUE(testing::isBalanced(roots.program));

  // Still dragging, grown out: the last frame drew every square (the
  // selected one red).
  frame();
  ASSERT_EQ(roots.program.size(), grown);
  const testing::PngImage image = picture(roots.program);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(mismatches(image), 0);

  // Released, the pointer off to a corner: the idle frame of the new figure.
  push(testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  push(testing::motionEvent(599, 399));
  frame();
  ASSERT_EQ(roots.program.size(), grown);
  EXPECT_EQ(mismatches(image), 0);
}

// A rule text opened in the window, from its file and from standard input,
// shows the picture that lsystem draws of the same file: the window's own
// placement when the figure fits there, the top left of the fitted picture
// (8 pixels of margin) when it does not.
TEST_F(WindowPictureTest, ADocumentShowsTheCommandsPictureOfItsWord) {
  const std::string examples = std::string(SPROUT_SOURCE_DIR) + "/examples/";
  const std::string document = dir_ + "/document";
  struct Case {
    std::string text;  // a file to open
    int steps;         // rewritten that often by lsystem --text first
    bool fits;         // whole in the window where it stands
  };
  const std::vector<Case> cases = {
      {examples + "fern.txt", 0, true},
      {examples + "bush.txt", 1, true},
      {examples + "tree.txt", 3, false},
      {examples + "tree.txt", 4, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(runLsystem({"--steps", std::to_string(c.steps), "--text", c.text},
                         document),
              0);
    const testing::PngImage image = pictureOf(document, !c.fits);
    ASSERT_TRUE(image.ok) << image.error;
    for (const bool fromStandardInput : {false, true}) {
      std::string program = "sprout";
      std::string argument = fromStandardInput ? "-" : document;
      if (fromStandardInput) {
        ASSERT_NE(std::freopen(document.c_str(), "rb", stdin), nullptr);
      }
      char* argv[] = {program.data(), argument.data(), nullptr};
      Start start = readCommandLine(2, argv);
      ASSERT_FALSE(start.exitStatus) << c.text;
      sprout::Run run(screen, std::move(start));
      ASSERT_NE(run.workbench(), nullptr);
      EXPECT_EQ(
          run.workbench()->view().x == 0 && run.workbench()->view().y == 0,
          c.fits)
          << c.text << " " << c.steps;
      run.frame();
      EXPECT_EQ(mismatches(image, !c.fits), 0)
          << c.text << " after " << c.steps << " steps"
          << (fromStandardInput ? ", from standard input" : "");
    }
  }
}

}  // namespace
}  // namespace sprout
