#include "grammar/StreamedRewrite.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace sprout {

namespace {

using Size = std::string::size_type;
using Symbols = std::bitset<256>;

// Expansions kept for the deepest levels: a symbol fewer than levels_ steps
// from the bottom is copied whole from them, so the walk visits only the
// levels above. Few enough bytes to stay in the caches; the longest single
// expansion is capped too, so that many levels of a slowly growing symbol
// fit.
constexpr std::size_t kTableBudget = std::size_t{2} << 20;
constexpr std::size_t kLongestExpansion = std::size_t{64} << 10;
// Periods of the table looked for: each costs a comparison of the newest
// level with one below it, and short ones are what rule sets that swap or
// cycle symbols give.
constexpr std::size_t kLongestPeriod = 8;

int depthStep(unsigned char symbol) {
  return symbol == '[' ? 1 : symbol == ']' ? -1 : 0;
}

// The replacement of each byte under one rule set; nullptr for a byte that
// has no rule and is copied.
using Rules = std::array<const std::string*, 256>;

Rules rulesOf(const LSystem& grammar, int ruleSetIndex) {
  if (ruleSetIndex < 0 ||
      static_cast<std::size_t>(ruleSetIndex) >= grammar.ruleSets.size()) {
    throw std::out_of_range("no rule set " + std::to_string(ruleSetIndex));
  }
  Rules rules{};
  for (const auto& [key, value] :
       grammar.ruleSets[static_cast<std::size_t>(ruleSetIndex)]) {
    if (key.size() == 1) rules[static_cast<unsigned char>(key[0])] = &value;
  }
  return rules;
}

// The closing bracket of the branch from `start`: the "]" that takes the
// depth below 0, or the word's length when there is none.
Size branchEnd(std::string_view word, Size start) {
  std::int64_t depth = 0;
  for (Size i = start; i < word.size(); ++i) {
    depth += depthStep(static_cast<unsigned char>(word[i]));
    if (depth < 0) return i;
  }
  return word.size();
}

// Whether replacing every symbol of the branch from `start` gives the branch
// again. The replacements are compared with the word as they come, so that
// the usual answer, no, is found at the first symbol that changes; the
// branch's end is known only once they all matched.
bool replacesToItself(std::string_view word, Size start, const Rules& rules) {
  std::int64_t depth = 0;
  Size at = start;  // where the next replacement must match
  Size i = start;
  for (; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    depth += depthStep(c);
    if (depth < 0) break;
    const std::string* const rule = rules[c];
    const std::string_view replacement =
        rule != nullptr ? std::string_view(*rule) : word.substr(i, 1);
    if (word.size() - at < replacement.size() ||
        word.compare(at, replacement.size(), replacement) != 0) {
      return false;
    }
    at += replacement.size();
  }
  return at == i;
}

// Whether the replacement of `symbol` keeps the depth in step with the
// symbol itself (see the header).
bool keepsDepth(unsigned char symbol, const std::string* rule, bool closed) {
  if (rule == nullptr) return true;
  std::int64_t depth = 0;
  std::int64_t lowest = 0;
  for (const char c : *rule) {
    depth += depthStep(static_cast<unsigned char>(c));
    lowest = std::min(lowest, depth);
  }
  const int own = depthStep(symbol);
  if (lowest < std::min(0, own)) return false;
  return closed ? depth == own : depth >= own;
}

Symbols symbolsOf(std::string_view text) {
  Symbols found;
  for (const char c : text) found.set(static_cast<unsigned char>(c));
  return found;
}

// The symbols that the replacements of `level` are made of.
Symbols nextLevel(const Symbols& level, const Rules& rules) {
  Symbols next;
  for (std::size_t b = 0; b < 256; ++b) {
    if (!level.test(b)) continue;
    if (rules[b] == nullptr) {
      next.set(b);
    } else {
      next |= symbolsOf(*rules[b]);
    }
  }
  return next;
}

// Steps 1 to N - 1 must each leave a branch for the next: the symbols of
// levels 0 to N - 2 must keep the depth. Once a level brings no symbol that
// an earlier one had not, no later level does either.
bool everyStepLeavesABranch(std::string_view branch, const Rules& rules,
                            bool closed, std::uint64_t steps) {
  Symbols level = symbolsOf(branch);
  Symbols checked;
  for (std::uint64_t k = 0; k + 1 < steps; ++k) {
    const Symbols fresh = level & ~checked;
    if (fresh.none()) break;
    for (std::size_t b = 0; b < 256; ++b) {
      if (fresh.test(b) &&
          !keepsDepth(static_cast<unsigned char>(b), rules[b], closed)) {
        return false;
      }
    }
    checked |= level;
    level = nextLevel(level, rules);
  }
  return true;
}

// Every symbol that any level can hold, so that each replacement in the
// table is made of symbols in the table.
Symbols reachableSymbols(std::string_view branch, const Rules& rules) {
  Symbols level = symbolsOf(branch);
  Symbols seen;
  while ((level & ~seen).any()) {
    seen |= level;
    level = nextLevel(level, rules);
  }
  return seen;
}

// Gathers pieces into full chunks for the sink.
class Chunker {
 public:
  explicit Chunker(WordSink& sink)
      : sink_(sink), buffer_(StreamedRewrite::kPiece) {}
  Chunker(const Chunker&) = delete;
  Chunker& operator=(const Chunker&) = delete;

