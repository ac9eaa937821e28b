#include "modules/Derivation.h"

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sprout::modules {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::string describe(const Word& word, std::size_t i) {
  Word one;
  one.push(word.symbols[i], word.parameters(i), word.parameterCount(i), 0);
  return print(one);
}

// The partner of each bracket, or kNone for one without a partner.
std::vector<std::size_t> partners(const std::string& symbols) {
  std::vector<std::size_t> out(symbols.size(), kNone);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i] == '[') {
      open.push_back(i);
    } else if (symbols[i] == ']' && !open.empty()) {
      out[i] = open.back();
      out[open.back()] = i;
      open.pop_back();
    }
  }
  return out;
}

bool same(const Pattern& p, const Word& word, std::size_t i) {
  return word.symbols[i] == p.symbol && word.parameterCount(i) == p.arity;
}

void bind(const Pattern& p, const Word& word, std::size_t i, double* bindings) {
  const double* values = word.parameters(i);
  for (std::uint32_t k = 0; k < p.arity; ++k)
    bindings[p.firstSlot + k] = values[k];
}

// Finds one rewrite's production for each module and writes its successor.
class Rewriter {
 public:
  Rewriter(const ModuleText& text, const RuleSet& set, std::uint64_t seed)
      : text_(text), set_(set), seed_(seed), bindings_(set.slots + 1) {}

  // Call before a word with contexts is rewritten.
  void prepare(const Word& word) {
    if (set_.contexts) partner_ = partners(word.symbols);
  }

  // Appends the successor of module i to `out` and returns true, or
  // returns false when no production applies.
  bool apply(const Word& word, std::size_t i, std::uint64_t step, Word& out) {
    const auto& candidates =
        set_.bySymbol[static_cast<unsigned char>(word.symbols[i])];
    if (candidates.empty()) return false;
    const Production* chosen = nullptr;
    const double* bindings = nullptr;
    if (!set_.weights) {
      for (const std::uint32_t c : candidates) {
        const Production& p = set_.productions[c];
        if (matches(p, word, i, bindings)) {
          chosen = &p;
          break;
        }
      }
    } else {
      chosen = choose(candidates, word, i, step);
      if (chosen != nullptr) matches(*chosen, word, i, bindings);
    }
    if (chosen == nullptr) return false;
    const std::uint64_t origin = word.origins[i];
    for (std::size_t j = 0; j < chosen->successor.size(); ++j) {
      const Product& product = chosen->successor[j];
      const std::size_t n = product.parameters.size();
      for (std::size_t k = 0; k < n; ++k) {
        const double v = product.parameters[k].evaluate(bindings);
        if (!std::isfinite(v)) {
          throw DerivationError("step " + std::to_string(step) + ", module " +
                                describe(word, i) +
                                ": a parameter that is not finite");
        }
        out.values.push_back(v);
      }
      out.symbols.push_back(product.symbol);
      out.first.push_back(static_cast<std::uint32_t>(out.values.size()));
      out.origins.push_back(childOrigin(origin, j));
    }
    return true;
  }

 private:
  // Whether production p applies to module i; if so, `bindings` holds its
  // names' values.
  bool matches(const Production& p, const Word& word, std::size_t i,
               const double*& bindings) {
    if (word.parameterCount(i) != p.predecessor.arity) return false;
    if (p.left.empty() && p.right.empty()) {
      // The predecessor's names are the first slots: read them in place.
      bindings = word.parameters(i);
    } else {
      double* b = bindings_.data();
      bind(p.predecessor, word, i, b);
      if (!matchLeft(p, word, i, b) || !matchRight(p, word, i, b)) return false;
      bindings = b;
    }
    return !p.condition || p.condition->evaluate(bindings) != 0.0;
  }

  // Walking left along the path to the root: over ignored symbols and "[",
  // and over whole branches that end before the module.
  bool matchLeft(const Production& p, const Word& word, std::size_t i,
                 double* bindings) const {
    std::size_t j = i;
    for (std::size_t k = p.left.size(); k-- > 0;) {
      for (;;) {
        if (j == 0) return false;
        --j;
        const char c = word.symbols[j];
        if (c == ']') {
          if (partner_[j] == kNone) return false;
          j = partner_[j];
          continue;
        }
        if (c == '[' || text_.ignored(c)) continue;
        break;
      }
      if (!same(p.left[k], word, j)) return false;
      bind(p.left[k], word, j, bindings);
    }
    return true;
  }

