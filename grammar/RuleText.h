#ifndef SPROUT_GRAMMAR_RULETEXT_H
#define SPROUT_GRAMMAR_RULETEXT_H

// A rule text cut into the parts that a reader keeps apart: what comes up
// to its word (the blocks, and the lines written around them), the word,
// and the line end that closes the file.
//
// The grammar reads the word as everything after the last "}"; a text with
// no "}" at all would lose its last byte there, so it is taken here as a
// bare word, whole, with no rule sets. The one line end at the end of a
// file ("\n", "\r\n" or a lone "\r") is never part of the word.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "grammar/LSystem.h"

namespace sprout {

struct RuleText {
  // Up to and including the last "}": empty for a bare word.
  std::string_view head;
  std::string_view word;
  // The final line end, or empty when the text ends without one.
  std::string_view ending;

  // A text with no "}": the whole of it (less its line end) is the word.
  bool bare() const { return head.empty(); }
};

// The parts of `text`, which they point into.
RuleText splitRuleText(std::string_view text);

// The grammar that the text defines: its rule sets and its word, as
// LSystem::parse reads the text less its final line end; for a bare word,
// that word and no rule set.
LSystem grammarOf(const RuleText& text);

// Where the blocks of a text stop pairing up: a reader that wants each "{"
// closed by a "}" before the next one opens (the grammar itself reads any
// text) refuses it there.
struct BlockFault {
  // The "{" or "}" that breaks the pairs, or the text's length for a block
  // that is never closed.
  std::size_t at = 0;
  // Why, in one line naming the offsets.
  std::string reason;
};

// The first place where the blocks of `text` do not pair up; nothing when
// they all do.
std::optional<BlockFault> blockFault(std::string_view text);

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_RULETEXT_H