  void put(char c) {
    if (fill_ == buffer_.size()) flush();
    buffer_[fill_++] = c;
  }

  void put(const char* data, std::size_t n) {
    while (n > 0) {
      if (fill_ == buffer_.size()) flush();
      const std::size_t m = std::min(n, buffer_.size() - fill_);
      std::memcpy(buffer_.data() + fill_, data, m);
      fill_ += m;
      data += m;
      n -= m;
    }
  }

  // `count` copies of data[0, n), through blocks of whole copies.
  void repeat(const char* data, std::size_t n, std::uint64_t count) {
    constexpr std::size_t kBlock = 4096;
    if (n == 0) return;
    if (n > kBlock / 4 || count <= 4) {
      for (; count > 0; --count) put(data, n);
      return;
    }
    std::string block;
    const std::uint64_t perBlock = kBlock / n;
    for (std::uint64_t i = 0; i < perBlock; ++i) block.append(data, n);
    for (; count >= perBlock; count -= perBlock)
      put(block.data(), block.size());
    for (; count > 0; --count) put(data, n);
  }

  void flush() {
    if (fill_ == 0) return;
    sink_.write(std::string_view(buffer_.data(), fill_));
    fill_ = 0;
  }

 private:
  WordSink& sink_;
  std::vector<char> buffer_;
  std::size_t fill_ = 0;
};

}  // namespace

bool rewriteChangesNothing(const LSystem& grammar, std::int32_t from,
                           int ruleSetIndex) {
  const Rules rules = rulesOf(grammar, ruleSetIndex);
  const std::string_view word = grammar.word;
  const Size start = from < 0 ? 0 : static_cast<Size>(from);
  return start >= word.size() || replacesToItself(word, start, rules);
}

std::optional<StreamedRewrite> StreamedRewrite::plan(const LSystem& grammar,
                                                     std::int32_t from,
                                                     int ruleSetIndex,
                                                     std::uint64_t steps) {
  const Rules rules = rulesOf(grammar, ruleSetIndex);
  StreamedRewrite stream;
  stream.word_ = grammar.word;
  const Size n = stream.word_.size();
  stream.start_ = std::min(from < 0 ? 0 : static_cast<Size>(from), n);
  stream.end_ = branchEnd(stream.word_, stream.start_);
  const std::string_view branch =
      stream.word_.substr(stream.start_, stream.end_ - stream.start_);
  if (steps == 0 || branch.empty() ||
      replacesToItself(stream.word_, stream.start_, rules)) {
    return stream;
  }
  if (!everyStepLeavesABranch(branch, rules, stream.end_ < n, steps)) {
    return std::nullopt;
  }
  stream.steps_ = steps;
  if (!stream.takeReplacements(rules, reachableSymbols(branch, rules))) {
    return std::nullopt;
  }
  stream.findSettledParts();
  stream.buildTables();
  return stream;
}

