#include "grammar/LSystem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sprout {

namespace {

using Size = std::string::size_type;
constexpr Size npos = std::string::npos;

// rewrite() writes every symbol as one fixed-width copy of its replacement
// and then advances by the replacement's true length, so a short replacement
// costs one unaligned store and no branch on its length.
constexpr Size kShortText = 16;
// Output is gathered in a small buffer and appended in bulk: appending each
// replacement to the string directly costs a capacity check and a call per
// symbol, which dominates on long words.
constexpr Size kChunk = Size{32} * 1024;
// Symbols handled between two checks of the buffer's fill.
constexpr Size kGroup = 8;

// What each byte becomes inside the rewritten branch, indexed by the byte.
// Only one-byte keys can be looked up, so a 256-entry table answers every
// lookup the ordered map would and is built once per call.
struct RewriteTable {
  std::array<std::array<char, kShortText>, 256> shortText{};
  std::array<Size, 256> length{};
  // +1 for "[", -1 for "]", 0 otherwise: the depth step of each byte.
  std::array<std::int8_t, 256> depthStep{};
  // Set for replacements longer than kShortText; those are appended whole.
  std::array<const std::string*, 256> longText{};
  bool anyLong = false;
  // The bytes whose replacement is not exactly one symbol long: only they
  // make the output's size differ from the branch's.
  std::array<unsigned char, 256> resizing{};
  std::size_t resizingCount = 0;

  explicit RewriteTable(const LSystem::RuleSet& rules) {
    for (std::size_t b = 0; b < 256; ++b) {
      shortText[b][0] = static_cast<char>(static_cast<unsigned char>(b));
      length[b] = 1;
    }
    depthStep['['] = 1;
    depthStep[']'] = -1;
    for (const auto& [key, value] : rules) {
      if (key.size() != 1) continue;
      const auto b = static_cast<unsigned char>(key[0]);
      length[b] = value.size();
      if (value.size() <= kShortText) {
        shortText[b].fill('\0');
        std::memcpy(shortText[b].data(), value.data(), value.size());
      } else {
        longText[b] = &value;
        anyLong = true;
      }
      if (value.size() != 1) resizing[resizingCount++] = b;
    }
  }
};

struct BranchExtent {
  Size end;  // the closing "]" of the branch, or the word's length
  // Length of the rewritten branch: 64 bits, since on a 32-bit target it
  // can pass what memory holds while the word itself fits.
  std::uint64_t output;
};

#if defined(__SSE2__)
// Upper limit on resizing keys for the block scan: each costs a compare and
// a horizontal sum per block, so past a few the byte loop is as fast.
constexpr std::size_t kBlockKeys = 4;

// Measures whole 16-byte blocks that lie inside the branch: each block's
// running depth is formed with a prefix sum across its lanes, and the block
// is taken only if that depth never drops below 0 in it. Stops at the first
// block that holds the closing bracket, or at the last whole block; `depth`
// and the returned output cover the blocks taken, `i` is left after them.
std::uint64_t measureBlocks(const char* data, Size& i, Size n,
                            std::int64_t& depth, const RewriteTable& table) {
  const __m128i open = _mm_set1_epi8('[');
  const __m128i close = _mm_set1_epi8(']');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  const auto laneSum = [&](__m128i mask) {
    const __m128i sums = _mm_sad_epu8(_mm_and_si128(mask, one), zero);
    return static_cast<std::int64_t>(_mm_cvtsi128_si32(sums)) +
           _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  };
  std::uint64_t output = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // +1 at "[", -1 at "]" (a set compare lane is -1), then prefix sums:
    // lane j holds the depth change over bytes 0..j of the block.
    __m128i prefix =
        _mm_sub_epi8(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, open));
    prefix = _mm_add_epi8(prefix, _mm_slli_si128(prefix, 1));
    prefix = _mm_add_epi8(prefix, _mm_slli_si128(prefix, 2));
    prefix = _mm_add_epi8(prefix, _mm_slli_si128(prefix, 4));
    prefix = _mm_add_epi8(prefix, _mm_slli_si128(prefix, 8));
    // Lowest lane, as unsigned bytes offset by 128 (SSE2 has no signed
    // byte minimum); every lane lies within -16..16.
    __m128i low = _mm_xor_si128(prefix, bias);
    low = _mm_min_epu8(low, _mm_srli_si128(low, 8));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 2));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 1));
    const int lowest = (_mm_cvtsi128_si32(low) & 0xff) - 128;
    if (depth + lowest < 0) break;
    depth += static_cast<std::int8_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(prefix, 15)) & 0xff);

    std::int64_t blockOutput = 16;
    for (std::size_t k = 0; k < table.resizingCount; ++k) {
      const unsigned char b = table.resizing[k];
      const __m128i hit =
          _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
      blockOutput +=
          (static_cast<std::int64_t>(table.length[b]) - 1) * laneSum(hit);
    }
    output += static_cast<std::uint64_t>(blockOutput);
  }
  return output;
}
#endif

