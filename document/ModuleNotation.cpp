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

#include <cstring>

#include "document/Notation.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"

namespace sprout {

namespace {

namespace m = sprout::modules;

// Grown modules (a drag) get origins of their own, apart from those of
// derived modules: from the module before them and their place in the drag.
constexpr std::uint64_t kGrownSalt = 0x67726f776e000000ULL;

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

  std::string text() const override {
    std::string out;
    StringSink sink(out);
    m::writeWithAxiom(
        source_,
        [this](m::TextSink& to) { m::print(word_, 0, word_.size(), to); },
        sink);
    return out;
  }

  std::size_t ruleSetCount() const override { return text_.ruleSets.size(); }
  bool bare() const override { return false; }
  bool stepped() const override { return true; }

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
    try {
      return derived(from, ruleSet, step, budget).size();
    } catch (const m::DerivationError&) {
      return budget + 1;
    }
  }

  std::string rewrite(std::int32_t from, int ruleSet, std::uint64_t step,
                      std::uint64_t budget, Rewritten& done) override {
    m::Word next;
    try {
      next = derived(from, ruleSet, step, budget);
    } catch (const m::DerivationError& e) {
      return std::string(e.what()) + ": nothing changed";
    }
    if (next.size() == 0) return leavesNoWord(ruleSet);
    if (next.symbols == word_.symbols && next.first == word_.first &&
        next.values == word_.values) {
      return changesNothing(ruleSet);
    }
    const std::size_t start = startOf(from);
    const std::size_t end = m::branchEnd(word_, start);
    const std::size_t tail = word_.size() - end;
    done.start = start;
    done.removed = span(start, end);
    word_ = std::move(next);
    done.inserted = span(start, word_.size() - tail);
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

  std::string spanOfCommands(std::string_view commands,
                             std::size_t at) const override {
    const std::uint64_t before =
        at > 0 && at <= word_.size() ? word_.origins[at - 1] : m::kRootOrigin;
    m::Word grown;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      grown.push(commands[k], nullptr, 0,
                 m::childOrigin(before ^ kGrownSalt, k));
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
    word_ = std::move(next);
  }

 private:
  static std::size_t startOf(std::int32_t from) {
    return from < 0 ? 0 : static_cast<std::size_t>(from);
  }

  m::Word derived(std::int32_t from, int ruleSet, std::uint64_t step,
                  std::uint64_t budget) const {
    m::Derive how;
    how.ruleSet = static_cast<std::size_t>(ruleSet);
    how.seed = text_.seed;
    how.from = startOf(from);
    how.budget = static_cast<std::size_t>(budget);
    return m::rewrite(text_, word_, how, step);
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
};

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
  return std::make_unique<Modules>(text, std::move(parsed));
}

}  // namespace sprout
