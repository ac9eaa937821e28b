#include "document/Notation.h"

#include "modules/Modules.h"

namespace sprout {

std::unique_ptr<Notation> Notation::open(std::string_view text,
                                         std::uint64_t budget,
                                         std::string& reason) {
  if (modules::isModuleText(text)) return openModules(text, budget, reason);
  return openCompact(text, budget, reason);
}

const LSystem& Notation::grammar() const {
  static const LSystem none;
  return none;
}

std::string overBudget(std::uint64_t length, std::uint64_t budget) {
  return "rewriting would give " + std::to_string(length) +
         " commands, over the budget of " + std::to_string(budget) +
         ": nothing changed";
}

std::string leavesNoWord(int ruleSet) {
  return "rule set " + std::to_string(ruleSet + 1) +
         " would leave no word to draw: nothing changed";
}

std::string changesNothing(int ruleSet) {
  return "rule set " + std::to_string(ruleSet + 1) +
         " changes nothing in this branch";
}

std::string wordOverBudget(std::size_t length, std::uint64_t budget) {
  return "its word has " + std::to_string(length) +
         " commands, over the budget of " + std::to_string(budget);
}

bool isTextByte(unsigned char byte) {
  return (byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' ||
         byte == '\r';
}

std::string notText(unsigned char byte, std::size_t at) {
  return "it is not a text (byte " + std::to_string(byte) + " at offset " +
         std::to_string(at) + ")";
}

}  // namespace sprout
