#include "modules/Derivation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sprout::modules {

namespace {

std::string describe(const Word& word, std::size_t i) {
  Word one;
  one.push(word.symbols[i], word.parameters(i), word.parameterCount(i), 0);
  return print(one);
}

// The partner of each bracket, or kNone32 for one without a partner.
constexpr std::uint32_t kNone32 = std::numeric_limits<std::uint32_t>::max();

std::vector<std::uint32_t> partners(const std::string& symbols) {
  std::vector<std::uint32_t> out(symbols.size(), kNone32);
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i] == '[') {
      open.push_back(static_cast<std::uint32_t>(i));
    } else if (symbols[i] == ']' && !open.empty()) {
      out[i] = open.back();
      out[open.back()] = static_cast<std::uint32_t>(i);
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

// Writes the modules of a word through pointers: each array of the word is
// kept sized ahead of what was written, in room that grows by doubling, and
// cut back to what was written when the writer goes. So a module costs its
// stores, not a check of room in each array.
class Output {
 public:
  // `ahead`: the modules and parameters the arrays grow by past what is
  // asked, for a writer of many modules.
  explicit Output(Word& word, std::size_t ahead = 0)
      : word_(word),
        ahead_(ahead),
        modules_(word.size()),
        values_(word.values.size()) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { trim(); }

  std::size_t modules() const { return modules_; }
  std::size_t values() const { return values_; }

  // Room for `modules` modules and `values` parameters more. The arrays
  // grow by a little at a time within the room they hold (which doubles,
  // as a vector's does): the zeros they are filled with are still in the
  // cache when the modules are written over them.
  void reserve(std::size_t modules, std::size_t values) {
    if (modules_ + modules > word_.symbols.size()) {
      const std::size_t size = modules_ + modules + ahead_;
      if (size > word_.symbols.capacity()) {
        const std::size_t room = std::max(size, 2 * word_.symbols.capacity());
        word_.symbols.reserve(room);
        word_.first.reserve(room + 1);
        word_.origins.reserve(room);
      }
      word_.symbols.resize(size);
      word_.first.resize(size + 1);
      word_.origins.resize(size);
    }
    if (values_ + values > word_.values.size()) {
      const std::size_t size = values_ + values + ahead_;
      if (size > word_.values.capacity()) {
        word_.values.reserve(std::max(size, 2 * word_.values.capacity()));
      }
      word_.values.resize(size);
    }
  }
  // Where the next module's symbol, parameters' end, origin and
  // parameters go; valid until the next reserve().
  char* symbols() { return word_.symbols.data() + modules_; }
  std::uint32_t* ends() { return word_.first.data() + modules_ + 1; }
  std::uint64_t* origins() { return word_.origins.data() + modules_; }
  double* parameters() { return word_.values.data() + values_; }
  // Counts `modules` and `values` written.
  void wrote(std::size_t modules, std::size_t values) {
    modules_ += modules;
    values_ += values;
  }

  // Module i of `word`, as it is.
  void copy(const Word& word, std::size_t i) {
    const std::uint32_t from = word.first[i];
    const std::size_t p = word.first[i + 1] - from;
    reserve(1, p);
    *symbols() = word.symbols[i];
    *origins() = word.origins[i];
    double* v = parameters();
    for (std::size_t k = 0; k < p; ++k) v[k] = word.values[from + k];
    wrote(1, p);
    *(ends() - 1) = static_cast<std::uint32_t>(values_);
  }

  // Modules [begin, end) of `word`, as they are.
  void copy(const Word& word, std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    const std::size_t n = end - begin;
    const std::uint32_t from = word.first[begin];
    const std::size_t p = word.first[end] - from;
    if (n > kLong) {
      copyLong(word, begin, end);
      return;
    }
    reserve(n, p);
    // The starts move by what this word held before them, modulo 2^32 as
    // each start is kept.
    const std::uint32_t shift = static_cast<std::uint32_t>(values_) - from;
    char* s = symbols();
    std::uint32_t* f = ends();
    std::uint64_t* o = origins();
    const char* symbolsFrom = word.symbols.data() + begin;
    const std::uint32_t* endsFrom = word.first.data() + begin + 1;
    const std::uint64_t* originsFrom = word.origins.data() + begin;
    if (n <= kShort) {
      // A few modules: a call of memcpy costs more than their stores.
      for (std::size_t k = 0; k < n; ++k) {
        s[k] = symbolsFrom[k];
        f[k] = endsFrom[k] + shift;
        o[k] = originsFrom[k];
      }
    } else {
      std::memcpy(s, symbolsFrom, n);
      std::memcpy(o, originsFrom, n * sizeof(std::uint64_t));
      for (std::size_t k = 0; k < n; ++k) f[k] = endsFrom[k] + shift;
    }
    const double* valuesFrom = word.values.data() + from;
    double* v = parameters();
    if (p <= kShort) {
      for (std::size_t k = 0; k < p; ++k) v[k] = valuesFrom[k];
    } else {
      std::memcpy(v, valuesFrom, p * sizeof(double));
    }
    wrote(n, p);
  }

 private:
  // Many modules: the arrays are cut back to what was written and the
  // modules appended, so that their room is written once, not zeroed
  // first.
  void copyLong(const Word& word, std::size_t begin, std::size_t end) {
    trim();
    const std::uint32_t from = word.first[begin];
    const std::uint32_t shift =
        static_cast<std::uint32_t>(word_.values.size()) - from;
    word_.symbols.append(word.symbols, begin, end - begin);
    word_.origins.insert(word_.origins.end(), word.origins.data() + begin,
                         word.origins.data() + end);
    word_.values.insert(word_.values.end(), word.values.data() + from,
                        word.values.data() + word.first[end]);
    const std::size_t at = word_.first.size();
    word_.first.insert(word_.first.end(), word.first.data() + begin + 1,
                       word.first.data() + end + 1);
    if (shift != 0) {
      std::uint32_t* f = word_.first.data() + at;
      for (std::size_t k = 0; k < end - begin; ++k) f[k] += shift;
    }
    modules_ = word_.symbols.size();
    values_ = word_.values.size();
  }
  void trim() {
    word_.symbols.resize(modules_);
    word_.first.resize(modules_ + 1);
    word_.origins.resize(modules_);
    word_.values.resize(values_);
  }

  static constexpr std::size_t kShort = 16;
  static constexpr std::size_t kLong = 256;
  Word& word_;
  std::size_t ahead_;
  std::size_t modules_;
  std::size_t values_;
};

// Finds one rewrite's production for each module and writes its successor.
class Rewriter {
  // The productions of a symbol, in text order.
  struct Candidates {
    const std::uint32_t* list = nullptr;
    std::uint32_t count = 0;
  };

 public:
  Rewriter(const ModuleText& text, const RuleSet& set, std::uint64_t seed)
      : text_(text),
        set_(set),
        seed_(seed),
        bindings_(set.slots + 1),
        plans_(set.productions.size(), kNone32) {
    for (const Production& p : set.productions) {
      left_ = left_ || !p.left.empty();
      for (const Pattern& q : p.right) {
        (q.symbol == '[' ? open_ : q.symbol == ']' ? close_ : right_) = true;
      }
    }
    // The lists of the symbols that have productions, one load away for the
    // whole derivation: the work of the productions, not of 256 symbols,
    // and the tables start as zeros.
    for (const Production& p : set.productions) {
      const auto c = static_cast<unsigned char>(p.predecessor.symbol);
      const std::vector<std::uint32_t>& list = set.bySymbol[c];
      candidates_[c] = {list.data(), static_cast<std::uint32_t>(list.size())};
      // One production without contexts or a condition, that a draw takes
      // whenever it applies: it is taken by the parameter count alone.
      if (list.size() == 1 && !set.contexts && !p.condition &&
          (!set.weights || p.weight.value_or(1.0) > 0.0)) {
        direct_[c] = {list[0] + 1, p.predecessor.arity};
      }
      std::size_t values = 0;
      for (const Product& product : p.successor) {
        values += product.parameters.size();
      }
      most_[c].modules = std::max(most_[c].modules, p.successor.size());
      most_[c].values = std::max(most_[c].values, values);
      successorModules_ += p.successor.size();
      successorValues_ += values;
    }
  }

  // The most modules, and parameters besides the module's own, that a
  // module of a symbol becomes.
  // (A module stays as it is where none of its productions applies, so
  // it is at least one module.)
  struct Most {
    std::size_t modules = 0;
    std::size_t values = 0;
  };
  Most most(char symbol) const {
    return most_[static_cast<unsigned char>(symbol)];
  }

  // Whether some production has `symbol` as its predecessor: a module of
  // any other symbol is copied as it is.
  bool rewrites(char symbol) const {
    return candidates_[static_cast<unsigned char>(symbol)].count != 0;
  }

  // Call before a word with contexts is rewritten. Every context is found
  // by one or two lookups in tables built here once for the word, so that a
  // step costs time linear in the word however far a context lies.
  void prepare(const Word& word) {
    if (!set_.contexts) return;
    const std::size_t n = word.size();
    if (n >= kNone32) {
      throw DerivationError("a word of " + std::to_string(n) +
                            " modules is too long to match contexts in");
    }
    const std::vector<std::uint32_t> partner = partners(word.symbols);
    const auto at = [](std::size_t i) { return static_cast<std::uint32_t>(i); };
    if (left_) {
      // leftOf[i]: the module a left context meets first walking left from
      // module i along the path to the root, over ignored symbols and "[",
      // and over whole branches that end before it; kNone32 where the walk
      // meets the start or a "]" without partner.
      leftOf_.assign(n, kNone32);
      for (std::size_t i = 1; i < n; ++i) {
        const std::size_t k = i - 1;
        const char c = word.symbols[k];
        if (c == ']') {
          leftOf_[i] = partner[k] == kNone32 ? kNone32 : leftOf_[partner[k]];
        } else if (c == '[' || text_.ignored(c)) {
          leftOf_[i] = leftOf_[k];
        } else {
          leftOf_[i] = at(k);
        }
      }
    }
    if (right_) {
      // rightFrom[j]: the first module at j or after that a right context
      // can name, over ignored symbols and whole branches; kNone32 past the
      // end of the branch or the word, or at a "[" without partner.
      rightFrom_.assign(n + 1, kNone32);
      for (std::size_t j = n; j-- > 0;) {
        const char c = word.symbols[j];
        if (c == '[') {
          rightFrom_[j] =
              partner[j] == kNone32 ? kNone32 : rightFrom_[partner[j] + 1];
        } else if (c == ']') {
          rightFrom_[j] = kNone32;
        } else if (text_.ignored(c)) {
          rightFrom_[j] = rightFrom_[j + 1];
        } else {
          rightFrom_[j] = at(j);
        }
      }
    }
    if (open_) {
      // openFrom[j]: the first module at j or after that is not an ignored
      // symbol (a bracket never is, here).
      openFrom_.assign(n + 1, at(n));
      for (std::size_t j = n; j-- > 0;) {
        const char c = word.symbols[j];
        openFrom_[j] =
            c != '[' && c != ']' && text_.ignored(c) ? openFrom_[j + 1] : at(j);
      }
    }
    if (close_) {
      // closeFrom[j]: the "]" that ends the branch module j is in, counted
      // from j; kNone32 where none does.
      closeFrom_.assign(n + 1, kNone32);
      for (std::size_t j = n; j-- > 0;) {
        const char c = word.symbols[j];
        if (c == ']') {
          closeFrom_[j] = at(j);
        } else if (c == '[') {
          closeFrom_[j] =
              partner[j] == kNone32 ? kNone32 : closeFrom_[partner[j] + 1];
        } else {
          closeFrom_[j] = closeFrom_[j + 1];
        }
      }
    }
  }

  // Appends the successor of module i to `out` and returns true, or
  // returns false when no production applies.
  bool apply(const Word& word, std::size_t i, std::uint64_t step, Word& out) {
    Output o(out);
    return apply(word, i, step, o);
  }
  bool apply(const Word& word, std::size_t i, std::uint64_t step, Output& out) {
    const Candidates candidates =
        candidates_[static_cast<unsigned char>(word.symbols[i])];
    if (candidates.count == 0) return false;
    std::uint32_t chosen = kNone32;
    const double* bindings = nullptr;
    const Direct direct = direct_[static_cast<unsigned char>(word.symbols[i])];
    if (direct.production != 0) {
      if (word.parameterCount(i) != direct.arity) return false;
      chosen = direct.production - 1;
      bindings = word.parameters(i);
    } else if (!set_.weights) {
      for (std::uint32_t k = 0; k < candidates.count; ++k) {
        const std::uint32_t c = candidates.list[k];
        if (matches(set_.productions[c], word, i, bindings)) {
          chosen = c;
          break;
        }
      }
    } else {
      chosen = choose(candidates, word, i, step, bindings);
    }
    if (chosen == kNone32) return false;
    const Plan& plan = planOf(chosen);
    const std::uint64_t origin = word.origins[i];
    const std::size_t n = plan.modules;
    out.reserve(n, plan.parameters);
    if (plan.parameters > 0) {
      double* v = out.parameters();
      const Expression* const* e = expressions_.data() + plan.firstExpression;
      for (std::uint32_t k = 0; k < plan.parameters; ++k) {
        v[k] = e[k]->evaluate(bindings);
        if (!std::isfinite(v[k])) {
          throw DerivationError("step " + std::to_string(step) + ", module " +
                                describe(word, i) +
                                ": a parameter that is not finite");
        }
      }
    }
    char* s = out.symbols();
    std::uint32_t* f = out.ends();
    std::uint64_t* o = out.origins();
    const char* symbols = symbols_.data() + plan.firstSymbol;
    const std::uint32_t* ends = ends_.data() + plan.firstSymbol;
    const auto valueStart = static_cast<std::uint32_t>(out.values());
    for (std::size_t j = 0; j < n; ++j) {
      s[j] = symbols[j];
      f[j] = valueStart + ends[j];
      o[j] = childOrigin(origin, j);
    }
    out.wrote(n, plan.parameters);
    return true;
  }

 private:
  // Whether production p applies to module i; if so, `bindings` holds its
  // names' values.
  bool matches(const Production& p, const Word& word, std::size_t i,
               const double*& bindings) {
    if (word.parameterCount(i) != p.predecessor.arity) return false;
    if (!set_.contexts) {
      bindings = word.parameters(i);
      return !p.condition || p.condition->evaluate(bindings) != 0.0;
    }
    return matchesInContext(p, word, i, bindings);
  }
  bool matchesInContext(const Production& p, const Word& word, std::size_t i,
                        const double*& bindings) {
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
      const std::uint32_t next = leftOf_[j];
      if (next == kNone32) return false;
      j = next;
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
        j = openFrom_[j];
        if (j >= n || word.symbols[j] != '[') return false;
        ++j;
        continue;
      }
      if (q.symbol == ']') {
        const std::uint32_t close = closeFrom_[j];
        if (close == kNone32) return false;
        j = std::size_t{close} + 1;
        continue;
      }
      const std::uint32_t next = rightFrom_[j];
      if (next == kNone32) return false;
      j = next;
      if (!same(q, word, j)) return false;
      bind(q, word, j, bindings);
      ++j;
    }
    return true;
  }

  // The production the seeded draw picks among those that apply to module
  // i, with `bindings` its names' values; kNone32 for none.
  std::uint32_t choose(const Candidates& candidates, const Word& word,
                       std::size_t i, std::uint64_t step,
                       const double*& bindings) {
    if (candidates.count == 1) {
      // One production alone: whatever the draw, it is taken when it
      // applies and its weight is positive (the running sum of one weight
      // exceeds any target below it, and it is the last positive one).
      const std::uint32_t c = candidates.list[0];
      const Production& p = set_.productions[c];
      if (!matches(p, word, i, bindings)) return kNone32;
      return p.weight.value_or(1.0) > 0.0 ? c : kNone32;
    }
    if (!set_.contexts && !set_.conditions) {
      return chooseByArity(candidates, word, i, step, bindings);
    }
    applicable_.clear();
    double total = 0.0;
    for (std::uint32_t k = 0; k < candidates.count; ++k) {
      const std::uint32_t c = candidates.list[k];
      const Production& p = set_.productions[c];
      const double* b = nullptr;
      if (matches(p, word, i, b)) {
        applicable_.push_back(c);
        total += p.weight.value_or(1.0);
      }
    }
    if (applicable_.empty() || !(total > 0.0)) return kNone32;
    // Weights each finite may sum past the largest double. Then every one
    // is scaled by the same power of two, exactly, so that n of them sum to
    // at most the largest double and the draw stays in proportion; a total
    // that is finite is used as it is, bit for bit.
    int shift = 0;
    if (!std::isfinite(total)) {
      for (std::size_t n = applicable_.size(); n > 0; n >>= 1) --shift;
      total = 0.0;
      for (const std::uint32_t c : applicable_) {
        total += std::ldexp(set_.productions[c].weight.value_or(1.0), shift);
      }
    }
    const std::uint64_t u = draw(seed_, step, word.origins[i]);
    const double target = static_cast<double>(u >> 11) * 0x1p-53 * total;
    double sum = 0.0;
    std::uint32_t last = kNone32;
    for (const std::uint32_t c : applicable_) {
      const double weight = set_.productions[c].weight.value_or(1.0);
      const double w = shift == 0 ? weight : std::ldexp(weight, shift);
      if (w > 0.0) last = c;
      sum += w;
      if (target < sum) {
        last = c;
        break;
      }
    }
    // The bindings of the one taken, found again: a later candidate's
    // contexts may have written over them.
    if (last != kNone32) matches(set_.productions[last], word, i, bindings);
    return last;
  }

  // Without contexts or conditions the productions that apply to a module
  // are those of its symbol and parameter count, and so are their weights
  // and total: worked out once for the last count met and drawn from with
  // the same sums, in the same order, as above.
  std::uint32_t chooseByArity(const Candidates& candidates, const Word& word,
                              std::size_t i, std::uint64_t step,
                              const double*& bindings) {
    const std::size_t arity = word.parameterCount(i);
    // Made when first drawn from: a rewrite of a few modules does not pay
    // for 256 of them.
    if (draws_.empty()) draws_.resize(256);
    Draws& d = draws_[static_cast<unsigned char>(word.symbols[i])];
    if (!d.built || d.arity != arity) {
      d.built = true;
      d.arity = arity;
      d.productions.clear();
      d.weights.clear();
      double total = 0.0;
      for (std::uint32_t k = 0; k < candidates.count; ++k) {
        const std::uint32_t c = candidates.list[k];
        const Production& p = set_.productions[c];
        if (p.predecessor.arity != arity) continue;
        d.productions.push_back(c);
        total += p.weight.value_or(1.0);
      }
      d.none = d.productions.empty() || !(total > 0.0);
      int shift = 0;
      if (!d.none && !std::isfinite(total)) {
        for (std::size_t n = d.productions.size(); n > 0; n >>= 1) --shift;
        total = 0.0;
        for (const std::uint32_t c : d.productions) {
          total += std::ldexp(set_.productions[c].weight.value_or(1.0), shift);
        }
      }
      for (const std::uint32_t c : d.productions) {
        const double weight = set_.productions[c].weight.value_or(1.0);
        d.weights.push_back(shift == 0 ? weight : std::ldexp(weight, shift));
      }
      d.total = total;
    }
    if (d.none) return kNone32;
    const std::uint64_t u = draw(seed_, step, word.origins[i]);
    const double target = static_cast<double>(u >> 11) * 0x1p-53 * d.total;
    double sum = 0.0;
    std::uint32_t last = kNone32;
    for (std::size_t k = 0; k < d.productions.size(); ++k) {
      const double w = d.weights[k];
      if (w > 0.0) last = d.productions[k];
      sum += w;
      if (target < sum) {
        last = d.productions[k];
        break;
      }
    }
    bindings = word.parameters(i);
    return last;
  }
  struct Draws {
    bool built = false;
    bool none = false;
    std::size_t arity = 0;
    double total = 0.0;
    std::vector<std::uint32_t> productions;
    std::vector<double> weights;
  };

  // A production's successor laid out for writing: its symbols, where each
  // module's parameters end (counted from the successor's first), and its
  // parameters' expressions in order, in the flat arrays below.
  struct Plan {
    std::uint32_t firstSymbol = 0;
    std::uint32_t modules = 0;
    std::uint32_t firstExpression = 0;
    std::uint32_t parameters = 0;
  };

  // Built when the production is first taken, so that a derivation costs
  // the productions it uses, not all of them.
  const Plan& planOf(std::uint32_t production) {
    std::uint32_t& at = plans_[production];
    if (at == kNone32) {
      if (built_.empty()) {
        // Room for every plan at once: a step of a small word pays for no
        // growth of these.
        built_.reserve(set_.productions.size());
        symbols_.reserve(successorModules_);
        ends_.reserve(successorModules_);
        expressions_.reserve(successorValues_);
      }
      const Production& p = set_.productions[production];
      Plan plan;
      plan.firstSymbol = static_cast<std::uint32_t>(symbols_.size());
      plan.modules = static_cast<std::uint32_t>(p.successor.size());
      plan.firstExpression = static_cast<std::uint32_t>(expressions_.size());
      for (const Product& product : p.successor) {
        symbols_.push_back(product.symbol);
        for (const Expression& e : product.parameters) {
          expressions_.push_back(&e);
        }
        ends_.push_back(static_cast<std::uint32_t>(expressions_.size() -
                                                   plan.firstExpression));
      }
      plan.parameters = static_cast<std::uint32_t>(expressions_.size()) -
                        plan.firstExpression;
      at = static_cast<std::uint32_t>(built_.size());
      built_.push_back(plan);
    }
    return built_[at];
  }

  const ModuleText& text_;
  const RuleSet& set_;
  std::uint64_t seed_;
  std::vector<double> bindings_;
  // Which tables the productions' contexts need, and the tables.
  bool left_ = false, right_ = false, open_ = false, close_ = false;
  std::vector<std::uint32_t> leftOf_, rightFrom_, openFrom_, closeFrom_;
  std::vector<std::uint32_t> applicable_;
  std::array<Candidates, 256> candidates_{};
  struct Direct {
    std::uint32_t production = 0;  // 1 + its index, or 0 for none
    std::uint32_t arity = 0;
  };
  std::array<Direct, 256> direct_{};
  std::array<Most, 256> most_{};
  std::vector<Draws> draws_;  // by symbol
  // By production, the place of its plan in built_, or kNone32.
  std::vector<std::uint32_t> plans_;
  std::vector<Plan> built_;
  std::string symbols_;
  std::vector<std::uint32_t> ends_;  // one a module, beside symbols_
  std::vector<const Expression*> expressions_;
  // The modules and parameters of all the successors.
  std::size_t successorModules_ = 0, successorValues_ = 0;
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