  // Walking right: over ignored symbols and whole branches, unless the
  // context names "[" itself; a "]" of the context skips the rest of the
  // branch it is in. The end of the module's own branch is a mismatch.
  bool matchRight(const Production& p, const Word& word, std::size_t i,
                  double* bindings) const {
    const std::size_t n = word.size();
    std::size_t j = i + 1;
    for (const Pattern& q : p.right) {
      if (q.symbol == '[') {
        while (j < n && word.symbols[j] != '[' && word.symbols[j] != ']' &&
               text_.ignored(word.symbols[j])) {
          ++j;
        }
        if (j >= n || word.symbols[j] != '[') return false;
        ++j;
        continue;
      }
      if (q.symbol == ']') {
        for (int depth = 0;; ++j) {
          if (j >= n) return false;
          const char c = word.symbols[j];
          if (c == '[') {
            ++depth;
          } else if (c == ']' && depth-- == 0) {
            break;
          }
        }
        ++j;
        continue;
      }
      for (;;) {
        if (j >= n) return false;
        const char c = word.symbols[j];
        if (c == '[') {
          if (partner_[j] == kNone) return false;
          j = partner_[j] + 1;
          continue;
        }
        if (c == ']') return false;
        if (text_.ignored(c)) {
          ++j;
          continue;
        }
        break;
      }
      if (!same(q, word, j)) return false;
      bind(q, word, j, bindings);
      ++j;
    }
    return true;
  }

  const Production* choose(const std::vector<std::uint32_t>& candidates,
                           const Word& word, std::size_t i,
                           std::uint64_t step) {
    applicable_.clear();
    double total = 0.0;
    for (const std::uint32_t c : candidates) {
      const Production& p = set_.productions[c];
      const double* bindings = nullptr;
      if (matches(p, word, i, bindings)) {
        applicable_.push_back(&p);
        total += p.weight.value_or(1.0);
      }
    }
    if (applicable_.empty() || !(total > 0.0)) return nullptr;
    const std::uint64_t u = draw(seed_, step, word.origins[i]);
    const double target = static_cast<double>(u >> 11) * 0x1p-53 * total;
    double sum = 0.0;
    const Production* last = nullptr;
    for (const Production* p : applicable_) {
      const double w = p->weight.value_or(1.0);
      if (w > 0.0) last = p;
      sum += w;
      if (target < sum) return p;
    }
    return last;
  }

  const ModuleText& text_;
  const RuleSet& set_;
  std::uint64_t seed_;
  std::vector<double> bindings_;
  std::vector<std::size_t> partner_;
  std::vector<const Production*> applicable_;
};

const RuleSet& ruleSet(const ModuleText& text, std::size_t index) {
  if (index >= text.ruleSets.size()) {
    throw std::out_of_range("no rule set " + std::to_string(index) +
                            " (the text has " +
                            std::to_string(text.ruleSets.size()) + ")");
  }
  return text.ruleSets[index];
}

}  // namespace

std::size_t branchEnd(const Word& word, std::size_t from) {
  std::size_t depth = 0;
  for (std::size_t i = from; i < word.size(); ++i) {
    if (word.symbols[i] == '[') {
      ++depth;
    } else if (word.symbols[i] == ']') {
      if (depth == 0) return i;
      --depth;
    }
  }
  return word.size();
}

namespace {

// Rewrites modules [begin, end) of `word`, copying the rest; `end` becomes
// the end of what they grew into.
Word rewriteSpan(const ModuleText& text, const Word& word, const Derive& how,
                 std::uint64_t step, std::size_t begin, std::size_t& end) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  Rewriter rewriter(text, set, how.seed);
  rewriter.prepare(word);
  Word out;
  out.symbols.reserve(word.size() * 2);
  out.first.reserve(word.size() * 2 + 1);
  out.origins.reserve(word.size() * 2);
  out.values.reserve(word.values.size() * 2);
  // The budget bounds the whole word, the modules after the branch too.
  const std::size_t after = word.size() - end;
  const auto bounded = [&] {
    if (out.size() + after > how.budget) {
      throw DerivationError("step " + std::to_string(step) +
                            ": the word passes the budget of " +
                            std::to_string(how.budget) + " modules in memory");
    }
  };
  out.append(word, 0, begin);
  bounded();
  for (std::size_t i = begin; i < end; ++i) {
    if (!rewriter.apply(word, i, step, out)) {
      out.push(word.symbols[i], word.parameters(i), word.parameterCount(i),
               word.origins[i]);
    }
    bounded();
  }
  const std::size_t grown = out.size();
  out.append(word, end, word.size());
  end = grown;
  return out;
}

}  // namespace