bool StreamedRewrite::takeReplacements(const Rules& rules,
                                       const Symbols& symbols) {
  for (std::size_t b = 0; b < 256; ++b) {
    if (!symbols.test(b)) continue;
    const auto symbol = static_cast<unsigned char>(b);
    index_[b] = static_cast<int>(symbols_.size());
    symbols_.push_back(symbol);
    const std::string own(1, static_cast<char>(symbol));
    const std::string& replacement = rules[b] ? *rules[b] : own;
    settled_[b] = replacement == own;
    // Positions in the walk are 32 bits wide; a rule text this large is
    // left to the rewrite in memory.
    if (std::uint64_t{text_.size()} + replacement.size() >
        std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    replacement_[b] = {static_cast<std::uint32_t>(text_.size()),
                       static_cast<std::uint32_t>(replacement.size())};
    text_ += replacement;
  }
  return true;
}

void StreamedRewrite::findSettledParts() {
  settledFrom_.resize(text_.size());
  for (const unsigned char symbol : symbols_) {
    const Entry r = replacement_[symbol];
    if (!settled_[symbol]) {
      // The symbol once among settled ones ("a" to "+a-"): r^d(a) is
      // d times the prefix, then a, then d times the suffix.
      int self = -1;
      bool others = true;
      for (std::uint32_t p = 0; p < r.length; ++p) {
        const auto c = static_cast<unsigned char>(text_[r.offset + p]);
        if (c == symbol && self < 0) {
          self = static_cast<int>(p);
        } else {
          others = others && settled_[c];
        }
      }
      if (others) selfAt_[symbol] = self;
    }
    bool settled = true;
    for (std::uint32_t p = r.offset + r.length; p-- > r.offset;) {
      settled = settled && settled_[static_cast<unsigned char>(text_[p])];
      settledFrom_[p] = settled;
    }
  }
}

void StreamedRewrite::buildTables() {
  const std::size_t k = symbols_.size();
  // At its final size from the start: growing by doubling would take twice
  // the budget.
  tableText_.reserve(kTableBudget);
  tableText_.assign(symbols_.begin(), symbols_.end());
  for (std::size_t i = 0; i < k; ++i) {
    tables_.push_back({static_cast<std::uint32_t>(i), 1});
  }
  levels_ = 1;
  std::vector<std::uint64_t> sizes(k);
  while (levels_ <= steps_) {
    const std::size_t base = tables_.size() - k;  // the last level's
    const Entry* const previous = &tables_[base];
    std::uint64_t total = 0;
    std::uint64_t longest = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const Entry r = replacement_[symbols_[i]];
      std::uint64_t size = 0;
      for (std::uint32_t p = r.offset; p < r.offset + r.length; ++p) {
        const auto child = static_cast<unsigned char>(text_[p]);
        size += previous[index_[child]].length;
      }
      sizes[i] = size;
      total += size;
      longest = std::max(longest, size);
    }
    if (longest > kLongestExpansion ||
        tableText_.size() + total + (tables_.size() + k) * sizeof(Entry) >
            kTableBudget) {
      break;
    }
    for (std::size_t i = 0; i < k; ++i) {
      const auto offset = static_cast<std::uint32_t>(tableText_.size());
      const Entry r = replacement_[symbols_[i]];
      // Within the budget, checked above: it fits a size_t.
      tableText_.resize(tableText_.size() + static_cast<std::size_t>(sizes[i]));
      char* out = &tableText_[offset];
      for (std::uint32_t p = r.offset; p < r.offset + r.length; ++p) {
        const Entry child =
            tables_[base + static_cast<std::size_t>(
                               index_[static_cast<unsigned char>(text_[p])])];
        std::memcpy(out, tableText_.data() + child.offset, child.length);
        out += child.length;
      }
      tables_.push_back({offset, static_cast<std::uint32_t>(sizes[i])});
    }
    ++levels_;
    // Each level is made from the one below alone: a level that repeats
    // one p levels below repeats with period p forever.
    const std::size_t top = levels_ - 1;
    for (std::size_t p = 1; p <= kLongestPeriod && p <= top; ++p) {
      if (sameLevels(top, top - p)) {
        period_ = p;
        return;
      }
    }
  }
}

