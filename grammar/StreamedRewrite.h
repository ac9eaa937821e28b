#ifndef SPROUT_GRAMMAR_STREAMEDREWRITE_H
#define SPROUT_GRAMMAR_STREAMEDREWRITE_H

// The word that LSystem::rewrite(from, set) repeated N times would leave,
// produced piece by piece without ever holding it, and its length counted
// without producing it.
//
// The word is P B T: P the symbols before `from`, B the branch from there,
// T its closing "]" and what follows (or nothing, when the branch has no
// closing bracket and runs to the end). One step gives P r(B) T, r(B) being
// each symbol of B replaced. Step k+1 rewrites exactly r^k(B), as long as
// r^k(B) is a branch again: when T is empty, its depth must never drop below
// 0; when T starts with "]", it must also end at depth 0, or that "]" would
// no longer close it. Then the word after N steps is P r^N(B) T, and r^N(B)
// is each symbol of B expanded N levels deep, depth first.
//
// That holds for every N when each symbol that the first N - 1 steps meet
// (those of B and, level by level, of their replacements) has a replacement
// that keeps the depth in step with the symbol itself. For a replacement x
// of a symbol s, with d(s) = +1 for "[", -1 for "]" and 0 otherwise, d(x)
// the depth at the end of x and m(x) the lowest depth along x (0 or less):
//   - closed branch (T not empty): d(x) = d(s) and m(x) >= min(0, d(s));
//   - open branch (T empty): d(x) >= d(s) and m(x) >= min(0, d(s)).
// So a letter's replacement must be balanced ("a[+a]a"; for an open branch
// also "a[" ), a "[" with a rule of its own must keep opening one ("[", "[+"),
// and a "]" must keep closing one ("]", "-]"). Symbols without a rule are
// copied and always qualify; an empty replacement qualifies for a letter but
// not for a bracket of a closed branch. The condition is checked per symbol:
// replacements that only balance each other out ("a" to "[" and "b" to "]")
// are rewritten in memory instead.
//
// Only the grammar's standard library is used, as in the rest of grammar/.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/LengthCounts.h"
#include "grammar/Natural.h"
#include "grammar/WordSink.h"

namespace sprout {

// Whether grammar.rewrite(from, ruleSetIndex) would leave the word exactly as
// it is, found without building the new word. Throws std::out_of_range for
// an index that names no rule set, as rewrite does.
bool rewriteChangesNothing(const LSystem& grammar, std::int32_t from,
                           int ruleSetIndex);

class StreamedRewrite {
 public:
  // The rewrite repeated `steps` times, when it can be streamed (see above);
  // nothing otherwise. Throws std::out_of_range for an index that names no
  // rule set. The grammar's word is read in place: the grammar must outlive
  // the result and keep its word unchanged. Steps that would change nothing
  // are not counted: a branch that its first step leaves as it is gives the
  // word as it stands, whatever `steps` says.
  static std::optional<StreamedRewrite> plan(const LSystem& grammar,
                                             std::int32_t from,
                                             int ruleSetIndex,
                                             std::uint64_t steps);

  // Passes the whole word to `sink`, in pieces of up to kPiece bytes; only
  // the last one and those of a word shorter than that are shorter. Can be
  // called any number of times, from several threads at once too.
  void write(WordSink& sink) const;

  // The length of the word, exactly. `onLevel`, when given, is told now and
  // then how many levels of the count are done, out of steps().
  Natural length(const std::function<void(std::uint64_t)>& onLevel = {}) const;

  // What the length is made of, for lengthOf with a number type of the
  // caller's choice (see grammar/LengthCounts.h); length() is
  // lengthOf<Natural>(counts()).
  LengthCounts counts() const;

  // Rewriting steps the word takes: those asked for, or 0 when the first
  // step would change nothing.
  std::uint64_t steps() const { return steps_; }

  // Where the branch that the steps rewrite starts in the grammar's word,
  // and where it ends: at its closing ], or at the word's end.
  std::size_t branchBegins() const { return start_; }
  std::size_t branchEnds() const { return end_; }

  // Size of the pieces passed to a sink.
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;

 private:
  class Walk;

  StreamedRewrite() = default;
  // The steps of plan(), after the checks: the replacements of `symbols`
  // into text_ (false when they pass what 32-bit positions reach), which
  // parts of them never change, and the tables of the deepest levels.
  bool takeReplacements(const std::array<const std::string*, 256>& rules,
                        const std::bitset<256>& symbols);
  void findSettledParts();
  void buildTables();
  bool sameLevels(std::size_t a, std::size_t b) const;

  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
  };

  std::string_view word_;
  std::size_t start_ = 0;  // first symbol of the branch
  std::size_t end_ = 0;    // its closing bracket, or the word's length
  std::uint64_t steps_ = 0;

  // Replacement of each byte, as a range of text_; a byte without a rule is
  // its own one-byte replacement.
  std::string text_;
  std::vector<Entry> replacement_ = std::vector<Entry>(256);
  // The bytes that can appear at any level, in byte order, and each byte's
  // place among them (or -1).
  std::vector<unsigned char> symbols_;
  std::vector<int> index_ = std::vector<int>(256, -1);
  // Whether each byte is its own replacement: it never changes.
  std::vector<bool> settled_ = std::vector<bool>(256, false);
  // For each place in text_, whether the rest of that replacement is made
  // of settled symbols only.
  std::vector<bool> settledFrom_;
  // For a symbol whose replacement holds it once among settled symbols, its
  // place there; -1 for the others.
  std::vector<int> selfAt_ = std::vector<int>(256, -1);

  // Expansions r^j(s) of each symbol for levels j = 0 .. levels_ - 1, as
  // ranges of tableText_ at tables_[j * symbols_.size() + index]. A period
  // p other than 0 says that the last level repeats the one p below, and so
  // every deeper level one of the last p.
  std::string tableText_;
  std::vector<Entry> tables_;
  std::size_t levels_ = 0;
  std::size_t period_ = 0;
};

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_STREAMEDREWRITE_H