// What modules [begin, end) of a word hold in memory.
std::size_t bytesOf(const Word& word, std::size_t begin, std::size_t end) {
  return (end - begin) * kModuleBytes +
         (word.first[end] - word.first[begin]) * sizeof(double);
}

[[noreturn]] [[gnu::noinline]] void passedBudget(bool modules,
                                                 std::uint64_t step,
                                                 const Derive& how) {
  if (modules) {
    throw DerivationError("step " + std::to_string(step) +
                          ": the word passes the budget of " +
                          std::to_string(how.budget) + " modules in memory");
  }
  throw DerivationError("step " + std::to_string(step) +
                        ": the word passes the budget of " +
                        std::to_string(how.byteBudget) +
                        " bytes in memory (its modules and their parameters)");
}

// Rewrites modules [begin, end) of `word`, copying the rest; `end` becomes
// the end of what they grew into.
// `out` is cleared first; its room is kept for a word of steps to come.
void rewriteSpan(const ModuleText& text, const Word& word, const Derive& how,
                 std::uint64_t step, std::size_t begin, std::size_t& end,
                 Word& out) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  Rewriter rewriter(text, set, how.seed);
  rewriter.prepare(word);
  out.symbols.clear();
  out.first.resize(1);
  out.values.clear();
  out.origins.clear();
  // Room for the most the step can write, from the longest successor of
  // each module's symbol, so that no array moves while it is written; a
  // word past the budgets is refused before it holds more than them.
  std::size_t room = word.size() - (end - begin);
  std::size_t roomValues = word.values.size();
  for (std::size_t i = begin; i < end; ++i) {
    const Rewriter::Most most = rewriter.most(word.symbols[i]);
    room += std::max<std::size_t>(most.modules, 1);
    roomValues += most.values;
  }
  room = std::min(room, how.budget + 1);
  roomValues = std::min(roomValues, how.byteBudget / sizeof(double) + 1);
  out.symbols.reserve(room);
  out.first.reserve(room + 1);
  out.origins.reserve(room);
  out.values.reserve(roomValues);
  // The budgets bound the whole word, the modules after the branch too.
  const std::size_t after = word.size() - end;
  const std::size_t afterBytes = bytesOf(word, end, word.size());
  // Zeros ahead of the writing in pieces of up to 1,024, fewer for a small
  // word, which would otherwise pay for more zeros than modules.
  Output writer(out, std::clamp<std::size_t>(word.size(), 16, 1024));
  const auto passes = [&](std::size_t modules, std::size_t bytes) {
    if (writer.modules() + modules + after > how.budget) return 1;
    if (writer.modules() * kModuleBytes + writer.values() * sizeof(double) +
            bytes + afterBytes >
        how.byteBudget) {
      return 2;
    }
    return 0;
  };
  const auto bounded = [&] {
    const int passed = passes(0, 0);
    if (passed != 0) {
      passedBudget(passed == 1, step, how);
    }
  };
  writer.copy(word, 0, begin);
  bounded();
  for (std::size_t i = begin; i < end;) {
    if (!rewriter.rewrites(word.symbols[i])) {
      // A run of modules that no production names, copied at once. The
      // word only grows, so the run passes a budget if and only if one of
      // its modules does: only then is it copied module by module, for the
      // message of the one check that fails first.
      std::size_t j = i + 1;
      while (j < end && !rewriter.rewrites(word.symbols[j])) ++j;
      if (passes(j - i, bytesOf(word, i, j)) == 0) {
        writer.copy(word, i, j);
        i = j;
        continue;
      }
      for (; i < j; ++i) {
        writer.copy(word, i);
        bounded();
      }
      continue;
    }
    if (!rewriter.apply(word, i, step, writer)) writer.copy(word, i);
    bounded();
    ++i;
  }
  const std::size_t grown = writer.modules();
  writer.copy(word, end, word.size());
  end = grown;
}