bool StreamedRewrite::sameLevels(std::size_t a, std::size_t b) const {
  const std::size_t k = symbols_.size();
  for (std::size_t i = 0; i < k; ++i) {
    const Entry x = tables_[a * k + i];
    const Entry y = tables_[b * k + i];
    if (x.length != y.length ||
        std::memcmp(tableText_.data() + x.offset, tableText_.data() + y.offset,
                    x.length) != 0) {
      return false;
    }
  }
  return true;
}

// Depth-first expansion of symbols through the replacements. The stack
// holds, per level being walked, the replacement's remaining symbols; runs
// of identical frames on consecutive levels (as a rule like "a:ab" makes)
// are kept as one frame with a count, so that such a chain costs no memory
// per level.
class StreamedRewrite::Walk {
 public:
  Walk(const StreamedRewrite& plan, Chunker& out) : plan_(plan), out_(out) {}

  void expand(unsigned char symbol, std::uint64_t depth) {
    place(symbol, depth);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (plan_.settledFrom_[top.pos]) {
        // What is left of each frame of the run never changes: the same
        // symbols, once per frame.
        out_.repeat(plan_.text_.data() + top.pos, top.end - top.pos, top.count);
        stack_.pop_back();
        continue;
      }
      const auto child = static_cast<unsigned char>(plan_.text_[top.pos]);
      const std::uint64_t childDepth = top.depth;
      const std::uint32_t next = top.pos + 1;
      if (next == top.end) {
        // The frame's last symbol takes the frame's place.
        if (top.count == 1) {
          stack_.pop_back();
        } else {
          --top.count;
          ++top.depth;
        }
      } else if (top.count == 1) {
        top.pos = next;
        if (stack_.size() >= 2) {
          Frame& below = stack_[stack_.size() - 2];
          if (below.pos == next && below.end == top.end &&
              below.depth == childDepth + 1) {
            below.depth = childDepth;
            ++below.count;
            stack_.pop_back();
          }
        }
      } else {
        // The run's top frame moves on and leaves the run.
        --top.count;
        ++top.depth;
        const std::uint32_t end = top.end;
        stack_.push_back({childDepth, next, end, 1});
      }
      place(child, childDepth);
    }
  }

 private:
  struct Frame {
    std::uint64_t depth;  // levels left below the frame's symbols
    std::uint32_t pos;    // its next symbol, in text_
    std::uint32_t end;
    std::uint64_t count;  // frames in the run: depths depth .. depth+count-1
  };

  // Writes r^depth(symbol) when the tables hold it or the symbol never
  // changes; otherwise pushes its replacement for the walk.
  void place(unsigned char symbol, std::uint64_t depth) {
    const std::uint64_t levels = plan_.levels_;
    unsigned unitSteps = 0;
    for (;;) {
      if (depth < levels || plan_.period_ != 0) {
        std::uint64_t level = depth;
        if (depth >= levels) {
          const std::uint64_t base = levels - 1 - plan_.period_;
          level = base + (depth - base) % plan_.period_;
        }
        const Entry e =
            plan_.tables_[static_cast<std::size_t>(level) *
                              plan_.symbols_.size() +
                          static_cast<std::size_t>(plan_.index_[symbol])];
        if (e.length == 1) {
          out_.put(plan_.tableText_[e.offset]);
        } else {
          out_.put(plan_.tableText_.data() + e.offset, e.length);
        }
        return;
      }
      if (plan_.settled_[symbol]) {
        out_.put(static_cast<char>(symbol));
        return;
      }
      const Entry r = plan_.replacement_[symbol];
      if (r.length == 0) return;
      if (const int self = plan_.selfAt_[symbol]; self >= 0) {
        const std::uint64_t level = levels - 1;
        const char* const text = plan_.text_.data() + r.offset;
        const auto at = static_cast<std::uint32_t>(self);
        out_.repeat(text, at, depth - level);
        place(symbol, level);
        out_.repeat(text + at + 1, r.length - at - 1, depth - level);
        return;
      }
      if (r.length == 1) {
        // A chain of one-symbol replacements: after 256 links it runs
        // round a cycle, and whole turns of it change nothing.
        if (++unitSteps > 256) {
          std::uint64_t cycle = 1;
          for (auto s = next(symbol); s != symbol; s = next(s)) ++cycle;
          depth = levels + (depth - levels) % cycle;
          unitSteps = 0;
        }
        symbol = next(symbol);
        --depth;
        continue;
      }
      const std::uint32_t end = r.offset + r.length;
      if (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.pos == r.offset && top.end == end && top.depth == depth) {
          top.depth = depth - 1;
          ++top.count;
          return;
        }
      }
      stack_.push_back({depth - 1, r.offset, end, 1});
      return;
    }
  }

  unsigned char next(unsigned char symbol) const {
    return static_cast<unsigned char>(
        plan_.text_[plan_.replacement_[symbol].offset]);
  }

  const StreamedRewrite& plan_;
  Chunker& out_;
  std::vector<Frame> stack_;
};