Word rewrite(const ModuleText& text, const Word& word, const Derive& how,
             std::uint64_t step) {
  const std::size_t from = std::min(how.from, word.size());
  std::size_t end = branchEnd(word, from);
  return rewriteSpan(text, word, how, step, from, end);
}

Word derive(const ModuleText& text, const Derive& how, std::uint64_t steps) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  Word word = text.axiom;
  const std::size_t from = std::min(how.from, word.size());
  std::size_t end = branchEnd(word, from);
  for (std::uint64_t k = 1; k <= steps; ++k) {
    Word next = rewriteSpan(text, word, how, k, from, end);
    // Without weights a step depends on symbols and values alone, so a word
    // that one step left as it was stays so.
    const bool still = !set.weights && next == word;
    word = std::move(next);
    if (still) break;
  }
  return word;
}

bool streamable(const ModuleText& text, std::size_t index) {
  return !ruleSet(text, index).contexts;
}

namespace {

class Printer {
 public:
  explicit Printer(TextSink& sink) : sink_(sink) {
    buffer_.reserve(kPiece + 256);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() = default;

  void module(const Word& word, std::size_t i) {
    buffer_.push_back(word.symbols[i]);
    const std::size_t n = word.parameterCount(i);
    if (n > 0) {
      const double* p = word.parameters(i);
      buffer_.push_back('(');
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) buffer_.push_back(',');
        printNumber(p[k], buffer_);
      }
      buffer_.push_back(')');
    }
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    if (!buffer_.empty()) sink_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  TextSink& sink_;
  std::string buffer_;
};

}  // namespace

void stream(const ModuleText& text, const Word& word, const Derive& how,
            std::uint64_t steps, TextSink& sink) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  if (set.contexts) {
    throw std::invalid_argument(
        "a rule set with contexts is derived in memory, not streamed");
  }
  Rewriter rewriter(text, set, how.seed);
  Printer printer(sink);
  const std::size_t from = std::min(how.from, word.size());
  const std::size_t end = branchEnd(word, from);
  for (std::size_t i = 0; i < from; ++i) printer.module(word, i);

  // Depth first: frames[d] holds the successor being walked at depth d,
  // the modules of step d + 1. A module that no production replaces is
  // printed at once: without contexts nothing will replace it later either,
  // as its symbol and values stay.
  struct Frame {
    Word children;
    std::size_t next = 0;
  };
  // A deque: growing it keeps the parent frame's word in place.
  std::deque<Frame> frames;
  const auto enter = [&](const Word& parent, std::size_t i, std::size_t depth) {
    if (frames.size() <= depth) frames.emplace_back();
    Frame& f = frames[depth];
    f.children.symbols.clear();
    f.children.values.clear();
    f.children.origins.clear();
    f.children.first.resize(1);
    f.next = 0;
    return rewriter.apply(parent, i, depth + 1, f.children);
  };
  for (std::size_t i = from; i < end; ++i) {
    if (steps == 0 || !enter(word, i, 0)) {
      printer.module(word, i);
      continue;
    }
    std::size_t top = 0;  // frames [0, top] are being walked
    for (;;) {
      Frame& f = frames[top];
      if (f.next == f.children.size()) {
        if (top == 0) break;
        --top;
        continue;
      }
      const std::size_t k = f.next++;
      if (top + 1 == steps || !enter(f.children, k, top + 1)) {
        printer.module(frames[top].children, k);
      } else {
        ++top;
      }
    }
  }
  for (std::size_t i = end; i < word.size(); ++i) printer.module(word, i);
  printer.flush();
}

namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b, bool& saturated) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    saturated = true;
    return std::numeric_limits<std::uint64_t>::max();
  }
  return r;
}

std::uint64_t multiply(std::uint64_t a, std::uint64_t b, bool& saturated) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) {
    saturated = true;
    return std::numeric_limits<std::uint64_t>::max();
  }
  return r;
}

using Matrix = std::vector<std::vector<std::uint64_t>>;