Word rewriteSpan(const ModuleText& text, const Word& word, const Derive& how,
                 std::uint64_t step, std::size_t begin, std::size_t& end) {
  Word out;
  rewriteSpan(text, word, how, step, begin, end, out);
  return out;
}

bool anyWeights(const ModuleText& text) {
  for (const RuleSet& set : text.ruleSets) {
    if (set.weights) return true;
  }
  return false;
}

// The same numbers bit for bit: 0 and -0 print apart.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() ||
          std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The same modules with the same parameters, wherever they came from.
bool sameModules(const Word& a, const Word& b) {
  return a.symbols == b.symbols && a.first == b.first &&
         sameBits(a.values, b.values);
}

// A name of a word's modules and parameters (not their origins), the same
// for equal ones.
std::uint64_t fingerprint(const Word& word, std::size_t end) {
  std::uint64_t h = mix(word.size() + kGolden * end);
  for (const char c : word.symbols) {
    h = mix(h ^ static_cast<unsigned char>(c));
  }
  for (const std::uint32_t f : word.first) h = mix(h ^ f);
  for (const double v : word.values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = mix(h ^ bits);
  }
  return h;
}

// Takes the rewrites of `partial` from partial.done + 1 on, in memory, while
// the word holds at most `small` modules and parameters. Without weights in
// any rule set a step depends on symbols and values alone (origins feed the
// weighted draw only), so a word that comes again settles every later step:
// a word equal to the one before it ends the steps, and a cycle of words is
// found as Brent finds one, in constant memory: the fingerprint of one word
// is kept, saved again 1, 2, 4, 8, ... steps after the last save, and a
// later word with the same fingerprint, p steps after it, is copied and
// taken as a cycle when the word p steps later still equals the copy, its
// period then taking the remaining steps modulo. So a word that grows is
// never copied. With weights the steps are all taken, but a word equal to
// the one before it, origins too, still ends them for a rule set without
// weights (the word then stays as it is for good).
void settle(const ModuleText& text, const Derive& how, Partial& partial,
            std::size_t small) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  const bool cycles = !anyWeights(text);
  const std::size_t from = std::min(how.from, partial.word.size());
  std::uint64_t saved = cycles ? fingerprint(partial.word, partial.end) : 0;
  std::uint64_t power = 1, since = 0;
  // A word under test as the start of a cycle of `period` steps, and the
  // steps until it is compared again.
  std::optional<Word> copy;
  std::size_t copyEnd = 0;
  std::uint64_t period = 0, until = 0;
  Word next;
  while (partial.done < partial.steps) {
    Word& word = partial.word;
    if (word.size() + word.values.size() > small) return;
    std::size_t end = partial.end;
    rewriteSpan(text, word, how, partial.done + 1, from, end, next);
    ++partial.done;
    if (how.onStep) how.onStep(partial.done, next.size());
    const bool still = end == partial.end &&
                       (cycles ? sameModules(next, word)
                               : !set.weights && sameModules(next, word) &&
                                     next.origins == word.origins);
    std::swap(word, next);
    partial.end = end;
    if (still) {
      partial.done = partial.steps;
      return;
    }
    if (!cycles) continue;
    if (copy && --until == 0) {
      if (end == copyEnd && sameModules(word, *copy)) {
        std::uint64_t left = (partial.steps - partial.done) % period;
        partial.done = partial.steps - left;
        for (; left > 0; --left) {
          rewriteSpan(text, word, how, partial.done + 1, from, partial.end,
                      next);
          std::swap(word, next);
          ++partial.done;
        }
        return;
      }
      copy.reset();
    }
    ++since;
    const std::uint64_t name = fingerprint(word, end);
    if (!copy && name == saved) {
      copy.emplace();
      copy->symbols = word.symbols;
      copy->first = word.first;
      copy->values = word.values;
      copyEnd = end;
      period = until = since;
    }
    if (since == power) {
      saved = name;
      power *= 2;
      since = 0;
    }
  }
}

}  // namespace

