#ifndef SPROUT_MODULES_MODULES_H
#define SPROUT_MODULES_MODULES_H

// The field's rule language: modules with parameters, productions with left
// and right contexts, conditions and weights, one rule set or several, and
// a seeded choice among weighted productions that reproduces a word exactly.
//
// A text is in this notation when one of its lines is "axiom: ..."; see
// isModuleText. A text may be typed as a book prints it ("ω:",
// "→", the minus sign, "n=5, δ=25.7°" and the like;
// lsystem(1) has the table), read as the ASCII each form stands for. Standard
// library only, like grammar/, which it leaves alone.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/Expression.h"

namespace sprout::modules {

// A text that cannot be read: what() is "line N: what is wrong".
class ParseError : public std::invalid_argument {
 public:
  ParseError(std::size_t line, const std::string& reason);
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// A derivation that cannot go on: a parameter that stopped being finite
// ("step 3, module 12 F: a parameter is not finite"), or a word past the
// budget it was given.
class DerivationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives a printed word in pieces, in order; a piece is valid during the
// call only.
class TextSink {
 public:
  virtual void write(std::string_view piece) = 0;

 protected:
  TextSink() = default;
  TextSink(const TextSink&) = default;
  TextSink& operator=(const TextSink&) = default;
  ~TextSink() = default;
};

// A word: module i is symbols[i] with the parameters
// values[first[i] .. first[i + 1]), and origins[i] names where it came from
// (see Derivation.h). `first` always has one entry more than `symbols`.
struct Word {
  std::string symbols;
  std::vector<std::uint32_t> first{0};
  std::vector<double> values;
  std::vector<std::uint64_t> origins;

  std::size_t size() const { return symbols.size(); }
  std::size_t parameterCount(std::size_t i) const {
    return first[i + 1] - first[i];
  }
  const double* parameters(std::size_t i) const {
    return values.data() + first[i];
  }
  void push(char symbol, const double* parameters, std::size_t count,
            std::uint64_t origin);
  // Modules [begin, end) of `other`, appended.
  void append(const Word& other, std::size_t begin, std::size_t end);
  friend bool operator==(const Word& a, const Word& b) {
    return a.symbols == b.symbols && a.first == b.first &&
           a.values == b.values && a.origins == b.origins;
  }
};

// A module of a predecessor or a context: a symbol and its parameters'
// names, bound to slots of the production's bindings.
struct Pattern {
  char symbol = 0;
  std::uint32_t arity = 0;
  std::uint32_t firstSlot = 0;
};

// A module of a successor: a symbol and its parameters' expressions.
struct Product {
  char symbol = 0;
  std::vector<Expression> parameters;
};

struct Production {
  std::size_t line = 0;
  std::vector<Pattern> left;  // as written, left to right
  Pattern predecessor;
  std::vector<Pattern> right;
  std::optional<Expression> condition;
  std::vector<Product> successor;
  std::optional<double> weight;
  std::uint32_t slots = 0;  // names bound by the contexts and predecessor
};

// Indices into a rule set's productions by predecessor symbol, in text
// order. Only the symbols that have productions hold a list, and the table
// of their places reaches only as far as the highest of them: a rule set
// costs what its productions cost, not 256 lists ("set:" lines by the
// hundred thousand are a text of a megabyte), and a look-up is still two
// loads.
class SymbolIndex {
 public:
  // The productions of `symbol`; an empty list for a symbol with none.
  const std::vector<std::uint32_t>& operator[](unsigned char symbol) const {
    if (symbol >= slot_.size() || slot_[symbol] == 0) return kNone;
    return lists_[slot_[symbol] - 1U];
  }
  // Appends `production` to the list of `symbol`.
  void add(unsigned char symbol, std::uint32_t production);
  // The bytes held apart from the object itself.
  std::size_t heapBytes() const;

 private:
  static inline const std::vector<std::uint32_t> kNone;
  // Per symbol up to the highest one that has productions, 1 + the place
  // of its list, or 0 for none.
  std::vector<std::uint16_t> slot_;
  std::vector<std::vector<std::uint32_t>> lists_;
};

struct RuleSet {
  std::vector<Production> productions;
  SymbolIndex bySymbol;
  bool contexts = false;
  bool conditions = false;
  bool weights = false;
  std::uint32_t slots = 0;  // the most any production binds
};

struct ModuleText {
  Word axiom;
  double angle = 90.0;
  std::uint64_t seed = 0;
  std::optional<std::uint64_t> steps;
  std::bitset<256> ignore;
  // Settings this library does not read (the drawing's), as written:
  // key and value, in text order.
  std::vector<std::pair<std::string, std::string>> settings;
  // The line of each of `settings`, counted from 1, for the messages of
  // the reader that reads their values.
  std::vector<std::size_t> settingLines;
  std::vector<RuleSet> ruleSets{1};
  // What the text most likely does not mean, though it reads (a successor
  // whose brackets do not pair): one line each, "line N: ...".
  std::vector<std::string> warnings;

  bool ignored(char c) const { return ignore[static_cast<unsigned char>(c)]; }
};

// Whether `line` (without its "\n") is an axiom line: blanks (spaces, tabs,
// CRs) aside, it starts with "axiom:", or with "ω:" as a book prints it.
// The one test of the reader, of isModuleText and of writeWithAxiom, so that
// the line a text is read by is the line its word is written back to.
bool isAxiomLine(std::string_view line);

// Whether `text` is in this notation: one of its lines is an axiom line.
bool isModuleText(std::string_view text);

// `text` again with each axiom line replaced by its key ("axiom" or
// "ω"), ": " and what `word` writes, and a line end after its last line:
// the text that opens and derives on from that word.
void writeWithAxiom(std::string_view text,
                    const std::function<void(TextSink&)>& word, TextSink& out);

// Reads a text in this notation; throws ParseError naming the first line
// that is wrong.
ModuleText parse(std::string_view text);

// The word printed: modules with their parameters, "F(1,0.5)", numbers in
// the shortest form that reads back as the same double.
std::string print(const Word& word);
void print(const Word& word, std::size_t begin, std::size_t end,
           TextSink& sink);
// Appends one number in that form.
void printNumber(double value, std::string& out);
// The same form found by printf and strtod alone, for a library without
// std::to_chars for doubles (the browser build's); slower.
void printNumberByDigits(double value, std::string& out);

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_MODULES_H