// Finds the "]" that takes the depth below 0 and sums the replacement
// lengths up to it. Only the old word's brackets count: replacements are
// never rescanned.
BranchExtent measureBranch(const char* data, Size start, Size n,
                           const RewriteTable& table) {
  std::int64_t depth = 0;
  std::uint64_t output = 0;
  Size i = start;
#if defined(__SSE2__)
  if (table.resizingCount <= kBlockKeys) {
    output = measureBlocks(data, i, n, depth, table);
  }
#endif
  // The rest, and the block that holds the closing bracket, byte by byte.
  for (; i < n; ++i) {
    const auto symbol = static_cast<unsigned char>(data[i]);
    depth += table.depthStep[symbol];
    if (depth < 0) break;
    output += table.length[symbol];
  }
  return {i, output};
}

// Appends the replacements of data[begin, end) to `out`, through a stack
// buffer that takes fixed-width stores.
class BranchWriter {
 public:
  BranchWriter(const RewriteTable& table, std::string& out)
      : table_(table), out_(out) {}
  BranchWriter(const BranchWriter&) = delete;
  BranchWriter& operator=(const BranchWriter&) = delete;

  void write(const char* data, Size begin, Size end) {
    if (table_.anyLong) {
      writeAny(data, begin, end);
    } else {
      writeShort(data, begin, end);
    }
    flush();
  }

 private:
  // Every replacement fits a fixed-width store: no per-symbol length test,
  // and the fill is checked once per group. The cursor lives in a local:
  // as a member, the byte stores would force it back to memory each time.
  void writeShort(const char* data, Size i, Size end) {
    const auto* const text = table_.shortText.data();
    const Size* const length = table_.length.data();
    char* at = at_;
    const auto put = [&](char c) {
      const auto symbol = static_cast<unsigned char>(c);
      std::memcpy(at, text[symbol].data(), kShortText);
      at += length[symbol];
    };
    for (; end - i >= kGroup; i += kGroup) {
      for (Size k = 0; k < kGroup; ++k) put(data[i + k]);
      if (at >= flushAt()) {
        at_ = at;
        flush();
        at = at_;
      }
    }
    for (; i < end; ++i) put(data[i]);
    at_ = at;
  }

  void writeAny(const char* data, Size i, Size end) {
    for (; i < end; ++i) {
      const auto symbol = static_cast<unsigned char>(data[i]);
      if (table_.length[symbol] <= kShortText) {
        put(data[i]);
        if (at_ >= flushAt()) flush();
      } else {
        flush();
        out_.append(*table_.longText[symbol]);
      }
    }
  }

  void put(char c) {
    const auto symbol = static_cast<unsigned char>(c);
    std::memcpy(at_, table_.shortText[symbol].data(), kShortText);
    at_ += table_.length[symbol];
  }

  char* flushAt() { return buffer_.data() + kChunk; }

  void flush() {
    out_.append(buffer_.data(), static_cast<Size>(at_ - buffer_.data()));
    at_ = buffer_.data();
  }

  const RewriteTable& table_;
  std::string& out_;
  // Past the flush point: one group of full-width stores.
  std::array<char, kChunk + kGroup * kShortText> buffer_;
  char* at_ = buffer_.data();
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
  // Fixed for the whole block: a further pair is read only while its ":"
  // lies before the first "}". Searching for it once keeps a long block
  // linear.
  const Size firstClose = text.find('}');