Word rewrite(const ModuleText& text, const Word& word, const Derive& how,
             std::uint64_t step) {
  const std::size_t from = std::min(how.from, word.size());
  std::size_t end = branchEnd(word, from);
  return rewriteSpan(text, word, how, step, from, end);
}

void rewrite(const ModuleText& text, const Word& word, const Derive& how,
             std::uint64_t step, Word& out) {
  const std::size_t from = std::min(how.from, word.size());
  std::size_t end = branchEnd(word, from);
  rewriteSpan(text, word, how, step, from, end, out);
}

Word derive(const ModuleText& text, const Derive& how, std::uint64_t steps) {
  Partial partial;
  partial.word = text.axiom;
  partial.end = branchEnd(partial.word, std::min(how.from, text.axiom.size()));
  partial.steps = steps;
  settle(text, how, partial, std::numeric_limits<std::size_t>::max());
  return std::move(partial.word);
}

bool streamable(const ModuleText& text, std::size_t index) {
  return !ruleSet(text, index).contexts;
}

Partial beginStream(const ModuleText& text, const Derive& how,
                    std::uint64_t steps) {
  Partial partial;
  partial.word = text.axiom;
  partial.end = branchEnd(partial.word, std::min(how.from, text.axiom.size()));
  partial.steps = steps;
  // With weights the word is streamed from the axiom, as it always was.
  if (anyWeights(text)) return partial;
  // A word this small costs nothing to hold; a step that would make it
  // pass the budgets is left to the streaming.
  constexpr std::size_t kSmall = 1 << 16;
  Derive small = how;
  small.budget = std::min(how.budget, kSmall * 16);
  small.byteBudget = std::min(how.byteBudget, kSmall * 16 * kModuleBytes);
  try {
    settle(text, small, partial, kSmall);
  } catch (const DerivationError&) {
    // The word before that step is whole: the streaming goes on from it,
    // and meets the same fault as it would from the axiom, as a depth-first
    // walk meets the modules of the later steps in the same order.
  }
  return partial;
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

namespace {

// Prints modules [0, from) and [end, size) of `word` as they are and
// [from, end) after `steps` rewrites, the first of them the firstStep-th.
void streamSpan(const ModuleText& text, const Word& word, const Derive& how,
                std::size_t from, std::size_t end, std::uint64_t firstStep,
                std::uint64_t steps, TextSink& sink) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  if (set.contexts) {
    throw std::invalid_argument(
        "a rule set with contexts is derived in memory, not streamed");
  }
  Rewriter rewriter(text, set, how.seed);
  Printer printer(sink);
  for (std::size_t i = 0; i < from; ++i) printer.module(word, i);

  // Depth first: each frame holds a successor being walked, the modules
  // after its step-th rewrite. A module that no production replaces is
  // printed at once: without contexts nothing will replace it later either,
  // as its symbol and values stay. The last module of a successor is
  // rewritten into its own frame, as no module of that frame is left to
  // walk: the frames are as many as the branchings still pending, not as
  // the steps.
  //
  // Without weights anywhere a module's successors depend on its symbol and
  // values alone, so a frame that holds one module, rewritten in place step
  // after step, runs round a cycle once a module comes again: whole turns
  // of it are skipped. Brent's way, a module kept at 1, 2, 4, ... steps
  // after the last one kept.
  struct Frame {
    Word children;
    std::size_t next = 0;
    std::uint64_t step = 0;
    // The module kept, and the steps since it was and until it is kept
    // again; none while the frame holds more than one module.
    bool kept = false;
    char symbol = 0;
    std::vector<double> values;
    std::uint64_t since = 0, power = 1;
  };
  const bool turns = !anyWeights(text);
  const auto keep = [](Frame& f) {
    f.kept = true;
    f.symbol = f.children.symbols[0];
    f.values.assign(f.children.values.begin(), f.children.values.end());
    f.since = 0;
  };
  const std::uint64_t last = firstStep - 1 + steps;
  const auto clear = [](Word& w) {
    w.symbols.clear();
    w.values.clear();
    w.origins.clear();
    w.first.resize(1);
  };
  // A deque: growing it keeps the parent frame's word in place.
  std::deque<Frame> frames;
  Word spare;
  const auto enter = [&](const Word& parent, std::size_t i, std::size_t depth,
                         std::uint64_t step) {
    if (frames.size() <= depth) frames.emplace_back();
    Frame& f = frames[depth];
    clear(f.children);
    f.next = 0;
    f.step = step;
    f.kept = false;
    f.power = 1;
    return rewriter.apply(parent, i, step, f.children);
  };
  for (std::size_t i = from; i < end; ++i) {
    if (steps == 0 || !enter(word, i, 0, firstStep)) {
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
      if (f.step == last) {
        printer.module(f.children, k);
      } else if (f.next == f.children.size()) {
        clear(spare);
        if (rewriter.apply(f.children, k, f.step + 1, spare)) {
          const bool one = f.children.size() == 1;
          std::swap(f.children, spare);
          f.next = 0;
          ++f.step;
          if (turns && one && f.children.size() == 1) {
            if (!f.kept) {
              keep(f);
            } else if (++f.since, f.children.symbols[0] == f.symbol &&
                                      sameBits(f.children.values, f.values)) {
              f.step += (last - f.step) / f.since * f.since;
              keep(f);
            } else if (f.since == f.power) {
              keep(f);
              f.power *= 2;
            }
          } else {
            f.kept = false;
            f.power = 1;
          }
        } else {
          printer.module(f.children, k);
        }
      } else if (!enter(f.children, k, top + 1, f.step + 1)) {
        printer.module(frames[top].children, k);
      } else {
        ++top;
      }
    }
  }
  for (std::size_t i = end; i < word.size(); ++i) printer.module(word, i);
  printer.flush();
}

}  // namespace

