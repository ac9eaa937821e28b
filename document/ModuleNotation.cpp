// The rule language (modules/): the word is a list of modules, each a
// symbol with parameters and an origin; the walker sees the symbols.
//
// A rewrite at the selection is one step of the chosen rule set on the
// branch there (the whole word: the branch from module 0), drawn with the
// text's seed ("seed:", 0 without one) and, as its step, one more than the
// last rewrite's in the word's making (Document::nextStep): the number of
// rewrites that made the word since the text was opened, this one
// included, so that pressing a key n times on a freshly opened text gives
// the word of `lsystem --steps n` on it. The modules keep their origins
// across rewrites, prunes, drags, undo and redo, so that a pruned branch
// leaves the others' choices as they were. A text opened again starts them
// from its axiom, as the command does; a link too, unless its oldest
// changes were let go: it then carries the origins they left (state()).
//
// A text with "steps: N" opens grown by N steps, the word `lsystem` draws
// with no --steps (the same seed, rule set 0, the same choices): that word
// is the document's base, which undo goes back to and a link grows again
// from the text, and the first rewrite is step N + 1. The text written back
// (text()) says "steps: 0", as `lsystem --text` writes it, so that it opens
// to the word it holds and is not grown twice.

#include <algorithm>
#include <cstring>
#include <map>

#include "document/Notation.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"
#include "modules/Reached.h"

namespace sprout {

namespace {

namespace m = sprout::modules;

// Grown modules (a drag) get origins of their own, apart from those of
// derived modules: from the modules on either side of them and their place
// in the drag.
constexpr std::uint64_t kGrownSalt = 0x67726f776e000000ULL;

// What a replay pays for each module that a rewrite reads (finding its
// production, its contexts, its successor's parameters) and for each of
// their parameters, in the units of kReplayBudget: about as much time as
// copying that many bytes takes (Document_bench).
constexpr std::uint64_t kModuleRewriteWork = 16;
constexpr std::uint64_t kValueRewriteWork = 8;
// And for each step that growing a text by its "steps:" takes, as for a
// change: its line, the rule set's table.
constexpr std::uint64_t kStepWork = 1024;

// A rule set with conditions or weights may give any of its successors:
// a rewrite is tried only when even the largest of them all would give at
// most this many times the bytes that the budget lets the word hold, and
// its word is held to the budget once made.
constexpr std::uint64_t kTriedBytes = 4;

// What a module holds in memory (its symbol, where its parameters start,
// its origin) and what each parameter does: a span's bytes too.
constexpr std::uint64_t kModuleBytes =
    1 + sizeof(std::uint32_t) + sizeof(std::uint64_t);
constexpr std::uint64_t kValueBytes = sizeof(double);

// A span: per module its symbol, parameter count (4 bytes), origin (8) and
// parameters (8 each), in the machine's byte order (spans never leave the
// process; the link replays the changes instead).
void put(const void* data, std::size_t size, std::string& out) {
  if (size > 0) out.append(static_cast<const char*>(data), size);
}

class StringSink final : public m::TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(std::string_view piece) override { out_ += piece; }

 private:
  std::string& out_;
};

class Modules final : public Notation {
 public:
  Modules(std::string_view source, m::ModuleText text)
      : source_(source), text_(std::move(text)), word_(text_.axiom) {}

  std::unique_ptr<Notation> clone() const override {
    return std::make_unique<Modules>(*this);
  }
  const std::string& commands() const override { return word_.symbols; }

  std::string unreadable() const override {
    // Only bytes such as these can spell what the reader takes for
    // something else: most words are passed over by this scan alone.
    const bool risky =
        std::any_of(word_.symbols.begin(), word_.symbols.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x80 || c == '/' ||
                 c == '*' || c == '?';
        });
    if (!risky) return {};
    m::ReadBack check;
    m::print(word_, 0, word_.size(), check);
    return check.fault();
  }

  std::string text() const override {
    std::string out;
    StringSink sink(out);
    m::writeReached(
        source_, text_.steps,
        [this](m::TextSink& to) { m::print(word_, 0, word_.size(), to); },
        sink);
    return out;
  }

  std::size_t ruleSetCount() const override { return text_.ruleSets.size(); }
  bool bare() const override { return false; }
  bool stepped() const override { return true; }
  std::uint64_t openedSteps() const override { return openedSteps_; }

