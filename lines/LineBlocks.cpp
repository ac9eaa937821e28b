#include "lines/LineBlocks.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace sprout {

namespace {

// Most headings looked for before an angle is taken not to repeat: a tenth
// of a degree's steps around the circle.
constexpr std::int64_t kMaxPeriod = 3600;

// The number of turns after which the turtle's heading comes back to the
// same bits, or 0 when it does not within kMaxPeriod. Exact: fmod is, and a
// whole number of a short angle's turns is too.
std::int64_t periodOf(double angle) {
  for (std::int64_t turns = 1; turns <= kMaxPeriod; ++turns) {
    const double total = angle * static_cast<double>(turns);
    if (std::fmod(total, 360.0) == 0 &&
        total / static_cast<double>(turns) == angle) {
      return turns;
    }
  }
  return 0;
}

bool isLine(unsigned char symbol) { return symbol == 'F' || symbol == 'G'; }
bool isMove(unsigned char symbol) { return symbol == 'f' || symbol == 'g'; }

}  // namespace

class LineBlocks::Planner {
 public:
  Planner(const LineProduction& production, const TurtleSettings& settings,
          LineBlocks& blocks)
      : production_(production),
        angle_(std::fmod(settings.angle, 360.0)),
        heading_(std::fmod(settings.heading, 360.0)),
        step_(settings.step),
        period_(periodOf(angle_)),
        blocks_(blocks) {}

  // The block of `symbol` expanded `levels` times at `turns` (a key: turns
  // within the period). False when the plan is past its limits.
  bool blockOf(unsigned char symbol, std::uint64_t levels, std::int64_t turns,
               std::uint32_t& index) {
    if (!production_.rewritten[symbol]) levels = 0;
    if (levels == 0 && !isLine(symbol) && !isMove(symbol)) turns = 0;
    turns = keyOf(turns);
    const Key key{symbol, levels, turns};
    const auto found = memo_.find(key);
    if (found != memo_.end()) {
      index = found->second;
      return true;
    }
    Block block;
    if (levels == 0) {
      leaf(symbol, turns, block);
    } else if (!composite(production_.replacement[symbol], levels - 1, turns,
                          block)) {
      return false;
    }
    if (blocks_.blocks_.size() >= kMaxBlocks) return false;
    index = static_cast<std::uint32_t>(blocks_.blocks_.size());
    blocks_.blocks_.push_back(block);
    memo_.emplace(key, index);
    return true;
  }

  // The word's own block: `before`, the branch's blocks, `after`. Its ]
  // may close what it did not open, which does nothing, and its [ may stay
  // open.
  bool root() {
    Block block;
    Sum sum;
    if (!addParts(production_.before, 0, 0, true, sum) ||
        !addParts(production_.branch, production_.levels, 0, true, sum) ||
        !addParts(production_.after, 0, 0, true, sum)) {
      return false;
    }
    finish(sum, block);
    blocks_.root_ = static_cast<std::uint32_t>(blocks_.blocks_.size());
    blocks_.blocks_.push_back(block);
    return true;
  }