void stream(const ModuleText& text, const Word& word, const Derive& how,
            std::uint64_t steps, TextSink& sink) {
  const std::size_t from = std::min(how.from, word.size());
  streamSpan(text, word, how, from, branchEnd(word, from), 1, steps, sink);
}

void stream(const ModuleText& text, const Partial& partial, const Derive& how,
            TextSink& sink) {
  const std::size_t from = std::min(how.from, partial.word.size());
  streamSpan(text, partial.word, how, from, partial.end, partial.done + 1,
             partial.steps - partial.done, sink);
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
using Successors = std::vector<std::vector<std::size_t>>;

// The most additions the counts are stepped by before the matrix powers
// take over, and the most multiply-adds those may take: a second or so.
constexpr std::uint64_t kStepWork = std::uint64_t{1} << 27;
constexpr std::uint64_t kCountWork = std::uint64_t{1} << 30;

[[noreturn]] void tooMuchToCount(std::size_t kinds, std::uint64_t steps) {
  throw DerivationError(
      "counting the modules takes too long: " + std::to_string(kinds) +
      " kinds of module keep changing over " + std::to_string(steps) +
      " more steps (the count takes at most " + std::to_string(kCountWork) +
      " multiplications)");
}

Matrix product(const Matrix& a, const Matrix& b, bool& saturated,
               std::uint64_t& work, std::uint64_t steps) {
  const std::size_t n = a.size();
  Matrix out(n, std::vector<std::uint64_t>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      if (a[i][k] == 0) continue;
      work += n;
      if (work > kCountWork) tooMuchToCount(n, steps);
      for (std::size_t j = 0; j < n; ++j) {
        if (b[k][j] == 0) continue;
        out[i][j] =
            add(out[i][j], multiply(a[i][k], b[k][j], saturated), saturated);
      }
    }
  }
  return out;
}