  // Grows the axiom by the text's steps, as lsystem derives it, within the
  // budget's modules and bytes and within openWorkOf(budget); why not, or
  // empty.
  std::string growBySteps(std::uint64_t budget) {
    const std::uint64_t steps = text_.steps.value_or(0);
    if (steps == 0) return "";
    const std::string asked = "its steps: " + std::to_string(steps);
    m::Derive how;
    how.seed = text_.seed;
    how.budget = static_cast<std::size_t>(budget);
    how.byteBudget = static_cast<std::size_t>(byteBudgetOf(budget));
    // As the derivation ends its steps: a word equal to the one before it
    // stays so for good (origins too, where a rule set has weights).
    bool weights = false;
    for (const m::RuleSet& set : text_.ruleSets) weights |= set.weights;
    const bool setWeights = text_.ruleSets.at(0).weights;
    // One rewrite a step of the whole word gives the derivation's word
    // while the word is one branch. A "]" that closes no branch would end
    // the rewrite short of the word, where the derivation rewrites on: such
    // a text is refused, rather than grown otherwise than lsystem grows it.
    std::uint64_t work = 0;
    const std::uint64_t most = openWorkOf(budget);
    m::Word word = text_.axiom;
    try {
      for (std::uint64_t step = 1; step <= steps; ++step) {
        work += kStepWork + kModuleRewriteWork * word.size() +
                kValueRewriteWork * word.values.size() + bytesOf(word);
        if (work > most) {
          return asked + " are too much work to grow at opening: by step " +
                 std::to_string(step) + " they pass " +
                 std::to_string(most >> 20) + " MiB of words";
        }
        if (m::branchEnd(word, 0) != word.size()) {
          return asked + " cannot be grown at opening: by step " +
                 std::to_string(step) +
                 " its word holds a \"]\" that closes no branch";
        }
        m::Word next = m::rewrite(text_, word, how, step);
        work += bytesOf(next);
        const bool still =
            sameModules(next, word) &&
            (!weights || (!setWeights && next.origins == word.origins));
        word = std::move(next);
        if (still) break;
      }
    } catch (const m::DerivationError& e) {
      return asked + " cannot be grown: " + e.what();
    }
    if (word.size() == 0) return asked + " leave no word to draw";
    if (word.size() > budget) {
      return asked + " give a word of " + std::to_string(word.size()) +
             " commands, over the budget of " + std::to_string(budget);
    }
    if (bytesOf(word) > byteBudgetOf(budget)) {
      return asked + " give a word of " + std::to_string(bytesOf(word)) +
             " bytes, over the budget of " +
             std::to_string(byteBudgetOf(budget)) + " bytes";
    }
    word_ = std::move(word);
    openedSteps_ = steps;
    return "";
  }

  // The reader takes the settings (ownSettings); its warnings are the
  // text's notes, as the compact notation's are.
  TextNotes notes() const override { return {{}, text_.warnings}; }

  std::optional<OwnSettings> ownSettings() const override {
    OwnSettings own;
    m::printNumber(text_.angle, own.angle);
    own.settings = text_.settings;
    own.lines = text_.settingLines;
    return own;
  }
  CommandParameters parameters() const override {
    return {word_.first.data(), word_.values.data()};
  }

  // The origins in hexadecimal, 16 digits each, when a choice is weighted
  // and they are not those that opening the text gives.
  std::string state() const override {
    bool weights = false;
    for (const m::RuleSet& set : text_.ruleSets) weights |= set.weights;
    bool fresh = true;
    for (std::size_t i = 0; i < word_.size() && fresh; ++i) {
      fresh = word_.origins[i] == m::childOrigin(m::kRootOrigin, i);
    }
    if (!weights || fresh) return "";
    std::string out;
    out.reserve(16 * word_.size());
    constexpr char kDigits[] = "0123456789abcdef";
    for (const std::uint64_t origin : word_.origins) {
      for (int shift = 60; shift >= 0; shift -= 4) {
        out.push_back(kDigits[(origin >> shift) & 0xf]);
      }
    }
    return out;
  }

