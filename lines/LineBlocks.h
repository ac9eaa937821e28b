#ifndef SPROUT_LINES_LINEBLOCKS_H
#define SPROUT_LINES_LINEBLOCKS_H

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lines/LineCanvas.h"
#include "lines/LinePaths.h"
#include "lines/LineTurtle.h"

namespace sprout {

// A word made by rewriting: `before`, then every byte of `branch` expanded
// `levels` times, then `after`. Expanding a byte once gives its replacement
// when it is `rewritten`, the byte itself otherwise.
struct LineProduction {
  std::array<std::string, 256> replacement;
  std::bitset<256> rewritten;
  std::string before;
  std::string branch;
  std::string after;
  std::uint64_t levels = 0;
};

// The same for a word of modules that a table names: each unit is what a
// module does to the turtle (a module of the rule language, its symbol and
// its parameters' values, or a byte of a LineProduction) and the units it
// is replaced by when it is `rewritten`.
struct BlockUnits {
  enum class Kind : std::uint8_t {
    kInert,
    kLine,
    kMove,
    kTurn,
    kTurnAround,
    kOpen,
    kClose
  };
  struct Unit {
    Kind kind = Kind::kInert;
    double length = 0;       // a line's or a move's
    std::int64_t turns = 0;  // a turn's, by the angle
    double degrees = 0;      // and by a parameter, beyond them
    bool rewritten = false;
    std::vector<std::uint32_t> successor;
  };
  std::vector<Unit> units;
  std::vector<std::uint32_t> before;
  std::vector<std::uint32_t> branch;
  std::vector<std::uint32_t> after;
  std::uint64_t levels = 0;
};

// The word's figure as blocks: a byte expanded k levels deep draws the same
// lines wherever the turtle stands, moved by its position and turned by its
// heading, since the turtle's moves are rigid. So each (byte, levels left,
// heading) is worked out once, as its end state relative to its start, the
// box of its lines and the blocks it is made of, and the figure is drawn by
// walking the blocks from the top: a block outside the view is skipped, a
// block smaller than a pixel is drawn as a dot of its colour, and only the
// others are opened. The cost follows the picture's pixels, not
// the word's lines; the box of the figure is the top block's, with no walk
// of the word at all.
//
// Headings repeat when the angle is a whole fraction of a full turn (60, 25
// or 22.5 degrees: 6, 72 or 16 headings): a block is the same for headings
// a whole turn apart. Other angles key blocks by the count of turns itself.
// Turns by a parameter (the rule language's +(a)) key them by the degrees
// they sum to as well, which repeat where those turns add up to the same
// bits (whole degrees do).
// The picture differs from the turtle's line by line by rounding only
// (positions summed block by block rather than line by line) and, where
// blocks are under a pixel, by how anti-aliasing spreads their coverage.
class LineBlocks {
 public:
  // Most blocks, and most levels (the walk's depth), that a plan holds.
  static constexpr std::size_t kMaxBlocks = std::size_t{1} << 20;
  // Most parts of all blocks together (a byte of a replacement each).
  static constexpr std::size_t kMaxParts = std::size_t{1} << 24;
  static constexpr std::uint64_t kMaxLevels = 4096;

  // Nothing when the word cannot be drawn by blocks: a bracket rewritten, a
  // replacement that closes a branch it did not open, more levels, blocks or
  // parts than the limits above.
  static std::optional<LineBlocks> plan(const LineProduction& production,
                                        const TurtleSettings& settings);
  // The same of units, whose lines and moves have their own lengths: the
  // settings' angle, heading and start are read, not its step or letters.
  static std::optional<LineBlocks> plan(const BlockUnits& units,
                                        const TurtleSettings& settings);
  // The units of a LineProduction, as the turtle reads its bytes: the
  // letters the settings name draw or move by their step.
  static BlockUnits unitsOf(const LineProduction& production,
                            const TurtleSettings& settings);

