#include "lsystem/ModuleBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace sprout {

namespace {

namespace m = sprout::modules;
using Kind = BlockUnits::Kind;

// Most turns of the angle that a turn by a parameter is taken for.
constexpr double kMostTurns = 3600;

// The distinct modules of a word and of what they grow into, as units: a
// module is its symbol and its parameters' bits, so that two modules are
// one unit only where every step would treat them alike.
class Units {
 public:
  Units(const m::ModuleText& text, const m::Derive& how, std::uint64_t steps,
        const TurtleSettings& settings)
      : text_(text),
        rules_(text.ruleSets[how.ruleSet]),
        how_(how),
        branchFrom_(std::min(how.from, text.axiom.size())),
        steps_(steps),
        settings_(settings),
        angle_(std::fmod(settings.angle, 360.0)) {
    how_.from = 0;
    for (const char letter : settings.moves) {
      letters_[static_cast<unsigned char>(letter)] = Kind::kMove;
    }
    for (const char letter : settings.draws) {
      letters_[static_cast<unsigned char>(letter)] = Kind::kLine;
    }
  }

  // False where the word is to be walked instead.
  bool build(BlockUnits& out) {
    const m::Word& axiom = text_.axiom;
    const std::size_t end = m::branchEnd(axiom, branchFrom_);
    // The branch first: its modules are the ones rewritten, and the others
    // are not, at whatever depth.
    return span(axiom, branchFrom_, end, 0, out.branch) &&
           span(axiom, 0, branchFrom_, steps_, out.before) &&
           span(axiom, end, axiom.size(), steps_, out.after) && grow(out);
  }

 private:
  struct Found {
    std::uint64_t depth;
    bool queued;
  };