  bool restore(std::string_view state) override {
    if (state.empty()) return true;
    if (state.size() != 16 * word_.size()) return false;
    std::vector<std::uint64_t> origins(word_.size(), 0);
    for (std::size_t i = 0; i < state.size(); ++i) {
      const char c = state[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
      if (digit < 0) return false;
      origins[i / 16] =
          origins[i / 16] << 4 | static_cast<std::uint64_t>(digit);
    }
    word_.origins = std::move(origins);
    return true;
  }

  std::size_t branchLength(std::size_t at) const override {
    const std::size_t end = m::branchEnd(word_, at);
    return end - at + (end < word_.size() ? 1 : 0);
  }

  std::uint64_t rewrittenLength(std::int32_t from, int ruleSet,
                                std::uint64_t step,
                                std::uint64_t budget) const override {
    std::string refusal;
    const std::optional<m::Word> next =
        derived(from, ruleSet, step, budget, refusal);
    return next ? next->size() : budget + 1;
  }

  std::string rewrite(std::int32_t from, int ruleSet, std::uint64_t step,
                      std::uint64_t budget, Rewritten& done) override {
    std::string refusal;
    std::optional<m::Word> next = derived(from, ruleSet, step, budget, refusal);
    if (!next) return refusal;
    if (next->size() == 0) return leavesNoWord(ruleSet);
    if (next->symbols == word_.symbols && next->first == word_.first &&
        next->values == word_.values) {
      return changesNothing(ruleSet);
    }
    const std::size_t start = std::min(startOf(from), word_.size());
    const std::size_t end = m::branchEnd(word_, start);
    const std::size_t tail = word_.size() - end;
    Rewritten made;
    made.start = start;
    made.removed = span(start, end);
    made.inserted = encode(*next, start, next->size() - tail);
    // Nothing below allocates: the rewrite is made whole or not at all.
    done = std::move(made);
    commit(std::move(*next));
    return "";
  }

  std::string span(std::size_t begin, std::size_t end) const override {
    return encode(word_, begin, end);
  }

  std::string refusalOfCommands(std::string_view commands) const override {
    for (const char c : commands) {
      const auto byte = static_cast<unsigned char>(c);
      if (!isTextByte(byte) || std::strchr(" \t\r\n(),:<>#=", c) != nullptr) {
        return "the grown word is not a word of modules: it holds a blank, "
               "a control byte or one of ( ) , : < > # =";
      }
    }
    return "";
  }

  std::string spanOfCommands(std::string_view commands, std::size_t at,
                             std::size_t end) const override {
    // From both neighbours: a drag next to modules an earlier drag grew
    // (before them or after them) names its own.
    const std::uint64_t before =
        at > 0 && at <= word_.size() ? word_.origins[at - 1] : m::kRootOrigin;
    const std::uint64_t after =
        end < word_.size() ? word_.origins[end] : ~m::kRootOrigin;
    const std::uint64_t origin = m::mix(m::mix(before ^ kGrownSalt) ^ after);
    m::Word grown;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      grown.push(commands[k], nullptr, 0, m::childOrigin(origin, k));
    }
    return encode(grown, 0, grown.size());
  }

  std::size_t countOf(const std::string& span) const override {
    return decode(span).size();
  }
  std::string commandsOf(const std::string& span) const override {
    return decode(span).symbols;
  }

  void splice(std::size_t at, const std::string& out,
              const std::string& in) override {
    const m::Word inserted = decode(in);
    m::Word next;
    next.append(word_, 0, at);
    next.append(inserted, 0, inserted.size());
    next.append(word_, at + countOf(out), word_.size());
    commit(std::move(next));
  }

  void revert() noexcept override { swapWords(word_, previous_); }
  void settle() noexcept override {
    // Emptied member by member: a Word made anew would allocate.
    std::string().swap(previous_.symbols);
    std::vector<std::uint32_t>().swap(previous_.first);
    std::vector<double>().swap(previous_.values);
    std::vector<std::uint64_t>().swap(previous_.origins);
  }

  std::uint64_t wordBytes() const override { return bytesOf(word_); }