Matrix product(const Matrix& a, const Matrix& b, bool& saturated) {
  const std::size_t n = a.size();
  Matrix out(n, std::vector<std::uint64_t>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      if (a[i][k] == 0) continue;
      for (std::size_t j = 0; j < n; ++j) {
        if (b[k][j] == 0) continue;
        out[i][j] =
            add(out[i][j], multiply(a[i][k], b[k][j], saturated), saturated);
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> moduleCount(const ModuleText& text,
                                         const Word& word, const Derive& how,
                                         std::uint64_t steps,
                                         bool* saturatedOut) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  if (set.contexts || set.conditions || set.weights) return std::nullopt;
  // A module's kind: its symbol and parameter count, which alone pick its
  // production here. Kinds are numbered as they are met.
  std::map<std::pair<char, std::size_t>, std::size_t> kinds;
  std::vector<std::vector<std::size_t>> successors;  // by kind
  std::vector<std::pair<char, std::size_t>> pending;
  const auto kindOf = [&](char symbol, std::size_t arity) {
    const auto [it, added] =
        kinds.emplace(std::make_pair(symbol, arity), kinds.size());
    if (added) {
      successors.emplace_back();
      pending.emplace_back(symbol, arity);
    }
    return it->second;
  };
  const std::size_t from = std::min(how.from, word.size());
  const std::size_t end = branchEnd(word, from);
  std::vector<std::size_t> start;
  for (std::size_t i = from; i < end; ++i) {
    start.push_back(kindOf(word.symbols[i], word.parameterCount(i)));
  }
  while (!pending.empty()) {
    const auto [symbol, arity] = pending.back();
    pending.pop_back();
    const std::size_t kind = kinds.at({symbol, arity});
    const Production* chosen = nullptr;
    for (const std::uint32_t c :
         set.bySymbol[static_cast<unsigned char>(symbol)]) {
      if (set.productions[c].predecessor.arity == arity) {
        chosen = &set.productions[c];
        break;
      }
    }
    std::vector<std::size_t> next;
    if (chosen == nullptr) {
      next.push_back(kind);
    } else {
      for (const Product& p : chosen->successor) {
        next.push_back(kindOf(p.symbol, p.parameters.size()));
      }
    }
    successors[kind] = std::move(next);
  }
  const std::size_t n = kinds.size();
  bool saturated = false;
  // counts[k]: modules of kind k in the word; one step moves each to its
  // successor's kinds. Few steps are stepped, many use matrix powers.
  std::vector<std::uint64_t> counts(n, 0);
  for (const std::size_t k : start) counts[k] = add(counts[k], 1, saturated);
  if (steps <= 4 * n + 64) {
    for (std::uint64_t s = 0; s < steps; ++s) {
      std::vector<std::uint64_t> next(n, 0);
      for (std::size_t k = 0; k < n; ++k) {
        if (counts[k] == 0) continue;
        for (const std::size_t t : successors[k]) {
          next[t] = add(next[t], counts[k], saturated);
        }
      }
      counts = std::move(next);
    }
  } else {
    // An entry that saturates is at least 2^64 - 1 in truth, and stays so
    // through every later product: it matters only where it meets a kind
    // the word holds, which the last sum below flags.
    bool ignored = false;
    Matrix step(n, std::vector<std::uint64_t>(n, 0));
    for (std::size_t k = 0; k < n; ++k) {
      for (const std::size_t t : successors[k])
        step[k][t] = add(step[k][t], 1, ignored);
    }
    Matrix power(n, std::vector<std::uint64_t>(n, 0));
    for (std::size_t k = 0; k < n; ++k) power[k][k] = 1;
    for (std::uint64_t e = steps; e > 0; e >>= 1) {
      if ((e & 1) != 0) power = product(power, step, ignored);
      if (e > 1) step = product(step, step, ignored);
    }
    std::vector<std::uint64_t> next(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t t = 0; t < n; ++t) {
        next[t] = add(next[t], multiply(counts[k], power[k][t], saturated),
                      saturated);
      }
    }
    counts = std::move(next);
  }
  std::uint64_t total = from + (word.size() - end);
  for (const std::uint64_t c : counts) total = add(total, c, saturated);
  // A saturated matrix entry is 2^64 - 1 and keeps the total there.
  saturated = saturated || total == std::numeric_limits<std::uint64_t>::max();
  if (saturatedOut != nullptr) *saturatedOut = saturated;
  return total;
}

}  // namespace sprout::modules