  // While keys arrive in ascending order, as generated tables do, each one
  // appends at the tree's right end in constant time. From the first key out
  // of order on, the pairs are set aside and sorted before they go in:
  // inserting them in text order would visit the tree at random, a cache
  // miss per level, while sorted they walk it from left to right.
  RuleSet tmpRuleMap;
  std::vector<std::pair<std::string, std::string>> unordered;
  Size o = text.find('{');
  Size c = text.find(':');
  Size s = text.find(';');
  do {
    std::string value = text.substr(c + 1, s - c - 1);
    std::string key = text.substr(o + 1, c - o - 1);
    if (unordered.empty() &&
        (tmpRuleMap.empty() || tmpRuleMap.rbegin()->first < key)) {
      tmpRuleMap.emplace_hint(tmpRuleMap.end(), std::move(key),
                              std::move(value));
    } else {
      unordered.emplace_back(std::move(key), std::move(value));
    }
    o = s;
    c = text.find(':', o);
    s = text.find(';', c);
  } while (c < firstClose);

  // Every pair set aside comes later in the text than those already in the
  // map, and the sort is stable, so of a repeated key the value assigned
  // last, the one kept, is that of its last pair.
  std::stable_sort(
      unordered.begin(), unordered.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, value] : unordered) {
    // Inserting right before the lower bound needs no second search.
    const auto at = tmpRuleMap.lower_bound(key);
    tmpRuleMap.insert_or_assign(at, std::move(key), std::move(value));
  }
  ruleSets.push_back(std::move(tmpRuleMap));
}

namespace {

// The rule set of that index, or std::out_of_range naming `caller`.
const RuleSet& ruleSetAt(const std::vector<RuleSet>& ruleSets, int ruleSetIndex,
                         const char* caller) {
  if (ruleSetIndex < 0 ||
      static_cast<std::size_t>(ruleSetIndex) >= ruleSets.size()) {
    throw std::out_of_range(std::string(caller) + ": no rule set " +
                            std::to_string(ruleSetIndex));
  }
  return ruleSets[static_cast<std::size_t>(ruleSetIndex)];
}

}  // namespace

RewriteExtent LSystem::rewriteExtent(std::int32_t from,
                                     int ruleSetIndex) const {
  const RuleSet& rules =
      ruleSetAt(ruleSets, ruleSetIndex, "LSystem::rewriteExtent");
  const Size n = word.size();
  const Size start = from < 0 ? 0 : std::min(n, static_cast<Size>(from));
  if (start == n) return {n, n, n};
  const BranchExtent branch =
      measureBranch(word.data(), start, n, RewriteTable(rules));
  return {
      start, branch.end,
      std::uint64_t{start} + branch.output + (std::uint64_t{n} - branch.end)};
}

void LSystem::rewrite(std::int32_t from, int ruleSetIndex) {
  const RuleSet& rules = ruleSetAt(ruleSets, ruleSetIndex, "LSystem::rewrite");
  const Size n = word.size();
  const Size start = from < 0 ? 0 : static_cast<Size>(from);
  if (start >= n) return;

  const RewriteTable table(rules);
  const char* const data = word.data();

  // Sized first, so the new word is allocated once at its final size.
  const BranchExtent branch = measureBranch(data, start, n, table);

  // Built aside: if allocation fails, word is untouched. A size that no
  // string can hold fails the same way, before it is narrowed to one.
  const std::uint64_t size =
      std::uint64_t{start} + branch.output + (std::uint64_t{n} - branch.end);
  std::string iteratedTree;
  if (size > iteratedTree.max_size()) throw std::bad_alloc();
  iteratedTree.reserve(static_cast<Size>(size));
  iteratedTree.append(word, 0, start);
  BranchWriter(table, iteratedTree).write(data, start, branch.end);
  // The closing bracket and everything after it are copied as they are.
  iteratedTree.append(word, branch.end, npos);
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

}  // namespace sprout