  // The box of every line, as LineBounds gathers it from the turtle's.
  LineBounds bounds() const;
  // How many lines the turtle would draw, in doubles: exact up to 2^53.
  double lines() const { return blocks_[root_].lines; }

  // Draws the figure's lines into `sink` (sink.line as from LineTurtle):
  // those of blocks that meet `view`; each block or line under `pixel`
  // across is sink.dot(low, high, depth) of its box instead.
  template <typename Sink>
  void draw(Sink& sink, const LineBox& view, double pixel) const {
    Walk<Sink> walk{*this, sink, view, pixel, false, {}};
    State state{start_, 0, false, 0};
    walk.block(root_, state);
  }

 private:
  static constexpr std::int32_t kOpen = -1;   // a [ among a block's parts
  static constexpr std::int32_t kClose = -2;  // a ]

  struct Block {
    LinePoint offset;  // where it ends, from where it starts
    LineBox box;       // of its lines, from where it starts
    std::int64_t turns = 0;
    double degrees = 0;  // turned by parameters, beyond the turns
    bool turnsAround = false;
    bool line = false;        // a single line: F or G
    bool inert = false;       // does nothing at all
    double lines = 0;         // lines drawn, counted in doubles
    std::uint32_t first = 0;  // its parts in parts_
    std::uint32_t count = 0;
  };

  struct State {
    LinePoint at;
    std::int64_t turns;
    bool turnedAround;
    std::size_t depth;
  };

  template <typename Sink>
  struct Walk {
    const LineBlocks& blocks;
    Sink& sink;
    LineBox view;
    double pixel;
    bool drew = false;  // the last thing drawn was a line, straight on

    void advance(const Block& b, State& state, double sign) {
      state.at = {state.at.x + sign * b.offset.x,
                  state.at.y + sign * b.offset.y};
      state.turns += b.turns;
      state.turnedAround = state.turnedAround != b.turnsAround;
    }

    void block(std::uint32_t index, State& state) {
      const Block& b = blocks.blocks_[index];
      const double sign = state.turnedAround ? -1 : 1;
      if (b.line) {
        const LinePoint from = state.at;
        advance(b, state, sign);
        LineBox box;
        box.add(from);
        box.add(state.at);
        if (!box.meets(view)) {
          drew = false;
          return;
        }
        if (std::abs(b.offset.x) < pixel && std::abs(b.offset.y) < pixel) {
          // As a block under a pixel is.
          sink.dot({box.minX, box.minY}, {box.maxX, box.maxY}, state.depth);
          drew = false;
          return;
        }
        sink.line(from, state.at, state.depth, drew);
        drew = true;
        return;
      }
      if (b.inert) return;
      const LineBox box = b.box.placed(state.at, sign);
      if (b.count == 0 || box.empty() || !box.meets(view)) {
        advance(b, state, sign);
        drew = false;
        return;
      }
      if (box.maxX - box.minX < pixel && box.maxY - box.minY < pixel) {
        sink.dot({box.minX, box.minY}, {box.maxX, box.maxY}, state.depth);
        advance(b, state, sign);
        drew = false;
        return;
      }
      parts(b, state);
    }

    void parts(const Block& b, State& state) {
      const std::size_t base = saved.size();
      for (std::uint32_t i = 0; i < b.count; ++i) {
        const std::int32_t part = blocks.parts_[b.first + i];
        if (part == kOpen) {
          saved.push_back(state);
          ++state.depth;
          drew = false;
        } else if (part == kClose) {
          // Only the word's own top level may close what it never opened,
          // which does nothing, as for the turtle.
          if (saved.size() > base) {
            state = saved.back();
            saved.pop_back();
          }
          drew = false;
        } else {
          block(static_cast<std::uint32_t>(part), state);
        }
      }
      saved.resize(base);
    }

    // The states the open brackets saved, of every block being walked.
    std::vector<State> saved;
  };

  class Planner;
  friend class BlockBody;

  std::vector<Block> blocks_;
  std::vector<std::int32_t> parts_;
  std::uint32_t root_ = 0;
  LinePoint start_;
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINEBLOCKS_H
