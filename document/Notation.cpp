/*
 * Picks the notation that a text opens as, and holds what both notations share: the fallback
 * grammar, the limits derived from a command budget, the wording of refusals and the test for text
 * bytes. The byte budget is derived from the command budget, and both the opening work limit and
 * the byte refusals go through it, so the limit a message names is the one computed here.
 */
#include "document/Notation.h"

#include <limits>

#include "modules/Modules.h"

namespace sprout {

std::unique_ptr<Notation> Notation::open(std::string_view text,
                                         std::uint64_t budget,
                                         std::string& reason) {
  if (modules::isModuleText(text)) return openModules(text, budget, reason);
  return openCompact(text, budget, reason);
}

const LSystem& Notation::grammar() const {
  // One immutable instance serves every caller, so the returned reference stays valid after the
  // notation is gone.
  static const LSystem none;
  return none;
}

std::string overBudget(std::uint64_t length, std::uint64_t budget) {
  return "rewriting would give " + std::to_string(length) +
         " commands, over the budget of " + std::to_string(budget) +
         ": nothing changed";
}

std::string leavesNoWord(int ruleSet) {
  // Rule sets count from 0 in the code and from 1 in messages: index 0 reads as "rule set 1".
  return "rule set " + std::to_string(ruleSet + 1) +
         " would leave no word to draw: nothing changed";
}

std::string changesNothing(int ruleSet) {
  return "rule set " + std::to_string(ruleSet + 1) +
         " changes nothing in this branch";
}

std::string wordOverBudget(std::uint64_t length, std::uint64_t budget) {
  return "its word has " + std::to_string(length) +
         " commands, over the budget of " + std::to_string(budget);
}

std::uint64_t byteBudgetOf(std::uint64_t budget) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  // Dividing before multiplying keeps the product from wrapping round to a small limit; a budget
  // too large for it gets the largest value instead.
  return budget > kMost / kBytesPerCommand ? kMost : budget * kBytesPerCommand;
}

std::uint64_t openWorkOf(std::uint64_t budget) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 26;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t bytes = byteBudgetOf(budget);
  // A budget of 1000 gives 16000 bytes, hence 67108864 + 64000 = 67172864. The test also catches a
  // byte budget already at its maximum.
  return bytes > (kMost - kBase) / 4 ? kMost : kBase + 4 * bytes;
}

std::string bytesOverBudget(std::uint64_t bytes, std::uint64_t budget,
                            bool atMost) {
  const std::string limit = std::to_string(byteBudgetOf(budget));
  if (atMost) {
    return "rewriting could give a word of up to " + std::to_string(bytes) +
           " bytes, too many to try within the budget of " + limit +
           " bytes: nothing changed";
  }
  return "rewriting would give a word of " + std::to_string(bytes) +
         " bytes, over the budget of " + limit + " bytes: nothing changed";
}

std::string wordBytesOverBudget(std::uint64_t bytes, std::uint64_t budget) {
  return "its word holds " + std::to_string(bytes) +
         " bytes, over the budget of " + std::to_string(byteBudgetOf(budget)) +
         " bytes";
}

bool isTextByte(unsigned char byte) {
  // Bytes from 0x80 up pass, so UTF-8 text is accepted, though its sequences are not checked.
  return (byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' ||
         byte == '\r';
}

std::string notText(unsigned char byte, std::size_t at) {
  return "it is not a text (byte " + std::to_string(byte) + " at offset " +
         std::to_string(at) + ")";
}

}  // namespace sprout
