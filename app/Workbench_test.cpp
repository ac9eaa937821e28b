#include "app/Workbench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grammar/LSystem.h"
#include "support/Documents.h"
#include "support/Events.h"
#include "support/WindowFixture.h"

namespace sprout {
namespace {

using testing::documentOf;
using testing::keyEvent;

class WorkbenchTest : public testing::DummyWindowSuite {
 protected:
  void SetUp() override {
    colours = mapColours(screen->format);
    SDL_Event stale;
    // SDL's queue belongs to the whole process, so events left by an earlier test would otherwise
    // be handled in this test's first frame.
    while (SDL_PollEvent(&stale) != 0) {
    }
  }

  // The callbacks hold `this`, so a workbench made with this host must not outlive the fixture. A
  // workbench local to the test body is destroyed first.
  WorkbenchHost host() {
    WorkbenchHost host;
    host.say = [this](const std::string& line) { said.push_back(line); };
    host.save = [this] { ++saves; };
    host.quit = [this] { ++quits; };
    return host;
  }

  void frame(Workbench& bench) { bench.runFrame(screen, colours); }
  // A failed ASSERT here returns from push alone: the test is marked failed but runs on.
  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }

  Colours colours{};
  std::vector<std::string> said;
  int saves = 0;
  int quits = 0;
};

// The tree's rule text, its word grown two steps so that there are branches
// to pick from.
constexpr const char* kTree =
    "A tree.\n\n{b:a[+++b]a[---b]+b;a:aa;}{a:;}aa[+++a[+++b]a[---b]+b]a\n";

TEST(WorkbenchKeys, EachKeyAsksForItsAction) {
  using Kind = KeyAction::Kind;
  struct Case {
    SDLKey sym;
    SDLMod mod;
    Kind kind;
    int ruleSet, dx, dy;
  };
  const std::vector<Case> cases = {
      {SDLK_1, KMOD_NONE, Kind::kRewrite, 0, 0, 0},
      {SDLK_9, KMOD_NONE, Kind::kRewrite, 8, 0, 0},
      {SDLK_KP3, KMOD_NONE, Kind::kRewrite, 2, 0, 0},
      {SDLK_DELETE, KMOD_NONE, Kind::kPrune, 0, 0, 0},
      {SDLK_x, KMOD_NONE, Kind::kPrune, 0, 0, 0},
      {SDLK_u, KMOD_NONE, Kind::kUndo, 0, 0, 0},
      {SDLK_u, KMOD_LSHIFT, Kind::kRedo, 0, 0, 0},
      {SDLK_r, KMOD_RCTRL, Kind::kRedo, 0, 0, 0},
      {SDLK_r, KMOD_NONE, Kind::kUnknown, 0, 0, 0},
      {SDLK_z, KMOD_LCTRL, Kind::kUndo, 0, 0, 0},
      {SDLK_z, static_cast<SDLMod>(KMOD_LCTRL | KMOD_LSHIFT), Kind::kRedo, 0, 0,
       0},
      {SDLK_s, KMOD_NONE, Kind::kSave, 0, 0, 0},
      {SDLK_q, KMOD_NONE, Kind::kQuit, 0, 0, 0},
      {SDLK_ESCAPE, KMOD_NONE, Kind::kQuit, 0, 0, 0},
      {SDLK_LEFT, KMOD_NONE, Kind::kMoveView, 0, -kViewStep, 0},
      {SDLK_DOWN, KMOD_RSHIFT, Kind::kMoveView, 0, 0, 5 * kViewStep},
      {SDLK_HOME, KMOD_NONE, Kind::kHomeView, 0, 0, 0},
      {SDLK_LSHIFT, KMOD_LSHIFT, Kind::kIgnored, 0, 0, 0},
      {SDLK_k, KMOD_NONE, Kind::kUnknown, 0, 0, 0},
      {SDLK_y, KMOD_LCTRL, Kind::kRedo, 0, 0, 0},
      {SDLK_y, KMOD_NONE, Kind::kUnknown, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SDL_keysym key{};
    key.sym = c.sym;
    key.mod = c.mod;
    const KeyAction action = actionForKey(key);
    EXPECT_EQ(action.kind, c.kind) << c.sym;
    EXPECT_EQ(action.ruleSet, c.ruleSet) << c.sym;
    EXPECT_EQ(action.dx, c.dx) << c.sym;
    EXPECT_EQ(action.dy, c.dy) << c.sym;
  }
}

// The page's map is the window's but for the keys the browser keeps: its
// reload keys, and whatever Ctrl or Meta make of a key the document has no
// use for. Every modifier alone says nothing in either.
TEST(WorkbenchKeys, ThePageLeavesTheBrowserItsOwnKeys) {
  using Kind = KeyAction::Kind;
  const auto both = [](int a, int b) { return static_cast<SDLMod>(a | b); };
  struct Case {
    SDLKey sym;
    SDLMod mod;
    Kind window;
    Kind page;
  };
  const std::vector<Case> cases = {
      {SDLK_r, KMOD_LCTRL, Kind::kRedo, Kind::kBrowser},
      {SDLK_r, both(KMOD_RCTRL, KMOD_LSHIFT), Kind::kRedo, Kind::kBrowser},
      {SDLK_r, KMOD_LMETA, Kind::kUnknown, Kind::kBrowser},
      {SDLK_F5, KMOD_NONE, Kind::kUnknown, Kind::kBrowser},
      {SDLK_F5, KMOD_LCTRL, Kind::kUnknown, Kind::kBrowser},
      {SDLK_l, KMOD_LCTRL, Kind::kUnknown, Kind::kBrowser},
      {SDLK_y, KMOD_LCTRL, Kind::kRedo, Kind::kRedo},
      {SDLK_z, both(KMOD_LCTRL, KMOD_LSHIFT), Kind::kRedo, Kind::kRedo},
      {SDLK_z, KMOD_LCTRL, Kind::kUndo, Kind::kUndo},
      {SDLK_s, KMOD_LCTRL, Kind::kSave, Kind::kSave},
      {SDLK_r, KMOD_NONE, Kind::kUnknown, Kind::kUnknown},
      {SDLK_F2, KMOD_NONE, Kind::kUnknown, Kind::kUnknown},
      {SDLK_LCTRL, KMOD_LCTRL, Kind::kIgnored, Kind::kIgnored},
      {SDLK_RSHIFT, KMOD_RSHIFT, Kind::kIgnored, Kind::kIgnored},
      {SDLK_LALT, KMOD_LALT, Kind::kIgnored, Kind::kIgnored},
      {SDLK_RMETA, KMOD_RMETA, Kind::kIgnored, Kind::kIgnored},
      {SDLK_LSUPER, KMOD_NONE, Kind::kIgnored, Kind::kIgnored},
      {SDLK_MODE, KMOD_NONE, Kind::kIgnored, Kind::kIgnored},
      {SDLK_CAPSLOCK, KMOD_NONE, Kind::kIgnored, Kind::kIgnored},
      {SDLK_NUMLOCK, KMOD_NONE, Kind::kIgnored, Kind::kIgnored},
  };
  for (const Case& c : cases) {
    SDL_keysym key{};
    key.sym = c.sym;
    key.mod = c.mod;
    EXPECT_EQ(actionForKey(key).kind, c.window) << c.sym << " " << c.mod;
    EXPECT_EQ(actionForKey(key, true).kind, c.page) << c.sym << " " << c.mod;
  }
}

// A workbench whose host is the browser's does nothing with the browser's
// keys, and says nothing of them.
TEST_F(WorkbenchTest, TheBrowsersKeysDoNothingInThePage) {
  WorkbenchHost page = host();
  page.browser = true;
  Workbench bench(documentOf(kTree), page);
  push(keyEvent(SDLK_1));
  push(keyEvent(SDLK_u));
  push(keyEvent(SDLK_r, KMOD_LCTRL));
  push(keyEvent(SDLK_F5));
  frame(bench);
  EXPECT_TRUE(bench.document().canRedo());
  EXPECT_EQ(said, std::vector<std::string>{});
  push(keyEvent(SDLK_y, KMOD_LCTRL));
  frame(bench);
  EXPECT_FALSE(bench.document().canRedo());
  EXPECT_TRUE(bench.document().modified());
}

// Every key against the grammar, at every command the pointer can select.
TEST_F(WorkbenchTest, KeysAtTheSelectionAreTheGrammarsOperations) {
  Workbench bench(documentOf(kTree), host());
  const LSystem start = bench.document().grammar();
  ASSERT_EQ(bench.view().x, 0);
  frame(bench);
  // Counts pointer positions, not distinct commands: neighbouring positions may select the same
  // square.
  int tried = 0;
  for (int y = 0; y < kWindowHeight; y += 3) {
    for (int x = 0; x < kWindowWidth; x += 3) {
      push(testing::motionEvent(x, y));
      frame(bench);
      if (!bench.roots().hasSelection()) continue;
      const std::int32_t at = bench.roots().selection;
      ++tried;
      for (int set = 0; set < 2; ++set) {
        // An undo clears the selection; the pointer has not moved.
        bench.roots().selection = at;
        // The expected word comes from a fresh copy of the starting grammar. That is a fair
        // comparison only because each change is undone before the next attempt.
        LSystem grammar = start;
        grammar.rewrite(at, set);
        const bool changed = bench.rewrite(set).changed;
        EXPECT_EQ(bench.document().word(), grammar.word) << at << " " << set;
        EXPECT_EQ(bench.roots().program, grammar.word);
        if (changed) {
          EXPECT_EQ(bench.roots().selection, at);
          bench.undo();
        }
      }
      bench.roots().selection = at;
      LSystem grammar = start;
      grammar.eraseBranch(static_cast<std::size_t>(at));
      // Pruning and its undo go through the event queue, whereas the rewrites above call the
      // workbench directly.
      push(keyEvent(SDLK_x));
      frame(bench);
      EXPECT_EQ(bench.roots().program, grammar.word) << at;
      if (bench.document().canUndo()) {
        push(keyEvent(SDLK_u));
        frame(bench);
      }
      // Stops at the first leftover change, which would make every later comparison with the
      // starting grammar meaningless.
      ASSERT_EQ(bench.roots().program, start.word);
      // A selection seen at the next position must then come from that position's own frame.
      bench.roots().clearSelection();
    }
  }
  // Without this the test would pass even if no position ever selected anything.
  EXPECT_GT(tried, 10);
}

// One drag, press to release, is one change however much it grew; moving
// the view first grows the very same word.
TEST_F(WorkbenchTest, ADragIsOneChangeWhereverTheViewStands) {
  std::vector<std::string> grown;
  for (const int shift : {0, 120}) {
    Workbench bench(documentOf("{a:aa;}aaaa\n"), host());
    bench.moveView(shift, -shift);
    // Read back and added to every pointer position below, so both runs point at the same places
    // in the figure.
    const View view = bench.view();
    frame(bench);
    // The last "a" of the word, four steps below the seed.
    push(testing::motionEvent(300 + view.x + 3, 180 + view.y + 3));
    frame(bench);
    ASSERT_EQ(bench.roots().selection, 3);
    push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    frame(bench);
    for (int step = 1; step <= 4; ++step) {
      push(testing::motionEvent(300 + view.x + 30 * step,
                                180 + view.y + 25 * step));
      frame(bench);
    }
    push(testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    frame(bench);
    // The press, four moves and the release took six frames, yet leave one entry.
    ASSERT_EQ(bench.document().history().size(), 1U);
    // From 4 commands to more than 12: the single entry covers real growth, which one undo then
    // takes back to "aaaa".
    EXPECT_GT(bench.document().word().size(), 12U);
    EXPECT_EQ(bench.roots().program, bench.document().word());
    EXPECT_TRUE(bench.document().modified());
    grown.push_back(bench.document().word());
    push(keyEvent(SDLK_u));
    frame(bench);
    EXPECT_EQ(bench.roots().program, "aaaa");
  }
  EXPECT_EQ(grown[0], grown[1]);
}

TEST_F(WorkbenchTest, KeysWithoutMeaningAndMissingRuleSetsSayWhy) {
  Workbench bench(documentOf(kTree), host());
  // All seven events wait for the same frame, so the lines must come out in the order the keys
  // went in.
  push(keyEvent(SDLK_k));
  push(keyEvent(SDLK_3));
  push(keyEvent(SDLK_x));
  push(keyEvent(SDLK_LSHIFT, KMOD_LSHIFT));
  push(keyEvent(SDLK_s));
  push(keyEvent(SDLK_q));
  push(testing::typeEvent(SDL_QUIT));
  frame(bench);
  const std::vector<std::string> expected = {
      "the key 'k' does nothing here: 1-9 rewrite, x prune, u undo, U redo, "
      "s save, arrows move, q quits",
      "there is no rule set 3: the text defines 2 rule sets",
      "nothing is selected: rest the pointer on a square to choose the "
      "branch to prune",
  };
  EXPECT_EQ(said, expected);
  EXPECT_EQ(saves, 1);
  // Both q and the window's close request ask to quit, and the first does not keep the second from
  // being handled.
  EXPECT_EQ(quits, 2);
  EXPECT_FALSE(bench.document().modified());
}

// The budget is judged from the length counted before rewriting: 10^6
// symbols each replaced by 10^6 would make 10^12, refused as the key is
// handled, with nothing changed.
TEST_F(WorkbenchTest, ARewriteOverTheBudgetIsRefusedWithItsLength) {
  // With nothing selected, key 1 applies to the whole word. The count of 10^12 is far beyond 32
  // bits, so a narrower counter would wrap and could slip under the budget.
  const std::string million(1'000'000, 'a');
  Workbench bench(documentOf("{a:" + million + ";}" + million + "\n"), host());
  push(keyEvent(SDLK_1));
  frame(bench);
  EXPECT_EQ(said, std::vector<std::string>{
                      "rewriting would give 1000000000000 commands, over the "
                      "budget of 10000000: nothing changed"});
  EXPECT_EQ(bench.roots().program, million);
  EXPECT_FALSE(bench.document().canUndo());
}

// The arrows move what is shown and Home brings it back; the same square,
// found where it is now drawn, selects the same command.
TEST_F(WorkbenchTest, TheViewMovesWhatIsShownOnly) {
  Workbench bench(documentOf("{a:aa;}aaaa\n"), host());
  ASSERT_EQ(bench.view().x, 0);
  ASSERT_EQ(bench.view().y, 0);
  push(keyEvent(SDLK_LEFT));
  push(keyEvent(SDLK_UP, KMOD_LSHIFT));
  frame(bench);
  // The left arrow asks for dx = -kViewStep, yet view.x grows: the view is the offset added to
  // figure coordinates, so looking left shifts the drawing right. Shift makes the upward step five
  // times as long.
  EXPECT_EQ(bench.view().x, kViewStep);
  EXPECT_EQ(bench.view().y, 5 * kViewStep);
  // The second "a", at (300, 140) in the figure.
  push(testing::motionEvent(300 + kViewStep + 3, 140 + 5 * kViewStep + 3));
  frame(bench);
  EXPECT_EQ(bench.roots().selection, 1);
  // Rows lie pitch bytes apart, which may exceed the width. Indexing by x below takes one byte per
  // pixel, so it relies on an 8-bit screen.
  const auto* row =
      static_cast<const Uint8*>(screen->pixels) +
      static_cast<std::ptrdiff_t>(140 + 5 * kViewStep + 3) * screen->pitch;
  EXPECT_EQ(row[300 + kViewStep + 3], colours.highlight);
  push(keyEvent(SDLK_HOME));
  frame(bench);
  EXPECT_EQ(bench.view().x, 0);
  EXPECT_EQ(bench.view().y, 0);
  EXPECT_FALSE(bench.document().modified());
}

// A figure that fits the window to its last column stays where the window
// draws it; one whose last column is one pixel past the right edge (a
// square at x = 593 covers 593 to 600) is moved in, as is one past the
// bottom.
TEST_F(WorkbenchTest, TheHomeViewMovesInAFigureOnePixelPastAnEdge) {
  struct Case {
    const char* word;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"++++++++aaaaaaaaaaaa-aaa", true},   // rightmost square at 592
      {"++++++++aaaaaaaaaaaaa-aa", false},  // at 593
      {"aaaaaaaaaaaaaa", true},             // lowest at 380
      {"aaaaaaaaaaaaaaa", false},           // at 400
  };
  for (const Case& c : cases) {
    Workbench bench(documentOf(std::string("{}") + c.word + "\n"), host());
    const bool atHome = bench.view().x == 0 && bench.view().y == 0;
    EXPECT_EQ(atHome, c.fits) << c.word;
  }
}

// s and q in the middle of a drag whose button is still down: what is saved
// or kept is the word with the drag's growth.
TEST_F(WorkbenchTest, SaveAndQuitDuringADragHoldTheDrag) {
  for (const SDLKey key : {SDLK_s, SDLK_q}) {
    std::string handed;
    WorkbenchHost withText = host();
    Workbench* open = nullptr;
    withText.save = [&] { handed = open->document().text(); };
    withText.quit = [&] { handed = open->document().text(); };
    Workbench bench(documentOf("{a:aa;}aaaa\n"), withText);
    open = &bench;
    frame(bench);
    push(testing::motionEvent(303, 183));
    frame(bench);
    ASSERT_EQ(bench.roots().selection, 3);
    push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    frame(bench);
    push(testing::motionEvent(420, 300));
    frame(bench);
    const std::string grown = bench.roots().program;
    ASSERT_GT(grown.size(), 4U);
    push(keyEvent(key));
    frame(bench);
    EXPECT_EQ(handed, "{a:aa;}" + grown + "\n") << SDL_GetKeyName(key);
  }
}

TEST(WorkbenchKeys, TheViewsKeysFitAndZoom) {
  using Kind = KeyAction::Kind;
  const std::vector<std::pair<SDLKey, Kind>> cases = {
      {SDLK_f, Kind::kFit},         {SDLK_PLUS, Kind::kZoomIn},
      {SDLK_EQUALS, Kind::kZoomIn}, {SDLK_KP_PLUS, Kind::kZoomIn},
      {SDLK_MINUS, Kind::kZoomOut}, {SDLK_KP_MINUS, Kind::kZoomOut},
  };
  for (const auto& [sym, kind] : cases) {
    SDL_keysym key{};
    key.sym = sym;
    EXPECT_EQ(actionForKey(key).kind, kind) << sym;
  }
}

// The window pixel whose figure point, through the bench's view, has
// (x, y) as its whole part, or (-1, -1): at a scale of 1 or more every
// whole figure point has one.
std::pair<int, int> pixelAt(const Workbench& bench, int x, int y) {
  const ViewTransform& view = bench.transform();
  const auto pixel = [](double window, auto back, int want) {
    const auto first = static_cast<int>(std::floor(window)) - 1;
    for (int p = first; p <= first + 3; ++p) {
      if (std::floor(back(p)) == want) return p;
    }
    return -1;
  };
  return {pixel(
              view.windowX(x), [&](int p) { return view.figureX(p); }, x),
          pixel(
              view.windowY(y), [&](int p) { return view.figureY(p); }, y)};
}

Uint8 pixelOf(SDL_Surface* surface, int x, int y) {
  return static_cast<const Uint8*>(
      surface->pixels)[static_cast<std::ptrdiff_t>(y) * surface->pitch + x];
}

// The same drag, as a path of figure points, grows the same word at every
// zoom and wherever the view stands: the pointer is taken back into the
// figure, and growth keeps its 20-pixel steps there.
TEST_F(WorkbenchTest, ZoomAndFitKeepTheWordOfADrag) {
  struct Case {
    const char* what;
    int zoomSteps;
    int shift;
    bool fit;
  };
  const std::vector<Case> cases = {
      {"home", 0, 0, false},
      {"zoomed in once", 1, 0, false},
      {"zoomed in 3 times", 3, 0, false},
      {"zoomed and moved", 2, 37, false},
      {"fitted", 0, 0, true},
  };
  std::vector<std::string> grown;
  for (const Case& c : cases) {
    Workbench bench(documentOf("{a:aa;}aaaa\n"), host());
    if (c.fit) {
      bench.fit();
      // Fitting this small figure makes its squares large, yet the drag
      // below must stay on the window: a scale under 2.
      bench.zoom(-6);
    }
    bench.zoomAt(c.zoomSteps, 300, 180);
    bench.moveView(c.shift, -c.shift);
    frame(bench);
    const auto point = [&](int x, int y) {
      const auto [px, py] = pixelAt(bench, x, y);
      EXPECT_GE(px, 0) << c.what;
      EXPECT_GE(py, 0) << c.what;
      EXPECT_LT(px, kWindowWidth) << c.what;
      EXPECT_LT(py, kWindowHeight) << c.what;
      push(testing::motionEvent(px, py));
      frame(bench);
    };
    // The last "a" of the word, four steps below the seed.
    point(303, 183);
    ASSERT_EQ(bench.roots().selection, 3) << c.what;
    push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    frame(bench);
    for (int step = 1; step <= 4; ++step) {
      point(300 + 30 * step, 180 + 25 * step);
    }
    push(testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    frame(bench);
    grown.push_back(bench.document().word());
    EXPECT_GT(grown.back().size(), 4U) << c.what;
    EXPECT_EQ(grown.back(), grown.front()) << c.what;
  }
}

// At views zoomed in and out, the pointer at a square's middle selects
// the last command whose square holds that figure point, shows it red, and
// the keys act on it as on the grammar.
TEST_F(WorkbenchTest, HoverSelectAndKeysAtAZoomedView) {
  const Document start = documentOf(kTree);
  std::vector<std::pair<int, int>> corners;
  BranchWalker walker;
  walker.setup(kSeedX, kSeedY);
  walker.rewind();
  for (const char command : start.word()) {
    walker.interpret(command);
    corners.emplace_back(walker.getX(), walker.getY());
  }
  for (const int steps : {3, -2}) {
    Workbench bench(start, host());
    bench.zoom(steps);
    int tried = 0;
    for (std::size_t i = 1; i < corners.size(); i += 4) {
      const ViewTransform& view = bench.transform();
      const int px =
          static_cast<int>(std::floor(view.windowX(corners[i].first + 4)));
      const int py =
          static_cast<int>(std::floor(view.windowY(corners[i].second + 4)));
      if (px < 0 || py < 0 || px >= kWindowWidth || py >= kWindowHeight) {
        continue;
      }
      const double fx = view.figureX(px);
      const double fy = view.figureY(py);
      std::int32_t expected = 0;
      for (std::size_t j = 0; j < corners.size(); ++j) {
        if (corners[j].first < fx && fx < corners[j].first + kSquareSize &&
            corners[j].second < fy && fy < corners[j].second + kSquareSize) {
          expected = static_cast<std::int32_t>(j);
        }
      }
      push(testing::motionEvent(px, py));
      frame(bench);
      ASSERT_EQ(bench.roots().selection, expected) << steps << " " << i;
      if (expected == 0) continue;
      ++tried;
      EXPECT_EQ(pixelOf(screen, px, py), colours.highlight)
          << steps << " " << i;
      LSystem grammar = start.grammar();
      grammar.eraseBranch(static_cast<std::size_t>(expected));
      push(keyEvent(SDLK_x));
      frame(bench);
      EXPECT_EQ(bench.document().word(), grammar.word) << steps << " " << i;
      push(keyEvent(SDLK_u));
      push(testing::motionEvent(px, py));
      frame(bench);
      grammar = start.grammar();
      grammar.rewrite(expected, 0);
      push(keyEvent(SDLK_1));
      frame(bench);
      EXPECT_EQ(bench.document().word(), grammar.word) << steps << " " << i;
      push(keyEvent(SDLK_u));
      frame(bench);
      ASSERT_EQ(bench.document().word(), start.word());
    }
    EXPECT_GT(tried, 5) << steps;
  }
}

// The branch a key would act on, from the selection to its closing "]",
// is drawn in its own colour at any view; before it and after it, and
// with nothing selected, the squares are black.
TEST_F(WorkbenchTest, TheBranchFromTheSelectionIsDrawnMarked) {
  const Uint32 marked =
      SDL_MapRGB(screen->format, kMarked[0], kMarked[1], kMarked[2]);
  ASSERT_NE(marked, colours.normal);
  ASSERT_NE(marked, colours.highlight);
  ASSERT_NE(marked, colours.background);
  // Down two steps; a branch of two steps to the right (its "[" is
  // command 2, its first turn 3); two steps to the left.
  const std::string word = "aa[+++++++++aa]---------aa";
  const std::vector<std::pair<int, int>> squares = {
      {300, 120}, {320, 140}, {340, 140},
      {300, 140},  // where the "]" and the turns after it come back to
      {280, 140}, {260, 140},
  };
  struct Case {
    std::int32_t selection;
    std::string marks;  // per square: m marked, n normal
  };
  const std::vector<Case> cases = {
      {0, "nnnnnn"},
      {3, "nmmnnn"},  // up to the branch's "]"
      {2, "nmmmmm"},  // the "[" stands in the word's branch: to its end
  };
  for (const int steps : {0, 2, -1}) {
    Workbench bench(documentOf("{}" + word + "\n"), host());
    bench.zoom(steps);
    push(testing::motionEvent(5, 5));
    frame(bench);
    for (const Case& c : cases) {
      bench.roots().selection = c.selection;
      frame(bench);
      for (std::size_t i = 0; i < squares.size(); ++i) {
        const ViewTransform& view = bench.transform();
        const int px =
            static_cast<int>(std::floor(view.windowX(squares[i].first + 4)));
        const int py =
            static_cast<int>(std::floor(view.windowY(squares[i].second + 4)));
        EXPECT_EQ(pixelOf(screen, px, py),
                  c.marks[i] == 'm' ? marked : colours.normal)
            << steps << " " << c.selection << " square " << i;
      }
    }
  }
}

// The wheel zooms about the pointer in a document: the figure point under
// it stays there, and it neither starts a drag nor clears the selection.
TEST_F(WorkbenchTest, TheWheelZoomsAboutThePointer) {
  Workbench bench(documentOf("{a:aa;}aaaa\n"), host());
  push(testing::motionEvent(303, 183));
  frame(bench);
  ASSERT_EQ(bench.roots().selection, 3);
  push(testing::motionEvent(250, 90));
  frame(bench);
  for (const int button : {SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN,
                           SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELUP}) {
    const ViewTransform before = bench.transform();
    for (const Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event wheel = testing::buttonEvent(type, static_cast<Uint8>(button));
      wheel.button.x = 250;
      wheel.button.y = 90;
      push(wheel);
    }
    frame(bench);
    const ViewTransform& after = bench.transform();
    EXPECT_EQ(after.scale,
              before.scale *
                  (button == SDL_BUTTON_WHEELUP ? kZoomStep : 1 / kZoomStep));
    EXPECT_DOUBLE_EQ(after.figureX(250), before.figureX(250));
    EXPECT_DOUBLE_EQ(after.figureY(90), before.figureY(90));
    EXPECT_FALSE(bench.input().drag);
    EXPECT_EQ(bench.roots().selection, 3);
  }
  EXPECT_EQ(bench.document().word(), "aaaa");
}

// A rewrite after which any square lies out of the window fits the view to
// the figure before the frame is shown, as f does; another change fits it
// only when no square shows. A change of nothing, a drag and moving the
// view itself keep the view, zoom and all, where the user put it.
TEST_F(WorkbenchTest, ARewriteThatLeavesPartOfTheFigureOutOfViewFitsIt) {
  // Fourteen steps down, from (300, 120) to (300, 380).
  Workbench bench(documentOf("{a:a;}{a:aa;}aaaaaaaaaaaaaa\n"), host());
  bench.moveView(0, 300);
  frame(bench);
  // The tenth step, at (300, 300), drawn at (300, 0).
  push(testing::motionEvent(303, 3));
  frame(bench);
  ASSERT_EQ(bench.roots().selection, 9);
  push(keyEvent(SDLK_1));  // changes nothing: rule a to a
  frame(bench);
  EXPECT_EQ(bench.view().y, -300);
  // The eleventh step: the ten left still reach above the window, which a
  // prune leaves as it is.
  push(testing::motionEvent(303, 23));
  push(keyEvent(SDLK_x));
  frame(bench);
  ASSERT_EQ(bench.document().word(), "aaaaaaaaaa");
  EXPECT_EQ(bench.view().y, -300) << "the tenth step still shows";
  // Nothing selected: the whole word doubles, to (300, 500).
  push(keyEvent(SDLK_2));
  frame(bench);
  ASSERT_EQ(bench.document().word(), std::string(20, 'a'));
  const ViewTransform fitted = bench.transform();
  EXPECT_LT(fitted.scale, 1.0);
  EXPECT_GE(fitted.windowY(120), kFitMargin);
  EXPECT_LE(fitted.windowY(508), kWindowHeight - kFitMargin);
  EXPECT_NE(pixelOf(screen, static_cast<int>(fitted.windowX(304)),
                    static_cast<int>(fitted.windowY(324))),
            colours.background);

  // Zoomed in, a drag from the eleventh step out to the window's corner
  // grows out of view: the zoom stays the user's.
  bench.zoom(4);
  frame(bench);
  const ViewTransform zoomed = bench.transform();
  push(testing::motionEvent(static_cast<int>(zoomed.windowX(304)),
                            static_cast<int>(zoomed.windowY(324))));
  frame(bench);
  ASSERT_EQ(bench.roots().selection, 10);
  push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  frame(bench);
  push(testing::motionEvent(2, 398));
  frame(bench);
  push(testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  frame(bench);
  ASSERT_GT(bench.document().word().size(), 20U);
  EXPECT_EQ(bench.transform().scale, zoomed.scale);
  EXPECT_EQ(bench.transform().left, zoomed.left);
  EXPECT_EQ(bench.transform().top, zoomed.top);

  // Moving the view off the figure is the user's own doing.
  bench.moveView(5000, 0);
  frame(bench);
  EXPECT_EQ(bench.transform().windowX(300) < 0, true);
}

// A resized window is taken up in the same frame, and f fits the figure
// to the window as it is now.
TEST_F(WorkbenchTest, AResizedWindowIsDrawnAndFittedWhole) {
  WorkbenchHost resizing = host();
  resizing.resize = [](int width, int height) {
    screen = SDL_SetVideoMode(width, height, kBitsPerPixel, SDL_SWSURFACE);
    return screen;
  };
  Workbench bench(documentOf(kTree), resizing);
  SDL_Event resize{};
  resize.type = SDL_VIDEORESIZE;
  resize.resize.w = 900;
  resize.resize.h = 250;
  // f in the same drain: it fits the window that the resize made.
  push(resize);
  push(keyEvent(SDLK_f));
  frame(bench);
  ASSERT_EQ(screen->w, 900);
  ASSERT_EQ(screen->h, 250);
  const ViewTransform& view = bench.transform();
  const PictureArea area = [] {
    SquareBounds bounds;
    BranchWalker walker;
    walker.setup(kSeedX, kSeedY);
    walker.rewind();
    const Document tree = documentOf(kTree);
    for (const char command : tree.word()) {
      walker.interpret(command);
      bounds.square(walker.getX(), walker.getY());
    }
    return bounds.withMargin(0);
  }();
  const double top = view.windowY(static_cast<double>(area.top));
  const double bottom =
      view.windowY(static_cast<double>(area.top + area.height));
  EXPECT_DOUBLE_EQ(top, kFitMargin);
  EXPECT_DOUBLE_EQ(bottom, 250 - kFitMargin);
  EXPECT_GE(view.windowX(static_cast<double>(area.left)), kFitMargin);
  EXPECT_LE(view.windowX(static_cast<double>(area.left + area.width)),
            900 - kFitMargin);
  screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel,
                            SDL_SWSURFACE);
  ASSERT_NE(screen, nullptr);
}

}  // namespace
}  // namespace sprout
