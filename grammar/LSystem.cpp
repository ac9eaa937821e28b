#include "grammar/LSystem.h"

#include <array>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace {

using Size = std::string::size_type;
constexpr Size npos = std::string::npos;

// rewrite() writes every symbol as one fixed-width copy of its replacement
// and then advances by the replacement's true length, so the common case of
// short replacements costs one unaligned store and no branch on the length.
constexpr Size kShortText = 16;
// Output is gathered in a small buffer and appended in bulk: appending each
// replacement to the string directly costs a capacity check and a call per
// symbol, which dominates on long words.
constexpr Size kChunk = 32 * 1024;

// What each byte becomes inside the rewritten branch, indexed by the byte.
// Only one-byte keys can be looked up, so a 256-entry table answers every
// lookup the ordered map would and is built once per call.
struct RewriteTable {
  std::array<std::array<char, kShortText>, 256> shortText{};
  std::array<Size, 256> length{};
  // Set for replacements longer than kShortText; those are appended whole.
  std::array<const std::string*, 256> longText{};

  explicit RewriteTable(const LSystem::RuleSet& rules) {
    for (std::size_t b = 0; b < 256; ++b) {
      shortText[b][0] = static_cast<char>(static_cast<unsigned char>(b));
      length[b] = 1;
    }
    for (const auto& [key, value] : rules) {
      if (key.size() != 1) continue;
      const auto b = static_cast<unsigned char>(key[0]);
      length[b] = value.size();
      if (value.size() <= kShortText) {
        shortText[b].fill('\0');
        std::memcpy(shortText[b].data(), value.data(), value.size());
      } else {
        longText[b] = &value;
      }
    }
  }
};

}  // namespace

LSystem::LSystem(std::string text) { parse(std::move(text)); }

void LSystem::parse(std::string text) {
  source = std::move(text);
  const Size length = source.size();

  // open and close are npos when absent; npos + 1 wraps to 0, which is what
  // makes a text without braces read as a single block.
  Size open = source.find('{');
  Size close = 0;
  do {
    close = source.find('}', open);
    std::string tmpRulezStr = source.substr(open + 1, close - open - 1);
    parseRuleSet(std::move(tmpRulezStr));
    open = source.find('{', close);
  } while (open < length);

  // The count is length - 1 rather than npos; it still reaches the end
  // whenever there is a "}", and drops the last character when there is not.
  word = source.substr(source.rfind('}') + 1, length - 1);
}

void LSystem::parseRuleSet(std::string text) {
  RuleSet tmpRuleMap;
  // Fixed for the whole block: a further pair is read only while its ":"
  // lies before the first "}". Searching for it once keeps a long block
  // linear.
  const Size firstClose = text.find('}');

  Size o = text.find('{');
  Size c = text.find(':');
  Size s = text.find(';');
  do {
    std::string value = text.substr(c + 1, s - c - 1);
    std::string key = text.substr(o + 1, c - o - 1);
    // Hinting at the end makes keys that arrive in ascending order, as
    // generated tables do, cost constant time; any other key falls back to
    // the ordinary search. A repeated key keeps its later value either way.
    tmpRuleMap.insert_or_assign(tmpRuleMap.end(), std::move(key),
                                std::move(value));
    o = s;
    c = text.find(':', o);
    s = text.find(';', c);
  } while (c < firstClose);

  ruleSets.push_back(std::move(tmpRuleMap));
}

void LSystem::rewrite(std::int32_t from, int ruleSetIndex) {
  if (ruleSetIndex < 0 ||
      static_cast<std::size_t>(ruleSetIndex) >= ruleSets.size()) {
    throw std::out_of_range("LSystem::rewrite: no rule set " +
                            std::to_string(ruleSetIndex));
  }
  const Size n = word.size();
  const Size start = from < 0 ? 0 : static_cast<Size>(from);
  if (start >= n) return;

  const RewriteTable table(ruleSets[static_cast<std::size_t>(ruleSetIndex)]);
  const char* const data = word.data();

  // First pass: find the "]" that closes the branch and the exact size of
  // the result, so the new word is allocated once at its final size. Only
  // the old word's brackets count; replacements are never rescanned.
  Size end = start;
  Size total = start;
  std::int64_t depth = 0;
  for (; end < n; ++end) {
    const auto tmpKey = static_cast<unsigned char>(data[end]);
    if (tmpKey == '[') {
      ++depth;
    } else if (tmpKey == ']' && --depth < 0) {
      break;
    }
    total += table.length[tmpKey];
  }
  total += n - end;

  // Built aside: if allocation fails, word is untouched.
  std::string iteratedTree;
  iteratedTree.reserve(total);
  iteratedTree.append(word, 0, start);

  // Room for one full-width store past the flush point.
  std::array<char, kChunk + kShortText> chunk;
  char* out = chunk.data();
  char* const flushAt = chunk.data() + kChunk;
  const auto flush = [&] {
    iteratedTree.append(chunk.data(), static_cast<Size>(out - chunk.data()));
    out = chunk.data();
  };
  for (Size i = start; i < end; ++i) {
    const auto tmpKey = static_cast<unsigned char>(data[i]);
    const Size len = table.length[tmpKey];
    if (len <= kShortText) {
      std::memcpy(out, table.shortText[tmpKey].data(), kShortText);
      out += len;
      if (out >= flushAt) flush();
    } else {
      flush();
      iteratedTree.append(*table.longText[tmpKey]);
    }
  }
  flush();

  // The closing bracket and everything after it are copied as they are.
  iteratedTree.append(word, end, npos);
  word.swap(iteratedTree);
}

char LSystem::symbolAt(Size pos) const {
  return pos < word.size() ? word[pos] : '\0';
}

Size LSystem::branchLength(Size pos) const {
  const Size n = word.size();
  // Position 0 is the whole word whatever its brackets, even a stray "]".
  if (pos == 0) return n;
  std::int64_t depth = 0;
  Size i = pos;
  while (depth >= 0 && i < n) {
    const char symbol = word[i];
    if (symbol == '[') {
      ++depth;
    } else if (symbol == ']') {
      --depth;
    }
    ++i;
  }
  return i - pos;
}

Size LSystem::wordLength() const { return branchLength(0); }

std::string& LSystem::eraseBranch(Size pos) {
  // A count of 0 wraps to npos, so a position at the end erases nothing and
  // one beyond it makes erase() throw before anything changes.
  const Size count = branchLength(pos) - 1;
  return word.erase(pos, count);
}

std::string LSystem::getWord() const { return word; }

void LSystem::print() const { std::cout << word << '\n' << std::flush; }
