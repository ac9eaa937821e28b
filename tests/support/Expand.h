#ifndef SPROUT_TESTS_SUPPORT_EXPAND_H
#define SPROUT_TESTS_SUPPORT_EXPAND_H

// A word after parallel rewrites, worked out here rather than by the
// grammar: the line turtle's tests check their words against it.

#include <map>
#include <string>

namespace sprout::testing {

// `word` after `steps` parallel rewrites by `rules`, a symbol without a
// rule staying as it is.
inline std::string expand(std::string word,
                          const std::map<char, std::string>& rules, int steps) {
  for (int step = 0; step < steps; ++step) {
    std::string next;
    for (const char symbol : word) {
      const auto rule = rules.find(symbol);
      next += rule == rules.end() ? std::string(1, symbol) : rule->second;
    }
    word = next;
  }
  return word;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_EXPAND_H