// The modules that `counts` (modules by kind) grow into in `steps` steps,
// or 2^64 - 1 where they are more. Saturating sums and products of counts
// that are each the true count or 2^64 - 1 give again the true result or
// 2^64 - 1, so every way of reaching the answer below gives the same one.
// The vector is stepped while that is cheap; without a kind that leaves
// nothing, the count never falls, so a count that reaches 2^64 - 1 stays
// there; the kinds that are their own successor (settled) only add up, so a
// cycle of the other kinds' counts (found as Brent finds one) repeats their
// gain each period. What is left goes through matrix powers over the kinds
// the word can still reach that change, the settled ones as one.
std::uint64_t countMany(const Successors& successors,
                        std::vector<std::uint64_t> counts,
                        std::uint64_t steps) {
  const std::size_t n = counts.size();
  bool ignored = false;
  std::vector<bool> settled(n, false);
  bool growing = true;
  std::uint64_t edges = n;
  for (std::size_t k = 0; k < n; ++k) {
    settled[k] = successors[k].size() == 1 && successors[k][0] == k;
    growing = growing && !successors[k].empty();
    edges += successors[k].size();
  }
  const auto total = [&](const std::vector<std::uint64_t>& c) {
    std::uint64_t t = 0;
    for (const std::uint64_t x : c) t = add(t, x, ignored);
    return t;
  };
  std::vector<std::uint64_t> next;
  const auto step = [&] {
    next.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      if (counts[k] == 0) continue;
      for (const std::size_t t : successors[k]) {
        next[t] = add(next[t], counts[k], ignored);
      }
    }
    counts.swap(next);
  };
  const auto changingAgree = [&](const std::vector<std::uint64_t>& a,
                                 const std::vector<std::uint64_t>& b) {
    for (std::size_t k = 0; k < n; ++k) {
      if (!settled[k] && a[k] != b[k]) return false;
    }
    return true;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t cheap = kStepWork / std::max<std::uint64_t>(1, edges);
  std::vector<std::uint64_t> saved = counts;
  std::uint64_t power = 1, since = 0, done = 0;
  while (done < steps && done < cheap) {
    if (growing && total(counts) == kMax) return kMax;
    step();
    ++done;
    ++since;
    if (changingAgree(counts, saved)) {
      const std::uint64_t periods = (steps - done) / since;
      if (periods > 0) {
        for (std::size_t k = 0; k < n; ++k) {
          if (!settled[k] || counts[k] == kMax) continue;
          const std::uint64_t gain = counts[k] - saved[k];
          counts[k] = add(counts[k], multiply(periods, gain, ignored), ignored);
        }
      }
      for (std::uint64_t r = (steps - done) % since; r > 0; --r) step();
      return total(counts);
    }
    if (since == power) {
      saved = counts;
      power *= 2;
      since = 0;
    }
  }
  if (done == steps) return total(counts);

  // Matrix powers over the changing kinds reachable from the word, and one
  // more for all the settled ones.
  const std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> index(n, kNoIndex);
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < n; ++k) {
    if (counts[k] == 0 || settled[k] || index[k] != kNoIndex) continue;
    index[k] = order.size();
    order.push_back(k);
    for (std::size_t at = order.size() - 1; at < order.size(); ++at) {
      for (const std::size_t t : successors[order[at]]) {
        if (settled[t] || index[t] != kNoIndex) continue;
        index[t] = order.size();
        order.push_back(t);
      }
    }
  }
  const std::size_t m = order.size() + 1;  // the last: the settled kinds
  const std::size_t sink = m - 1;
  Matrix one(m, std::vector<std::uint64_t>(m, 0));
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const std::size_t t : successors[order[i]]) {
      std::uint64_t& e = one[i][settled[t] ? sink : index[t]];
      e = add(e, 1, ignored);
    }
  }
  one[sink][sink] = 1;
  std::vector<std::uint64_t> start(m, 0);
  for (std::size_t k = 0; k < n; ++k) {
    if (settled[k]) {
      start[sink] = add(start[sink], counts[k], ignored);
    } else if (index[k] != kNoIndex) {
      start[index[k]] = counts[k];
    }
  }
  const std::uint64_t left = steps - done;
  std::uint64_t work = 0;
  Matrix reach(m, std::vector<std::uint64_t>(m, 0));
  for (std::size_t k = 0; k < m; ++k) reach[k][k] = 1;
  for (std::uint64_t e = left; e > 0; e >>= 1) {
    if ((e & 1) != 0) reach = product(reach, one, ignored, work, left);
    if (e > 1) one = product(one, one, ignored, work, left);
  }
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < m; ++k) {
    if (start[k] == 0) continue;
    for (std::size_t t = 0; t < m; ++t) {
      sum = add(sum, multiply(start[k], reach[k][t], ignored), ignored);
    }
  }
  return sum;
}

}  // namespace

