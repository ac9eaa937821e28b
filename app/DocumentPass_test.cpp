#include "app/DocumentPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace sprout {
namespace {

class DocumentPassTest : public testing::DummyWindowSuite {
 protected:
  std::vector<Uint8> pixels() const {
    std::vector<Uint8> copy(static_cast<std::size_t>(screen->pitch) *
                            static_cast<std::size_t>(screen->h));
    std::memcpy(copy.data(), screen->pixels, copy.size());
    return copy;
  }
};

// At scale 1 with whole offsets, the pass of a document is the shifted pass
// that the window has always drawn: the same pixels, the same selection,
// the same growth, hovered or dragging, on the window or far off it. The
// marked colour is the normal one here, the only thing that differs.
TEST_F(DocumentPassTest, AtScaleOneItIsTheShiftedPass) {
  const Colours colours = mapColours(screen->format);
  const std::vector<std::string> words = {
      BranchWalker::kSeedProgram,
      "aa[+++a[+++b]a[---b]+b]a[---a[+++b]a[---b]+b]+a[+++b]a[---b]+b",
      std::string(18, '+') + "aaaa[++aaa[--aa]]aaaa[----aaaa]",
  };
  const std::vector<View> views = {
      {0, 0}, {-300, -100}, {37, -13}, {-20000, 5}, {40000, -40000}};
  struct Pointer {
    int x, y;
    bool drag;
    std::int32_t selection;
  };
  const std::vector<Pointer> pointers = {
      {0, 0, false, 0},
      {303, 123, false, 0},
      {366, 279, false, 0},
      {303, 123, true, 2},
      {520, 340, true, 3},
      {40, 30, true, 1},
      {599, 399, false, 4},
      // On the edges of the seed's first square, corner (300, 120): only
      // strictly inside hovers it.
      {300, 124, false, 0},
      {301, 121, false, 0},
      {307, 127, false, 0},
      {308, 124, false, 0},
      {304, 128, false, 0},
      {304, 120, false, 0},
  };
  for (const std::string& word : words) {
    for (const View view : views) {
      for (const Pointer& pointer : pointers) {
        Input input;
        input.px = pointer.x;
        input.py = pointer.y;
        input.drag = pointer.drag;
        BranchWalker before;
        before.setup(kSeedX, kSeedY);
        before.program = word;
        before.selection = pointer.selection;
        BranchWalker now = before;

        SDL_FillRect(screen, nullptr, colours.background);
        drawPass(screen, colours, input, before, view);
        const std::vector<Uint8> shifted = pixels();
        SDL_FillRect(screen, nullptr, colours.background);
        ViewTransform transform;
        transform.left = view.x;
        transform.top = view.y;
        drawDocumentPass(screen, colours, colours.normal, input, now,
                         transform);
        const std::string what =
            word.substr(0, 12) + " view " + std::to_string(view.x) + "," +
            std::to_string(view.y) + " pointer " + std::to_string(pointer.x) +
            "," + std::to_string(pointer.y);
        EXPECT_TRUE(pixels() == shifted) << what;
        EXPECT_EQ(now.program, before.program) << what;
        EXPECT_EQ(now.selection, before.selection) << what;
      }
    }
  }
}

}  // namespace
}  // namespace sprout