  std::uint64_t rewriteWork(std::int32_t from, int ruleSet) const override {
    if (ruleSet < 0 ||
        static_cast<std::size_t>(ruleSet) >= text_.ruleSets.size()) {
      return bytesOf(word_);
    }
    // The context pass reads the whole word, whatever branch is rewritten.
    const bool contexts =
        text_.ruleSets[static_cast<std::size_t>(ruleSet)].contexts;
    const std::size_t start =
        contexts ? 0 : std::min(startOf(from), word_.size());
    const std::size_t end =
        contexts ? word_.size() : m::branchEnd(word_, start);
    const std::uint64_t values = word_.first[end] - word_.first[start];
    return bytesOf(word_) + kModuleRewriteWork * (end - start) +
           kValueRewriteWork * values;
  }

 private:
  static std::size_t startOf(std::int32_t from) {
    return from < 0 ? 0 : static_cast<std::size_t>(from);
  }

  static void swapWords(m::Word& a, m::Word& b) noexcept {
    a.symbols.swap(b.symbols);
    a.first.swap(b.first);
    a.values.swap(b.values);
    a.origins.swap(b.origins);
  }

  // The word becomes `next`; the one it was stays until settled.
  void commit(m::Word&& next) noexcept {
    swapWords(previous_, word_);
    swapWords(word_, next);
  }

  static bool sameModules(const m::Word& a, const m::Word& b) {
    return a.symbols == b.symbols && a.first == b.first &&
           a.values.size() == b.values.size() &&
           (a.values.empty() ||
            std::memcmp(a.values.data(), b.values.data(),
                        a.values.size() * sizeof(double)) == 0);
  }

  static std::uint64_t bytesOf(const m::Word& word) {
    return kModuleBytes * word.size() + kValueBytes * word.values.size();
  }

  // The most bytes that one step of the rule set could give the word
  // when it rewrites the branch [start, end): exactly those when the rule
  // set has neither contexts nor conditions nor weights (each module's
  // production is then the first whose predecessor has its symbol and
  // parameter count), `exact` says.
  std::uint64_t mostBytes(const m::RuleSet& set, std::size_t start,
                          std::size_t end, bool& exact) const {
    exact = !set.contexts && !set.conditions && !set.weights;
    // By symbol and parameter count, the most bytes one module may become.
    std::map<std::uint64_t, std::uint64_t> kinds;
    std::uint64_t most = bytesOf(word_) - kModuleBytes * (end - start) -
                         kValueBytes * (word_.first[end] - word_.first[start]);
    for (std::size_t i = start; i < end; ++i) {
      const auto symbol = static_cast<unsigned char>(word_.symbols[i]);
      const std::uint32_t arity = word_.first[i + 1] - word_.first[i];
      const std::uint64_t key = std::uint64_t{symbol} << 32 | arity;
      auto found = kinds.find(key);
      if (found == kinds.end()) {
        // A module that no production replaces stays as it is.
        std::uint64_t kind = kModuleBytes + kValueBytes * arity;
        for (const std::uint32_t c : set.bySymbol[symbol]) {
          const m::Production& p = set.productions[c];
          if (p.predecessor.arity != arity) continue;
          std::uint64_t bytes = 0;
          for (const m::Product& product : p.successor) {
            bytes += kModuleBytes + kValueBytes * product.parameters.size();
          }
          if (exact) {
            kind = bytes;
            break;
          }
          kind = std::max(kind, bytes);
        }
        found = kinds.emplace(key, kind).first;
      }
      most += found->second;
    }
    return most;
  }

  // The word after the rewrite, or nothing and why not. Its bytes are held
  // to the budget's, as its modules are to the budget: a rewrite whose word
  // is sure to pass the bytes is refused without being made, and one that
  // could pass them many times over is not tried.
  std::optional<m::Word> derived(std::int32_t from, int ruleSet,
                                 std::uint64_t step, std::uint64_t budget,
                                 std::string& refusal) const {
    const std::uint64_t bytes = byteBudgetOf(budget);
    m::Derive how;
    how.ruleSet = static_cast<std::size_t>(ruleSet);
    how.seed = text_.seed;
    how.from = startOf(from);
    how.budget = static_cast<std::size_t>(budget);
    const std::size_t start = std::min(how.from, word_.size());
    bool exact = false;
    const std::uint64_t most = mostBytes(text_.ruleSets.at(how.ruleSet), start,
                                         m::branchEnd(word_, start), exact);
    if (exact && most > bytes) {
      refusal = bytesOverBudget(most, budget);
      return std::nullopt;
    }
    if (most / kTriedBytes > bytes) {
      refusal = bytesOverBudget(most, budget, true);
      return std::nullopt;
    }
    try {
      m::Word next = m::rewrite(text_, word_, how, step);
      if (bytesOf(next) > bytes) {
        refusal = bytesOverBudget(bytesOf(next), budget);
        return std::nullopt;
      }
      return next;
    } catch (const m::DerivationError& e) {
      refusal = std::string(e.what()) + ": nothing changed";
      return std::nullopt;
    }
  }