std::optional<KindCounts> kindCounts(const ModuleText& text, const Word& word,
                                     const Derive& how, std::uint64_t steps) {
  const RuleSet& set = ruleSet(text, how.ruleSet);
  if (set.contexts || set.conditions || set.weights) return std::nullopt;
  // A module's kind: its symbol and parameter count, which alone pick its
  // production here. Kinds are numbered as they are met.
  KindCounts out;
  out.steps = steps;
  std::map<std::pair<char, std::size_t>, std::size_t> kinds;
  std::vector<std::pair<char, std::size_t>> pending;
  const auto kindOf = [&](char symbol, std::size_t arity) {
    const auto [it, added] =
        kinds.emplace(std::make_pair(symbol, arity), kinds.size());
    if (added) {
      out.successors.emplace_back();
      out.start.push_back(0);
      pending.emplace_back(symbol, arity);
    }
    return it->second;
  };
  const std::size_t from = std::min(how.from, word.size());
  const std::size_t end = branchEnd(word, from);
  out.around = from + (word.size() - end);
  for (std::size_t i = from; i < end; ++i) {
    ++out.start[kindOf(word.symbols[i], word.parameterCount(i))];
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
    out.successors[kind] = std::move(next);
  }
  return out;
}

std::uint64_t moduleCount(const KindCounts& kinds, bool* saturatedOut) {
  const auto& successors = kinds.successors;
  const std::size_t n = successors.size();
  const std::uint64_t steps = kinds.steps;
  bool saturated = false;
  // counts[k]: modules of kind k in the word; one step moves each to its
  // successor's kinds. Few steps are stepped, many use matrix powers.
  std::vector<std::uint64_t> counts = kinds.start;
  // A kind that leaves nothing can make the count fall again after it
  // passed 2^64 - 1; such a text is stepped as it always was, few steps at
  // least, and then says so even where it falls back below.
  bool erasing = false;
  for (const auto& next : successors) erasing = erasing || next.empty();
  if (steps <= 4 * n + 64 && erasing) {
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
    std::uint64_t total = kinds.around;
    for (const std::uint64_t c : counts) total = add(total, c, saturated);
    saturated = saturated || total == std::numeric_limits<std::uint64_t>::max();
    if (saturatedOut != nullptr) *saturatedOut = saturated;
    return total;
  }
  // Each count is then the true one or 2^64 - 1, and so the total is, which
  // says it saturated when it is 2^64 - 1.
  std::uint64_t total = add(
      kinds.around, countMany(successors, std::move(counts), steps), saturated);
  saturated = total == std::numeric_limits<std::uint64_t>::max();
  if (saturatedOut != nullptr) *saturatedOut = saturated;
  return total;
}

std::optional<std::uint64_t> moduleCount(const ModuleText& text,
                                         const Word& word, const Derive& how,
                                         std::uint64_t steps,
                                         bool* saturatedOut) {
  const std::optional<KindCounts> kinds = kindCounts(text, word, how, steps);
  if (!kinds) return std::nullopt;
  return moduleCount(*kinds, saturatedOut);
}

}  // namespace sprout::modules
