#include "grammar/LSystem.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LSystemReference.h"

using sprout::LSystem;
using sprout::RuleSet;
namespace reference = sprout::testing::reference;

// Live heap bytes and their high-water mark, for the check on rewrite's
// peak memory. Each block carries its size in a header of one max-aligned
// unit, so delete needs no sized overload. The operators stay out of line:
// a tool such as valgrind that substitutes its own operator new must then
// substitute both halves of every pair, never just the one not inlined.
namespace {
std::size_t gLiveBytes = 0;
std::size_t gPeakBytes = 0;
std::size_t gAllocations = 0;
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
  void* const block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  ++gAllocations;
  gLiveBytes += size;
  if (gLiveBytes > gPeakBytes) gPeakBytes = gLiveBytes;
  return static_cast<char*>(block) + kHeader;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* const block = static_cast<char*>(p) - kHeader;
  gLiveBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
  return operator new(size);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  operator delete(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
__attribute__((noinline)) void operator delete[](void* p,
                                                 std::size_t) noexcept {
  operator delete(p);
}
// The nothrow forms too (std::stable_sort's buffer comes from one): under a
// sanitizer that supplies every form we leave out, a block from its nothrow
// new would reach our delete without a header.
__attribute__((noinline)) void* operator new(std::size_t size,
                                             const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
__attribute__((noinline)) void* operator new[](
    std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
__attribute__((noinline)) void operator delete(void* p,
                                               const std::nothrow_t&) noexcept {
  operator delete(p);
}
__attribute__((noinline)) void operator delete[](
    void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}

namespace {

using RuleSet = LSystem::RuleSet;
using Size = std::string::size_type;
constexpr Size npos = std::string::npos;

const char* const kExample = "{a:a[+a]a;}{+:-;-:+;}a[-a]a";

// Builds a one-set LSystem over `word` without going through parse(), so the
// rewriting tests do not depend on the reading ones.
LSystem withRules(std::string word, RuleSet rules) {
  LSystem l;
  l.word = std::move(word);
  l.ruleSets.push_back(std::move(rules));
  return l;
}

struct ParseCase {
  std::string text;
  std::vector<RuleSet> ruleSets;
  std::string word;
};

TEST(LSystemParse, ReadsEveryTextAsTheStepsDo) {
  const std::vector<ParseCase> cases = {
      {kExample, {{{"a", "a[+a]a"}}, {{"+", "-"}, {"-", "+"}}}, "a[-a]a"},
      {"{}w", {{{"", ""}}}, "w"},
      {"{a:b}", {{{"a", "b"}}}, ""},
      {"{a:;}", {{{"a", ""}}}, ""},
      {"{a:x;a:y;}", {{{"a", "y"}}}, ""},
      // Keys out of order, repeated before and after the first one out of
      // order: the last pair of each key still wins.
      {"{b:1;c:2;a:3;c:4;b:5;a:6;}",
       {{{"a", "6"}, {"b", "5"}, {"c", "4"}}},
       ""},
      {"{ab:c;}", {{{"ab", "c"}}}, ""},
      {"{a:b:c;d:e;}z", {{{"a", "b:c"}, {"d", "e"}}}, "z"},
      {"{a:b;}junk{c:d;}w", {{{"a", "b"}}, {{"c", "d"}}}, "w"},
      {"{a:b;}x{c:d;", {{{"a", "b"}}, {{"c", "d"}}}, "x{c:d;"},
      {"{a:{b;}", {{{"b;", "{b"}}}, ""},
      {"abc", {{{"abc", "abc"}}}, "ab"},
      {"", {{{"", ""}}}, ""},
      {"{a :  b;}", {{{"a ", "  b"}}}, ""},
      // Replacements may hold brackets and any byte but ";", "{" and "}".
      {"{a:[+a]\n;b:\t}x y\n", {{{"a", "[+a]\n"}, {"b", "\t"}}}, "x y\n"},
      // Several "}" in a row: only the last one bounds the word.
      {"{a:b;}}}c", {{{"a", "b"}}}, "c"},
  };
  for (const ParseCase& tc : cases) {
    SCOPED_TRACE("text: \"" + tc.text + "\"");
    const LSystem l(tc.text);
    EXPECT_EQ(l.source, tc.text);
    EXPECT_EQ(l.ruleSets, tc.ruleSets);
    EXPECT_EQ(l.word, tc.word);
  }
}

TEST(LSystemParse, ParseRuleSetAcceptsBracesAndStraySemicolons) {
  struct Case {
    std::string text;
    RuleSet rules;
  };
  const std::vector<Case> cases = {
      {"a:a[+a]a;", {{"a", "a[+a]a"}}},
      {"+:-;-:+;", {{"+", "-"}, {"-", "+"}}},
      // With its braces the first key starts after "{", and a last pair
      // without ";" keeps the "}" and what follows in its value.
      {"{a:b;c:d}e", {{"a", "b"}, {"c", "d}e"}}},
      // A pair whose ":" lies after the first "}" is not read.
      {"{a:b;}c:d;", {{"a", "b"}}},
      // A ";" before the first ":" joins the first key and gives its value
      // the rest of the text; the pair after the ";" is then read again.
      {"x;a:b;c:d", {{"x;a", "b;c:d"}, {"a", "b"}, {"c", "d"}}},
      {"", {{"", ""}}},
      // No ":" at all: both key and value take in the whole text (less the
      // ";" for the value).
      {"nocolon;", {{"nocolon;", "nocolon"}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE("block: \"" + tc.text + "\"");
    LSystem l;
    l.parseRuleSet(tc.text);
    ASSERT_EQ(l.ruleSets.size(), 1u);
    EXPECT_EQ(l.ruleSets[0], tc.rules);
    EXPECT_EQ(l.word, "");
    EXPECT_EQ(l.source, "");
  }
}

TEST(LSystemParse, SecondTextAppendsRuleSetsAndReplacesWordAndSource) {
  LSystem l(kExample);
  l.parse("{x:y;}{p:q;}w2");
  ASSERT_EQ(l.ruleSets.size(), 4u);
  EXPECT_EQ(l.ruleSets[0], (RuleSet{{"a", "a[+a]a"}}));
  EXPECT_EQ(l.ruleSets[1], (RuleSet{{"+", "-"}, {"-", "+"}}));
  EXPECT_EQ(l.ruleSets[2], (RuleSet{{"x", "y"}}));
  EXPECT_EQ(l.ruleSets[3], (RuleSet{{"p", "q"}}));
  EXPECT_EQ(l.word, "w2");
  EXPECT_EQ(l.source, "{x:y;}{p:q;}w2");

  const LSystem empty;
  EXPECT_EQ(empty.source, "");
  EXPECT_EQ(empty.word, "");
  EXPECT_TRUE(empty.ruleSets.empty());
}

struct RewriteCase {
  std::string word;
  RuleSet rules;
  std::int32_t from;
  std::string expected;
};

TEST(LSystemRewrite, RewritesOneBranch) {
  const RuleSet set0 = {{"a", "a[+a]a"}};
  const RuleSet set1 = {{"+", "-"}, {"-", "+"}};
  const RuleSet letters = {{"a", "x"}, {"b", "y"}};
  const RuleSet brackets = {{"a", "A"}, {"b", "B"}, {"c", "C"},
                            {"d", "D"}, {"[", "<"}, {"]", ">"}};
  const std::string longText(40, 'L');
  const std::vector<RewriteCase> cases = {
      {"a[-a]a", set0, 0, "a[+a]a[-a[+a]a]a[+a]a"},
      {"a[-a]a", set1, 2, "a[+a]a"},
      {"a[-a]a", set1, -5, "a[+a]a"},
      {"a[-a]a", set1, INT32_MIN, "a[+a]a"},
      {"a[-a]a", set0, 4, "a[-a]a"},  // from on the closing "]"
      {"a[-a]a", set0, 6, "a[-a]a"},
      {"a[-a]a", set0, INT32_MAX, "a[-a]a"},
      {"", set0, 0, ""},
      // A stray "]" at the top level still closes the branch.
      {"a]b", letters, 0, "x]b"},
      {"a[b]c]d", brackets, 0, "A<B>C]d"},
      // Brackets inside a replacement do not move the branch's end.
      {"[a]]b", {{"a", "]]]"}}, 1, "[]]]]]b"},
      {"abab", {{"a", ""}}, 0, "bb"},
      // Keys of any length but one never match, not even the empty key
      // against a NUL byte (the terminator an empty key reads as).
      {"ab", {{"", "E"}, {"ab", "Z"}, {"b", "c"}}, 0, "ac"},
      {std::string("a\0b", 3), {{"", "E"}}, 0, std::string("a\0b", 3)},
      {std::string("\0[\0]", 4),
       {{"", "E"}, {std::string(1, '\0'), "z"}},
       0,
       "z[z]"},
      // Replacements longer than the short path handles.
      {"a[a]a", {{"a", longText}}, 2, "a[" + longText + "]a"},
      // Every byte value is a symbol, including 0 and the high half.
      {std::string("\0\xff"
                   "a",
                   3),
       {{std::string(1, '\0'), "z"}, {"\xff", "\x80\x81"}},
       0,
       "z\x80\x81"
       "a"},
  };
  for (const RewriteCase& tc : cases) {
    SCOPED_TRACE("word \"" + tc.word + "\" from " + std::to_string(tc.from));
    LSystem l = withRules(tc.word, tc.rules);
    l.rewrite(tc.from, 0);
    EXPECT_EQ(l.word, tc.expected);
    EXPECT_EQ(l.ruleSets[0], tc.rules) << "rewrite must not insert keys";
  }
}

TEST(LSystemRewrite, ChoosesTheRuleSetByIndexAndRejectsOthers) {
  LSystem l(kExample);
  l.rewrite(0, 1);
  EXPECT_EQ(l.word, "a[+a]a");
  l.rewrite(0, 0);
  EXPECT_EQ(l.word, "a[+a]a[+a[+a]a]a[+a]a");
  EXPECT_EQ(l.source, kExample);

  // An invalid index is refused whatever the branch, before anything moves.
  for (const int bad : {-1, 2, INT32_MIN, INT32_MAX}) {
    for (const std::int32_t from : {0, 3, 1000}) {
      LSystem m(kExample);
      EXPECT_THROW(m.rewrite(from, bad), std::out_of_range)
          << "index " << bad << " from " << from;
      EXPECT_EQ(m.word, "a[-a]a");
      EXPECT_EQ(m.ruleSets.size(), 2u);
    }
  }
}

TEST(LSystemQueries, MeasureReadAndEraseTheExampleWord) {
  const LSystem l(kExample);
  const std::vector<Size> lengths = {6, 5, 3, 2, 1, 1, 0, 0};
  for (Size pos = 0; pos < lengths.size(); ++pos) {
    EXPECT_EQ(l.branchLength(pos), lengths[pos]) << "pos " << pos;
  }
  EXPECT_EQ(l.branchLength(npos), 0u);
  EXPECT_EQ(l.wordLength(), 6u);
  EXPECT_EQ(l.symbolAt(1), '[');
  EXPECT_EQ(l.symbolAt(5), 'a');
  EXPECT_EQ(l.symbolAt(6), '\0');
  EXPECT_EQ(l.symbolAt(static_cast<Size>(-1)), '\0');
  EXPECT_EQ(l.getWord(), "a[-a]a");

  const std::vector<std::string> erased = {"a",      "aa",     "a[]a",  "a[-]a",
                                           "a[-a]a", "a[-a]a", "a[-a]a"};
  for (Size pos = 0; pos < erased.size(); ++pos) {
    LSystem m(kExample);
    std::string& result = m.eraseBranch(pos);
    EXPECT_EQ(&result, &m.word);
    EXPECT_EQ(m.word, erased[pos]) << "pos " << pos;
  }
}

TEST(LSystemQueries, EraseBeyondTheEndThrowsAndKeepsTheWord) {
  for (const Size pos : {Size{7}, Size{100}, npos, static_cast<Size>(-2)}) {
    LSystem l(kExample);
    EXPECT_THROW(l.eraseBranch(pos), std::out_of_range) << "pos " << pos;
    EXPECT_EQ(l.word, "a[-a]a");
  }
  LSystem empty;
  EXPECT_THROW(empty.eraseBranch(1), std::out_of_range);
  EXPECT_EQ(empty.word, "");
}

TEST(LSystemQueries, EdgeWords) {
  LSystem empty(std::string{});
  EXPECT_EQ(empty.word, "");
  empty.rewrite(0, 0);
  EXPECT_EQ(empty.word, "");
  EXPECT_EQ(empty.symbolAt(0), '\0');
  EXPECT_EQ(empty.branchLength(0), 0u);
  EXPECT_EQ(empty.wordLength(), 0u);
  EXPECT_EQ(empty.eraseBranch(0), "");

  // A stray "]": position 0 is the whole word, position 1 stops at it.
  const LSystem stray = withRules("a]b", {});
  EXPECT_EQ(stray.branchLength(0), 3u);
  EXPECT_EQ(stray.branchLength(1), 1u);
  EXPECT_EQ(stray.branchLength(2), 1u);

  // No closing bracket: the branch runs to the end, and the erase keeps the
  // last symbol since one is subtracted all the same.
  LSystem open = withRules("ab[cd", {});
  EXPECT_EQ(open.branchLength(1), 4u);
  EXPECT_EQ(open.eraseBranch(1), "ad");

  // The last symbol of a word is a branch of length 1 and erases nothing.
  LSystem last = withRules("a[b]c", {});
  EXPECT_EQ(last.branchLength(4), 1u);
  EXPECT_EQ(last.eraseBranch(4), "a[b]c");
  // Nested pairs opened inside the branch belong to it.
  EXPECT_EQ(last.eraseBranch(0), "c");
}

TEST(LSystemPrint, WritesTheWordAndALineEnd) {
  LSystem l(kExample);
  std::ostringstream captured;
  std::streambuf* const old = std::cout.rdbuf(captured.rdbuf());
  l.print();
  l.word = std::string("x\0y", 3);
  l.print();
  std::cout.rdbuf(old);
  EXPECT_EQ(captured.str(), std::string("a[-a]a\nx\0y\n", 11));
}

// Random texts over the bytes that steer parsing, and random words and
// positions, run through both the fast paths and the step-by-step reference.
std::string randomText(std::mt19937& rng, std::size_t maxLength) {
  static const char kAlphabet[] = "{}:;[]ab+-";
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> longRun(0, 30);
  std::string text;
  const std::size_t n = length(rng);
  while (text.size() < n) {
    // Now and then a run long enough for the long-replacement path.
    if (longRun(rng) == 0) text.append(20, 'a');
    text += kAlphabet[pick(rng)];
  }
  return text;
}

TEST(LSystemReferenceCheck, FastPathsMatchTheStepByStepReading) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = randomText(rng, 40);
    SCOPED_TRACE("text: \"" + text + "\"");
    LSystem fast(text);
    LSystem slow;
    reference::parse(slow, text);
    ASSERT_EQ(fast.source, slow.source);
    ASSERT_EQ(fast.word, slow.word);
    ASSERT_EQ(fast.ruleSets, slow.ruleSets);

    // Rewrite a word with brackets of its own, from random places.
    fast.word = slow.word = randomText(rng, 120);
    std::uniform_int_distribution<std::int32_t> from(
        -3, static_cast<std::int32_t>(fast.word.size()) + 3);
    // Replacements can be long; stop before the word grows past what the
    // reference handles quickly.
    for (int step = 0; step < 3 && fast.word.size() < 2000; ++step) {
      const std::int32_t f = from(rng);
      fast.rewrite(f, 0);
      reference::rewrite(slow, f, 0);
      ASSERT_EQ(fast.word, slow.word) << "from " << f;
    }
    // Every position of a short word, a sample of a long one, and the end.
    const Size n = fast.word.size();
    const Size stride = n / 200 + 1;
    for (Size pos = 0; pos <= n + 1; pos += pos + stride > n ? 1 : stride) {
      ASSERT_EQ(fast.branchLength(pos), reference::branchLength(fast.word, pos))
          << "pos " << pos;
    }
    const Size pos =
        std::uniform_int_distribution<Size>(0, fast.word.size())(rng);
    fast.eraseBranch(pos);
    reference::eraseBranch(slow.word, pos);
    ASSERT_EQ(fast.word, slow.word) << "erase at " << pos;
  }
}

TEST(LSystemReferenceCheck, LongBlocksWithKeysOutOfOrderAndRepeated) {
  // Blocks of 60 to 400 pairs over a few dozen keys, so that most keys come
  // back several times, in any order, after an ascending run of any length:
  // of each key the last pair's value must be kept. Sorting the pairs set
  // aside by key is only right if the sort keeps equal keys in text order;
  // on a few pairs an unstable sort keeps them too, on this many it does not.
  std::mt19937 rng(20240918);
  std::uniform_int_distribution<int> pairs(60, 400);
  std::uniform_int_distribution<int> letter(0, 5);
  for (int round = 0; round < 200; ++round) {
    const int n = pairs(rng);
    const int ascending = std::uniform_int_distribution<int>(0, 10)(rng);
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
      std::string key;
      if (i < ascending) {
        key = std::string(1, static_cast<char>('a' + i));
      } else {
        key = std::string(1, static_cast<char>('a' + letter(rng)));
        if (letter(rng) < 3) key += static_cast<char>('a' + letter(rng));
      }
      text += key + ":" + std::to_string(i) + ";";
    }
    text += "}w";
    SCOPED_TRACE("text: \"" + text + "\"");
    const LSystem fast(text);
    LSystem slow;
    reference::parse(slow, text);
    ASSERT_EQ(fast.ruleSets, slow.ruleSets);
    ASSERT_EQ(fast.word, "w");
  }
}

// The extent is what rewrite does: the bytes before `start` and from `end`
// on come through unchanged, `end` is the "]" that takes the depth below 0
// (or the end), and `length` is the new word's. Words long enough for the
// block scan, with brackets of their own and stray closing ones.
TEST(LSystemRewrite, ExtentIsTheBranchAndTheLengthOfTheRewrite) {
  std::mt19937 rng(20261231);
  for (int round = 0; round < 2000; ++round) {
    LSystem l(randomText(rng, 40));
    l.word = randomText(rng, round % 2 == 0 ? 120 : 600);
    SCOPED_TRACE("rules \"" + l.source + "\", word \"" + l.word + "\"");
    const auto n = static_cast<std::int32_t>(l.word.size());
    const std::int32_t from =
        std::uniform_int_distribution<std::int32_t>(-2, n + 2)(rng);
    const sprout::RewriteExtent extent = l.rewriteExtent(from, 0);
    Size end = std::min<Size>(l.word.size(), from < 0 ? 0 : Size(from));
    ASSERT_EQ(extent.start, end) << "from " << from;
    for (std::int64_t depth = 0; end < l.word.size(); ++end) {
      depth += l.word[end] == '[' ? 1 : l.word[end] == ']' ? -1 : 0;
      if (depth < 0) break;
    }
    ASSERT_EQ(extent.end, end) << "from " << from;
    const std::string before = l.word;
    l.rewrite(from, 0);
    ASSERT_EQ(extent.length, l.word.size()) << "from " << from;
    EXPECT_EQ(l.word.substr(0, extent.start), before.substr(0, extent.start));
    EXPECT_EQ(l.word.substr(l.word.size() - (before.size() - extent.end)),
              before.substr(extent.end));
  }
  LSystem l(kExample);
  EXPECT_THROW((void)l.rewriteExtent(0, 2), std::out_of_range);
  EXPECT_THROW((void)l.rewriteExtent(0, -1), std::out_of_range);
}

TEST(LSystemReferenceCheck, LongWordsCrossTheOutputBuffer) {
  // Long enough that the output is gathered and flushed many times, with a
  // mix of short, empty and long replacements; the second rule set resizes
  // too many symbols for the block scan and takes the byte loop throughout.
  const std::vector<RuleSet> ruleSets = {
      {{"a", "a[+a][-a]"},
       {"b", ""},
       {"c", std::string(100, 'c')},
       {"[", "[["},
       {"+", "-"}},
      {{"a", "aa"},
       {"b", ""},
       {"c", "ccc"},
       {"x", "xyz"},
       {"+", "+-"},
       {"]", "]]"}},
  };
  std::mt19937 rng(7);
  std::string word;
  static const char kSymbols[] = "abc+-[]x";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kSymbols - 2);
  for (int i = 0; i < 200000; ++i) word += kSymbols[pick(rng)];
  // A deep stretch, so that whole blocks lie far above depth 0.
  word.insert(1000, std::string(300, '['));
  for (const RuleSet& rules : ruleSets) {
    for (const std::int32_t from : {0, 1, 777, 1100, 150000}) {
      LSystem fast = withRules(word, rules);
      LSystem slow = withRules(word, rules);
      fast.rewrite(from, 0);
      reference::rewrite(slow, from, 0);
      ASSERT_EQ(fast.word, slow.word) << "from " << from;
    }
  }
}

// On a 32-bit target the new word's length can pass what a size_t holds
// while the old word fits: counted in 32 bits it would wrap to a small
// reserve and the word would grow until memory ran out.
TEST(LSystemRewrite, AWordLongerThanAStringHoldsFailsAtOnce) {
  if (sizeof(std::size_t) > 4) {
    GTEST_SKIP() << "a 64-bit size holds every word that memory can";
  }
  // 70000 * 65537 = 2^32 + 292,392,224.
  LSystem l =
      withRules(std::string(70000, 'a'), {{"a", std::string(65537, 'b')}});
  const std::string old = l.word;
  const std::size_t before = gLiveBytes;
  gPeakBytes = before;
  EXPECT_THROW(l.rewrite(0, 0), std::bad_alloc);
  EXPECT_EQ(l.word, old);
  EXPECT_LT(gPeakBytes - before, std::size_t{1} << 20);
}

TEST(LSystemRewrite, PeakMemoryIsTheOldAndTheNewWord) {
  LSystem l = withRules("a", {{"a", "a[+a][-a]"}});
  while (l.word.size() < 1000000) l.rewrite(0, 0);
  // Seven growing "a" after the last whole 16-byte block, where the branch
  // is measured byte by byte: a reserve that took each of them as one byte
  // would fall short, and the word would grow by doubling.
  l.word += std::string(16 - l.word.size() % 16 + 7, 'a');
  const std::string expected = [&] {
    std::string out;
    for (const char c : l.word)
      out += c == 'a' ? "a[+a][-a]" : std::string(1, c);
    return out;
  }();
  l.word.shrink_to_fit();

  const std::size_t allocations = gAllocations;
  const std::size_t before = gLiveBytes;
  gPeakBytes = before;
  l.rewrite(0, 0);
  if (gAllocations == allocations) {
    GTEST_SKIP() << "operator new is not ours here (a memory checker?)";
  }
  const std::size_t peak = gPeakBytes - before;
  EXPECT_EQ(l.word, expected);
  // `before` holds the old word already; the new one is allocated once, at
  // its exact size. The slack is far below the word, so an allocation that
  // grows by doubling or is sized from a loose bound shows up.
  EXPECT_LE(peak, expected.size() + 1 + (64u << 10));
  EXPECT_GE(peak, expected.size());
}

}  // namespace