  bool span(const m::Word& word, std::size_t begin, std::size_t end,
            std::uint64_t depth, std::vector<std::uint32_t>& ids) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint32_t id = 0;
      if (!unitOf(word, i, depth, id)) return false;
      ids.push_back(id);
    }
    return true;
  }

  bool grow(BlockUnits& out) {
    // Breadth first, so that each unit is reached first at its least
    // depth: those reached only at the last one are never rewritten.
    for (std::size_t next = 0; next < queue_.size(); ++next) {
      if (!expand(queue_[next])) return false;
    }
    out.units = std::move(units_);
    out.levels = steps_;
    return true;
  }

  static std::string keyOf(const m::Word& word, std::size_t i) {
    std::string key(1, word.symbols[i]);
    const std::size_t count = word.parameterCount(i);
    key.resize(1 + count * sizeof(double));
    if (count > 0) {
      std::memcpy(key.data() + 1, word.parameters(i), count * sizeof(double));
    }
    return key;
  }

  // The unit of module i of `word`, reached at `depth`.
  bool unitOf(const m::Word& word, std::size_t i, std::uint64_t depth,
              std::uint32_t& id) {
    std::string key = keyOf(word, i);
    const auto found = ids_.find(key);
    if (found != ids_.end()) {
      id = found->second;
      Found& seen = found_[id];
      if (depth < seen.depth) {
        seen.depth = depth;
        if (!seen.queued && depth < steps_) {
          seen.queued = true;
          queue_.push_back(id);
        }
      }
      return true;
    }
    if (units_.size() >= kMaxModuleUnits) return false;
    BlockUnits::Unit unit;
    if (!read(word, i, unit)) return false;
    id = static_cast<std::uint32_t>(units_.size());
    units_.push_back(std::move(unit));
    modules_.push(word.symbols[i], word.parameters(i), word.parameterCount(i),
                  0);
    const bool queued = depth < steps_;
    found_.push_back({depth, queued});
    if (queued) queue_.push_back(id);
    ids_.emplace(std::move(key), id);
    return true;
  }

  // What module i does to the turtle, as LineTurtle reads it printed.
  bool read(const m::Word& word, std::size_t i, BlockUnits::Unit& unit) const {
    const char symbol = word.symbols[i];
    const double* parameter =
        word.parameterCount(i) > 0 ? word.parameters(i) : nullptr;
    switch (symbol) {
      case '[':
        unit.kind = Kind::kOpen;
        return true;
      case ']':
        unit.kind = Kind::kClose;
        return true;
      case '|':
        unit.kind = Kind::kTurnAround;
        return true;
      case '!':
        return false;
      case '+':
      case '-': {
        unit.kind = Kind::kTurn;
        const double sign = symbol == '+' ? 1 : -1;
        if (parameter == nullptr) {
          unit.turns = static_cast<std::int64_t>(sign);
          return true;
        }
        if (!std::isfinite(*parameter)) return false;
        if (*parameter == 0) return true;
        // A whole number of the angle's turns is counted as turns, whose
        // headings repeat with the angle's; any other is degrees.
        const double turns =
            angle_ == 0 ? 0 : std::nearbyint(*parameter / angle_);
        if (turns != 0 && std::abs(turns) <= kMostTurns &&
            std::abs(turns * angle_ - *parameter) <=
                1e-12 * std::abs(*parameter)) {
          unit.turns = static_cast<std::int64_t>(sign * turns);
        } else {
          unit.degrees = sign * *parameter;
        }
        return true;
      }
      default:
        break;
    }
    unit.kind = letters_[static_cast<unsigned char>(symbol)];
    if (unit.kind == Kind::kLine || unit.kind == Kind::kMove) {
      unit.length =
          parameter != nullptr ? *parameter * settings_.scale : settings_.step;
      if (!std::isfinite(unit.length)) return false;
    }
    return true;
  }

  // The successor of unit `id`, derived by the text's productions.
  bool expand(std::uint32_t id) {
    const char symbol = modules_.symbols[id];
    if (rules_.bySymbol[static_cast<unsigned char>(symbol)].empty()) {
      return true;
    }
    m::Word one;
    one.push(symbol, modules_.parameters(id), modules_.parameterCount(id), 0);
    m::Word next;
    try {
      next = m::rewrite(text_, one, how_, 1);
    } catch (const std::exception&) {
      // The walk fails the same way, and says at which step.
      return false;
    }
    if (next.size() == 1 && keyOf(next, 0) == keyOf(one, 0)) return true;
    parts_ += next.size();
    if (parts_ > LineBlocks::kMaxParts) return false;
    const std::uint64_t depth = found_[id].depth + 1;
    std::vector<std::uint32_t> successor;
    successor.reserve(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
      std::uint32_t child = 0;
      if (!unitOf(next, i, depth, child)) return false;
      successor.push_back(child);
    }
    units_[id].rewritten = true;
    units_[id].successor = std::move(successor);
    return true;
  }

  const m::ModuleText& text_;
  const m::RuleSet& rules_;
  m::Derive how_;
  std::size_t branchFrom_;
  std::uint64_t steps_;
  const TurtleSettings& settings_;
  double angle_;
  std::array<Kind, 256> letters_{};
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<BlockUnits::Unit> units_;
  m::Word modules_;  // module i is unit i's
  std::vector<Found> found_;
  std::vector<std::uint32_t> queue_;
  std::size_t parts_ = 0;
};

}  // namespace

std::optional<BlockUnits> moduleUnits(const m::ModuleText& text,
                                      const m::Derive& how, std::uint64_t steps,
                                      const TurtleSettings& settings) {
  if (how.ruleSet >= text.ruleSets.size() || steps > LineBlocks::kMaxLevels) {
    return std::nullopt;
  }
  const m::RuleSet& rules = text.ruleSets[how.ruleSet];
  if (rules.contexts || rules.conditions || rules.weights ||
      !rules.bySymbol['['].empty() || !rules.bySymbol[']'].empty()) {
    return std::nullopt;
  }
  Units units(text, how, steps, settings);
  BlockUnits out;
  if (!units.build(out)) return std::nullopt;
  return out;
}

std::optional<LineBlocks> planModuleBlocks(const m::ModuleText& text,
                                           const m::Derive& how,
                                           std::uint64_t steps,
                                           const TurtleSettings& settings) {
  const std::optional<BlockUnits> units =
      moduleUnits(text, how, steps, settings);
  if (!units) return std::nullopt;
  return LineBlocks::plan(*units, settings);
}

}  // namespace sprout