 private:
  struct Key {
    unsigned char symbol;
    std::uint64_t levels;
    std::int64_t turns;
    bool operator==(const Key& other) const {
      return symbol == other.symbol && levels == other.levels &&
             turns == other.turns;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = key.levels * 0x9E3779B97F4A7C15ULL;
      h ^= static_cast<std::uint64_t>(key.turns) * 0xC2B2AE3D27D4EB4FULL;
      h ^= key.symbol;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  // Where a block's turtle stands, from its start.
  struct Place {
    LinePoint offset;
    std::int64_t turns = 0;
    bool turnedAround = false;
  };
  // A block as its parts add up: its turtle, the box of its lines, its
  // parts, the places its open brackets saved.
  struct Sum {
    Place place;
    LineBox box;
    std::vector<std::int32_t> parts;
    std::vector<Place> saved;
    double lines = 0;
  };

  std::int64_t keyOf(std::int64_t turns) const {
    if (period_ == 0) return turns;
    const std::int64_t r = turns % period_;
    return r < 0 ? r + period_ : r;
  }

  void leaf(unsigned char symbol, std::int64_t turns, Block& block) const {
    if (isLine(symbol) || isMove(symbol)) {
      const LinePoint d = LineTurtle::direction(heading_, angle_, turns);
      block.offset = {step_ * d.x, step_ * d.y};
      if (isLine(symbol)) {
        block.line = true;
        block.lines = 1;
        block.box.add({0, 0});
        block.box.add(block.offset);
      }
    } else if (symbol == '+' || symbol == '-') {
      block.turns = symbol == '+' ? 1 : -1;
    } else if (symbol == '|') {
      block.turnsAround = true;
    } else {
      block.inert = true;
    }
  }

  // A replacement's block: balanced, as the streamed rewriting has it for
  // a letter, or no block at all.
  bool composite(std::string_view text, std::uint64_t levels,
                 std::int64_t turns, Block& block) {
    Sum sum;
    if (!addParts(text, levels, turns, false, sum) || !sum.saved.empty() ||
        blocks_.parts_.size() + sum.parts.size() > kMaxParts) {
      return false;
    }
    finish(sum, block);
    return true;
  }

  // Adds the blocks of each byte of `text`, expanded `levels` times, from
  // `turns` plus those the sum has turned.
  bool addParts(std::string_view text, std::uint64_t levels, std::int64_t turns,
                bool top, Sum& sum) {
    for (const char c : text) {
      const auto symbol = static_cast<unsigned char>(c);
      if (symbol == '[') {
        sum.saved.push_back(sum.place);
        sum.parts.push_back(kOpen);
        continue;
      }
      if (symbol == ']') {
        if (sum.saved.empty()) {
          if (!top) return false;
        } else {
          sum.place = sum.saved.back();
          sum.saved.pop_back();
        }
        sum.parts.push_back(kClose);
        continue;
      }
      std::uint32_t index = 0;
      if (!blockOf(symbol, levels, turns + sum.place.turns, index)) {
        return false;
      }
      const Block& part = blocks_.blocks_[index];
      Place& at = sum.place;
      const double sign = at.turnedAround ? -1 : 1;
      sum.box = merged(sum.box, part.box.placed(at.offset, sign));
      at.offset = {at.offset.x + sign * part.offset.x,
                   at.offset.y + sign * part.offset.y};
      at.turns += part.turns;
      at.turnedAround = at.turnedAround != part.turnsAround;
      sum.lines += part.lines;
      sum.parts.push_back(static_cast<std::int32_t>(index));
    }
    return true;
  }

  static LineBox merged(LineBox a, const LineBox& b) {
    if (b.empty()) return a;
    a.add({b.minX, b.minY});
    a.add({b.maxX, b.maxY});
    return a;
  }

  void finish(const Sum& sum, Block& block) {
    block.offset = sum.place.offset;
    block.box = sum.box;
    block.turns = sum.place.turns;
    block.turnsAround = sum.place.turnedAround;
    block.lines = sum.lines;
    block.first = static_cast<std::uint32_t>(blocks_.parts_.size());
    block.count = static_cast<std::uint32_t>(sum.parts.size());
    blocks_.parts_.insert(blocks_.parts_.end(), sum.parts.begin(),
                          sum.parts.end());
  }

  const LineProduction& production_;
  double angle_;
  double heading_;
  double step_;
  std::int64_t period_;
  LineBlocks& blocks_;
  std::unordered_map<Key, std::uint32_t, KeyHash> memo_;
};

std::optional<LineBlocks> LineBlocks::plan(const LineProduction& production,
                                           const TurtleSettings& settings) {
  if (production.rewritten['['] || production.rewritten[']'] ||
      production.levels > kMaxLevels) {
    return std::nullopt;
  }
  LineBlocks blocks;
  blocks.start_ = settings.start;
  Planner planner(production, settings, blocks);
  if (!planner.root()) return std::nullopt;
  return blocks;
}

LineBounds LineBlocks::bounds() const {
  LineBounds bounds;
  const LineBox& box = blocks_[root_].box.placed(start_, 1);
  if (!box.empty()) {
    bounds.add({box.minX, box.minY});
    bounds.add({box.maxX, box.maxY});
  }
  return bounds;
}

}  // namespace sprout