void StreamedRewrite::write(WordSink& sink) const {
  Chunker out(sink);
  out.put(word_.data(), start_);
  const std::string_view branch = word_.substr(start_, end_ - start_);
  if (steps_ == 0) {
    out.put(branch.data(), branch.size());
  } else {
    Walk walk(*this, out);
    for (const char c : branch) {
      walk.expand(static_cast<unsigned char>(c), steps_);
    }
  }
  out.put(word_.data() + end_, word_.size() - end_);
  out.flush();
}

LengthCounts StreamedRewrite::counts() const {
  LengthCounts counts;
  counts.steps = steps_;
  if (steps_ == 0) {
    counts.fixed = word_.size();
    return counts;
  }
  // Each changing symbol's place among them.
  std::array<std::size_t, 256> place{};
  std::size_t changing = 0;
  for (const unsigned char symbol : symbols_) {
    if (!settled_[symbol]) place[symbol] = changing++;
  }
  counts.times.assign(changing, std::vector<std::uint32_t>(changing, 0));
  counts.settled.assign(changing, 0);
  counts.weight.assign(changing, 0);
  for (const unsigned char symbol : symbols_) {
    if (settled_[symbol]) continue;
    const Entry r = replacement_[symbol];
    const std::size_t i = place[symbol];
    for (std::uint32_t p = r.offset; p < r.offset + r.length; ++p) {
      const auto c = static_cast<unsigned char>(text_[p]);
      if (settled_[c]) {
        ++counts.settled[i];
      } else {
        ++counts.times[i][place[c]];
      }
    }
  }
  std::array<std::uint64_t, 256> occurrences{};
  for (Size i = start_; i < end_; ++i) {
    ++occurrences[static_cast<unsigned char>(word_[i])];
  }
  counts.fixed = start_ + (word_.size() - end_);
  for (std::size_t b = 0; b < 256; ++b) {
    if (occurrences[b] == 0) continue;
    if (settled_[b]) {
      counts.fixed += occurrences[b];
    } else {
      counts.weight[place[b]] += occurrences[b];
    }
  }
  return counts;
}

Natural StreamedRewrite::length(
    const std::function<void(std::uint64_t)>& onLevel) const {
  return lengthOf<Natural>(counts(), onLevel);
}

}  // namespace sprout