  static std::string encode(const m::Word& word, std::size_t begin,
                            std::size_t end) {
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
      const auto count = static_cast<std::uint32_t>(word.parameterCount(i));
      out.push_back(word.symbols[i]);
      put(&count, sizeof count, out);
      put(&word.origins[i], sizeof(std::uint64_t), out);
      put(word.parameters(i), count * sizeof(double), out);
    }
    return out;
  }

  static m::Word decode(const std::string& span) {
    m::Word word;
    std::vector<double> parameters;
    for (std::size_t i = 0; i < span.size();) {
      const char symbol = span[i++];
      std::uint32_t count = 0;
      std::uint64_t origin = 0;
      std::memcpy(&count, span.data() + i, sizeof count);
      i += sizeof count;
      std::memcpy(&origin, span.data() + i, sizeof origin);
      i += sizeof origin;
      parameters.resize(count);
      if (count > 0) {
        std::memcpy(parameters.data(), span.data() + i, count * sizeof(double));
      }
      i += count * sizeof(double);
      word.push(symbol, parameters.data(), count, origin);
    }
    return word;
  }

  std::string source_;
  m::ModuleText text_;
  m::Word word_;
  // The word before the last change, until it is settled.
  m::Word previous_;
  std::uint64_t openedSteps_ = 0;
};

// The modules and parameters that the first axiom line writes, counted
// as the reader splits them but without reading a number: a text whose
// word is too long is refused before it is read whole.
struct AxiomCount {
  std::uint64_t modules = 0;
  std::uint64_t values = 0;
};
AxiomCount countAxiom(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  AxiomCount count;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || line.substr(first, 5) != "axiom") {
      continue;
    }
    line.remove_prefix(first + 5);
    const std::size_t colon = line.find_first_not_of(kBlanks);
    if (colon == std::string_view::npos || line[colon] != ':') continue;
    line.remove_prefix(colon + 1);
    line = line.substr(0, line.find('#'));
    int depth = 0;
    for (const char c : line) {
      if (c == '(') {
        if (++depth == 1) ++count.values;
      } else if (c == ')') {
        depth = depth > 0 ? depth - 1 : 0;
      } else if (depth == 1 && c == ',') {
        ++count.values;
      } else if (depth == 0 && kBlanks.find(c) == std::string_view::npos) {
        ++count.modules;
      }
    }
    return count;
  }
  return count;
}

}  // namespace

std::unique_ptr<Notation> openModules(std::string_view text,
                                      std::uint64_t budget,
                                      std::string& reason) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isTextByte(byte)) {
      reason = notText(byte, i);
      return nullptr;
    }
  }
  const AxiomCount count = countAxiom(text);
  const std::uint64_t bytes =
      kModuleBytes * count.modules + kValueBytes * count.values;
  if (count.modules > budget) {
    reason = wordOverBudget(count.modules, budget);
    return nullptr;
  }
  if (bytes > byteBudgetOf(budget)) {
    reason = wordBytesOverBudget(bytes, budget);
    return nullptr;
  }
  m::ModuleText parsed;
  try {
    parsed = m::parse(text);
  } catch (const std::exception& e) {
    reason = e.what();
    return nullptr;
  }
  if (parsed.axiom.size() == 0) {
    reason = "its axiom is empty: there is no word to draw";
    return nullptr;
  }
  if (parsed.axiom.size() > budget) {
    reason = wordOverBudget(parsed.axiom.size(), budget);
    return nullptr;
  }
  auto notation = std::make_unique<Modules>(text, std::move(parsed));
  if (notation->wordBytes() > byteBudgetOf(budget)) {
    reason = wordBytesOverBudget(notation->wordBytes(), budget);
    return nullptr;
  }
  reason = notation->growBySteps(budget);
  if (!reason.empty()) return nullptr;
  return notation;
}

}  // namespace sprout
