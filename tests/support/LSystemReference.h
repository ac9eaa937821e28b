/*
 * Parses rule text into an LSystem's rule sets and word, then rewrites that word or prunes a
 * branch. Parsing must come first, since rewriting indexes the rule sets it appends. Pruning takes
 * its span from branchLength.
 */
#ifndef SPROUT_TESTS_SUPPORT_LSYSTEMREFERENCE_H
#define SPROUT_TESTS_SUPPORT_LSYSTEMREFERENCE_H

// A step-by-step transcription of the grammar's reading and rewriting, with
// every search repeated where the steps repeat it and one map search per
// symbol. It is slow on purpose; the grammar's tests and fuzz target compare
// the fast LSystem against it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "grammar/LSystem.h"

namespace sprout::testing::reference {

using Size = std::string::size_type;

inline void parseRuleSet(std::vector<LSystem::RuleSet>& ruleSets,
                         const std::string& text) {
  LSystem::RuleSet tmpRuleMap;
  // The braces are already cut off, so `o` starts as npos and o + 1 wraps to 0, the first key's
  // start. A repeated key keeps its last value.
  Size o = text.find('{');
  Size c = text.find(':');
  Size s = text.find(';');
  do {
    const std::string value = text.substr(c + 1, s - c - 1);
    const std::string key = text.substr(o + 1, c - o - 1);
    tmpRuleMap[key] = value;
    o = s;
    c = text.find(':', o);
    s = text.find(';', c);
  } while (c < text.find('}'));
  ruleSets.push_back(tmpRuleMap);
}

inline void parse(LSystem& l, const std::string& text) {
  l.source = text;
  Size close = 0;
  for (;;) {
    const Size open = text.find('{', close);
    close = text.find('}', open);
    parseRuleSet(l.ruleSets, text.substr(open + 1, close - open - 1));
    if (!(text.find('{', close) < text.size())) break;
  }
  // After a block the count overshoots and substr clamps it, so the word runs to the text's end.
  l.word = text.substr(text.rfind('}') + 1, text.size() - 1);
}

inline void rewrite(LSystem& l, std::int32_t from, int ruleSetIndex) {
  if (ruleSetIndex < 0 ||
      static_cast<std::size_t>(ruleSetIndex) >= l.ruleSets.size()) {
    throw std::out_of_range("reference rewrite: no such rule set");
  }
  const LSystem::RuleSet& rules =
      l.ruleSets[static_cast<std::size_t>(ruleSetIndex)];
  std::string iteratedTree;
  std::int32_t depth = 0;
  for (Size i = 0; i < l.word.size(); ++i) {
    const std::string tmpKey = l.word.substr(i, 1);
    if (static_cast<std::int64_t>(i) < from) {
      iteratedTree += tmpKey;
      continue;
    }
    if (tmpKey == "[") {
      depth += 1;
    } else if (tmpKey == "]") {
      depth -= 1;
    }
    // Pins depth below zero once the branch holding `from` closes, so no later "[" resumes
    // rewriting: with a -> b, "a[a]a" from 2 becomes "a[b]a".
    if (depth < 0) depth = -1000000;
    if (depth < 0) {
      iteratedTree += tmpKey;
    } else {
      const auto found = rules.find(tmpKey);
      iteratedTree += found != rules.end() ? found->second : tmpKey;
    }
  }
  l.word = iteratedTree;
}

// Position 0 means the whole word; elsewhere the count includes the "]" closing the enclosing
// branch, or stops at the word's end.
inline Size branchLength(const std::string& word, Size pos) {
  if (pos == 0) return word.size();
  int depth = 0;
  Size count = 0;
  while (depth >= 0 && pos + count < word.size()) {
    if (word[pos + count] == '[') {
      depth += 1;
    } else if (word[pos + count] == ']') {
      depth -= 1;
    }
    count += 1;
  }
  return count;
}

// Keeps the last symbol counted: "a[-a]a" at 3 counts 2, erases 1 and leaves "a[-]a", still
// balanced.
inline void eraseBranch(std::string& word, Size pos) {
  word.erase(pos, branchLength(word, pos) - 1);
}

}  // namespace sprout::testing::reference

#endif  // SPROUT_TESTS_SUPPORT_LSYSTEMREFERENCE_H
