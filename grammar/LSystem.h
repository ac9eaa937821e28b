#ifndef SPROUT_GRAMMAR_LSYSTEM_H
#define SPROUT_GRAMMAR_LSYSTEM_H

/// \file
/// The rule grammar: LSystem and RuleSet. Needs only the standard library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The libraries of sprout.
namespace sprout {

/// Key to replacement, exactly as cut out of the text; only one-byte keys
/// take part in rewriting.
using RuleSet = std::map<std::string, std::string>;

/// What LSystem::rewrite(from, ·) would do, found without rewriting: the
/// bytes [start, end) of the word that it replaces (from `from`, or 0, up to
/// the "]" that takes the depth below 0, or the word's end), and the length
/// of the word it would leave. 64 bits, since the length can pass what a
/// string holds while the word fits.
struct RewriteExtent {
  /// The first byte replaced: `from`, or 0 when it is negative, at most the
  /// word's length.
  std::size_t start = 0;
  /// The branch's closing "]", or the word's length when it has none.
  std::size_t end = 0;
  /// The length of the word after the rewrite.
  std::uint64_t length = 0;
};

/// \headerfile LSystem.h <sprout/grammar/LSystem.h>
/// A bracketed rewriting grammar: a word of one-byte symbols in which "[" opens
/// and "]" closes a branch, and an ordered list of rule sets read from a text
/// such as
///
///     {a:a[+a]a;}{+:-;-:+;}a[-a]a
///
/// (two rule sets, then the starting word a[-a]a). Parsing never rejects a
/// text: malformed input still yields rule sets and a word, by the same
/// unsigned position arithmetic (npos + 1 == 0) that reads well-formed text.
///
/// Positions given to symbolAt(), branchLength() and eraseBranch() are
/// unsigned: a negative int passed there converts to a value beyond the end
/// of the word.
class LSystem {
 public:
  /// The same type as sprout::RuleSet.
  using RuleSet = sprout::RuleSet;

  /// The text most recently given to parse(), kept as it was.
  std::string source;
  /// The current word.
  std::string word;
  /// Rule sets in reading order. Never cleared, so an index handed out by an
  /// earlier parse() stays valid after a later one.
  std::vector<RuleSet> ruleSets;

  /// An empty grammar: no text, no word, no rule sets.
  LSystem() = default;
  /// A grammar read from `text`, as parse() reads it.
  explicit LSystem(std::string text);

  /// Replaces source and word, and appends one rule set per "{...}" block.
  void parse(std::string text);
  /// Reads the key:value; pairs of one block (braces optional) and appends
  /// them as a rule set.
  void parseRuleSet(std::string text);

  /// One parallel rewriting step over the branch that starts at `from`: every
  /// symbol from there up to the "]" closing that branch is replaced through
  /// rule set `ruleSetIndex`; everything else is copied. A negative `from`
  /// starts at the beginning. Throws std::out_of_range, leaving the word
  /// unchanged, when `ruleSetIndex` names no rule set; on allocation failure
  /// (std::bad_alloc, also for a new word longer than a string can hold)
  /// the word is unchanged too.
  void rewrite(std::int32_t from, int ruleSetIndex);
  /// The branch that rewrite(from, ruleSetIndex) replaces and the length of
  /// the word it leaves, in one pass over the branch. Throws
  /// std::out_of_range when `ruleSetIndex` names no rule set, as rewrite does.
  RewriteExtent rewriteExtent(std::int32_t from, int ruleSetIndex) const;

  /// The byte at `pos`, or 0 at and beyond the end.
  char symbolAt(std::string::size_type pos) const;
  /// Length of the branch from `pos`, its closing "]" included (or up to the
  /// end of the word when it has none); the whole word for pos 0, and 0 for
  /// any other pos at or beyond the end.
  std::string::size_type branchLength(std::string::size_type pos) const;
  /// The length of the word: branchLength(0).
  std::string::size_type wordLength() const;
  /// Erases branchLength(pos) - 1 symbols from `pos` (wrapping, so a count of
  /// 0 erases to the end), which keeps the closing "]". Throws
  /// std::out_of_range, word unchanged, when pos lies beyond the end.
  std::string& eraseBranch(std::string::size_type pos);

  /// A copy of the word.
  std::string getWord() const;
  /// Writes the word and a line end to standard output and flushes it.
  void print() const;
};

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_LSYSTEM_H
