#include "lines/LineBlocks.h"

#include <cmath>
#include <cstring>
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

using Kind = BlockUnits::Kind;

}  // namespace

class LineBlocks::Planner {
 public:
  Planner(const BlockUnits& units, const TurtleSettings& settings,
          LineBlocks& blocks)
      : units_(units),
        angle_(std::fmod(settings.angle, 360.0)),
        heading_(std::fmod(settings.heading, 360.0)),
        period_(periodOf(angle_)),
        blocks_(blocks) {}

  // The block of unit `symbol` expanded `levels` times at `turns` (a key:
  // turns within the period) and `degrees` turned by parameters beyond
  // them. False when the plan is past its limits.
  bool blockOf(std::uint32_t symbol, std::uint64_t levels, std::int64_t turns,
               double degrees, std::uint32_t& index) {
    const BlockUnits::Unit& unit = units_.units[symbol];
    if (!unit.rewritten) levels = 0;
    if (levels == 0 && unit.kind != Kind::kLine && unit.kind != Kind::kMove) {
      turns = 0;
      degrees = 0;
    }
    turns = keyOf(turns);
    // +0 for -0: the same heading.
    if (degrees == 0) degrees = 0;
    const Key key{symbol, levels, turns, degrees};
    const auto found = memo_.find(key);
    if (found != memo_.end()) {
      index = found->second;
      return true;
    }
    Block block;
    if (levels == 0) {
      leaf(unit, turns, degrees, block);
    } else if (!composite(unit.successor, levels - 1, turns, degrees, block)) {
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
    if (!addParts(units_.before, 0, 0, 0, true, sum) ||
        !addParts(units_.branch, units_.levels, 0, 0, true, sum) ||
        !addParts(units_.after, 0, 0, 0, true, sum)) {
      return false;
    }
    finish(sum, block);
    blocks_.root_ = static_cast<std::uint32_t>(blocks_.blocks_.size());
    blocks_.blocks_.push_back(block);
    return true;
  }

 private:
  struct Key {
    std::uint32_t symbol;
    std::uint64_t levels;
    std::int64_t turns;
    double degrees;
    bool operator==(const Key& other) const {
      return symbol == other.symbol && levels == other.levels &&
             turns == other.turns && degrees == other.degrees;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = key.levels * 0x9E3779B97F4A7C15ULL;
      h ^= static_cast<std::uint64_t>(key.turns) * 0xC2B2AE3D27D4EB4FULL;
      std::uint64_t bits = 0;
      std::memcpy(&bits, &key.degrees, sizeof bits);
      h ^= bits * 0x165667B19E3779F9ULL;
      h ^= key.symbol;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  // Where a block's turtle stands, from its start.
  struct Place {
    LinePoint offset;
    std::int64_t turns = 0;
    double degrees = 0;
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

  void leaf(const BlockUnits::Unit& unit, std::int64_t turns, double degrees,
            Block& block) const {
    switch (unit.kind) {
      case Kind::kLine:
      case Kind::kMove: {
        // As the turtle works it out: turns alone unless a parameter
        // turned it.
        const LinePoint d =
            degrees == 0
                ? LineTurtle::direction(heading_, angle_, turns)
                : LineTurtle::direction(heading_, angle_, turns, degrees);
        block.offset = {unit.length * d.x, unit.length * d.y};
        if (unit.kind == Kind::kLine) {
          block.line = true;
          block.lines = 1;
          block.box.add({0, 0});
          block.box.add(block.offset);
        }
        break;
      }
      case Kind::kTurn:
        block.turns = unit.turns;
        block.degrees = unit.degrees;
        break;
      case Kind::kTurnAround:
        block.turnsAround = true;
        break;
      default:
        block.inert = true;
        break;
    }
  }

  // A replacement's block: balanced, as the streamed rewriting has it for
  // a letter, or no block at all.
  bool composite(const std::vector<std::uint32_t>& text, std::uint64_t levels,
                 std::int64_t turns, double degrees, Block& block) {
    Sum sum;
    if (!addParts(text, levels, turns, degrees, false, sum) ||
        !sum.saved.empty() ||
        blocks_.parts_.size() + sum.parts.size() > kMaxParts) {
      return false;
    }
    finish(sum, block);
    return true;
  }

  // Adds the blocks of each byte of `text`, expanded `levels` times, from
  // `turns` plus those the sum has turned.
  bool addParts(const std::vector<std::uint32_t>& text, std::uint64_t levels,
                std::int64_t turns, double degrees, bool top, Sum& sum) {
    for (const std::uint32_t symbol : text) {
      const Kind kind = units_.units[symbol].kind;
      if (kind == Kind::kOpen) {
        sum.saved.push_back(sum.place);
        sum.parts.push_back(kOpen);
        continue;
      }
      if (kind == Kind::kClose) {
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
      if (!blockOf(symbol, levels, turns + sum.place.turns,
                   degrees + sum.place.degrees, index)) {
        return false;
      }
      const Block& part = blocks_.blocks_[index];
      Place& at = sum.place;
      const double sign = at.turnedAround ? -1 : 1;
      sum.box = merged(sum.box, part.box.placed(at.offset, sign));
      at.offset = {at.offset.x + sign * part.offset.x,
                   at.offset.y + sign * part.offset.y};
      at.turns += part.turns;
      at.degrees += part.degrees;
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
    block.degrees = sum.place.degrees;
    block.turnsAround = sum.place.turnedAround;
    block.lines = sum.lines;
    block.first = static_cast<std::uint32_t>(blocks_.parts_.size());
    block.count = static_cast<std::uint32_t>(sum.parts.size());
    blocks_.parts_.insert(blocks_.parts_.end(), sum.parts.begin(),
                          sum.parts.end());
  }

  const BlockUnits& units_;
  double angle_;
  double heading_;
  std::int64_t period_;
  LineBlocks& blocks_;
  std::unordered_map<Key, std::uint32_t, KeyHash> memo_;
};

BlockUnits LineBlocks::unitsOf(const LineProduction& production,
                               const TurtleSettings& settings) {
  std::array<Kind, 256> letters{};
  for (const char letter : settings.moves) {
    letters[static_cast<unsigned char>(letter)] = Kind::kMove;
  }
  for (const char letter : settings.draws) {
    letters[static_cast<unsigned char>(letter)] = Kind::kLine;
  }
  letters['+'] = Kind::kTurn;
  letters['-'] = Kind::kTurn;
  letters['|'] = Kind::kTurnAround;
  letters['['] = Kind::kOpen;
  letters[']'] = Kind::kClose;
  const auto bytes = [](std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    for (const char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
  };
  BlockUnits units;
  units.units.resize(256);
  for (std::size_t symbol = 0; symbol < 256; ++symbol) {
    BlockUnits::Unit& unit = units.units[symbol];
    unit.kind = letters[symbol];
    unit.length = settings.step;
    unit.turns = symbol == '+' ? 1 : symbol == '-' ? -1 : 0;
    unit.rewritten = production.rewritten[symbol];
    if (unit.rewritten) unit.successor = bytes(production.replacement[symbol]);
  }
  units.before = bytes(production.before);
  units.branch = bytes(production.branch);
  units.after = bytes(production.after);
  units.levels = production.levels;
  return units;
}

std::optional<LineBlocks> LineBlocks::plan(const LineProduction& production,
                                           const TurtleSettings& settings) {
  return plan(unitsOf(production, settings), settings);
}

std::optional<LineBlocks> LineBlocks::plan(const BlockUnits& units,
                                           const TurtleSettings& settings) {
  if (units.levels > kMaxLevels) return std::nullopt;
  for (const BlockUnits::Unit& unit : units.units) {
    if (unit.rewritten &&
        (unit.kind == Kind::kOpen || unit.kind == Kind::kClose)) {
      return std::nullopt;
    }
  }
  LineBlocks blocks;
  blocks.start_ = settings.start;
  Planner planner(units, settings, blocks);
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
