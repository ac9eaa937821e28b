#include "grammar/StreamedRewrite.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/Natural.h"

using sprout::LSystem;
using sprout::Natural;
using sprout::RuleSet;
using sprout::StreamedRewrite;
using sprout::WordSink;

namespace {

// Keeps the pieces, and checks that each but the last is full.
class Collect : public WordSink {
 public:
  void write(std::string_view piece) override {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), StreamedRewrite::kPiece);
    EXPECT_EQ(lastShort, false) << "a short piece before the last";
    lastShort = piece.size() < StreamedRewrite::kPiece;
    text.append(piece);
  }
  std::string text;
  bool lastShort = false;
};

std::string streamed(const StreamedRewrite& stream) {
  Collect sink;
  stream.write(sink);
  return sink.text;
}

LSystem withRules(std::string word, RuleSet rules) {
  LSystem l;
  l.word = std::move(word);
  l.ruleSets.push_back(std::move(rules));
  return l;
}

std::string inMemory(LSystem l, std::int32_t from, std::uint64_t steps) {
  for (std::uint64_t k = 0; k < steps; ++k) l.rewrite(from, 0);
  return l.word;
}

Natural power(std::uint64_t base, unsigned exponent) {
  Natural result(1);
  for (unsigned i = 0; i < exponent; ++i) result = result * Natural(base);
  return result;
}

TEST(Natural, AddsMultipliesAndPrintsPastEveryMachineWord) {
  EXPECT_EQ(Natural().toString(), "0");
  EXPECT_EQ(Natural(0).toString(), "0");
  EXPECT_EQ(Natural(1000000000).toString(), "1000000000");
  EXPECT_EQ(Natural(std::numeric_limits<std::uint64_t>::max()).toString(),
            "18446744073709551615");
  EXPECT_EQ((Natural(std::numeric_limits<std::uint64_t>::max()) + Natural(1))
                .toString(),
            "18446744073709551616");
  EXPECT_EQ(power(2, 70).toString(), "1180591620717411303424");
  EXPECT_EQ(power(2, 128).toString(),
            "340282366920938463463374607431768211456");
  // Groups of nine digits with zeros inside them.
  EXPECT_EQ(power(10, 40).toString(), "1" + std::string(40, '0'));
  EXPECT_EQ((power(10, 27) + Natural(7)).toString(),
            "1" + std::string(26, '0') + "7");
  EXPECT_EQ(power(3, 100) * Natural(0), Natural());
  EXPECT_EQ(power(3, 40) * power(3, 60), power(3, 100));
  EXPECT_EQ(power(3, 100).toString(),
            "515377520732011331036461129765621272702107522001");
  EXPECT_EQ(Natural(std::vector<std::uint32_t>{5, 0, 0}), Natural(5));
}

struct Case {
  std::string word;
  RuleSet rules;
  std::int32_t from;
  bool streams;  // for every number of steps
};

// The places where the condition is decided, each run for several numbers
// of steps against the rewrite in memory.
TEST(StreamedRewrite, StreamsExactlyWhereEachStepLeavesABranch) {
  const RuleSet plant = {{"a", "a[+a]a"}, {"+", "-"}, {"-", "+"}};
  const std::vector<Case> cases = {
      {"a[-a]a", plant, 0, true},
      {"a[-a]a", plant, 2, true},   // inside a pair: closed by its "]"
      {"a[-a]a", plant, 4, true},   // from on the "]": nothing changes
      {"a[-a]a", plant, 1, true},   // from on the "[": the pair and the rest
      {"a[-a]a", plant, -7, true},  // before the start
      {"a[-a]a", plant, 6, true},   // past the end
      {"a[-a]a", plant, std::numeric_limits<std::int32_t>::max(), true},
      {"", plant, 0, true},
      // A branch with no closing bracket may grow open brackets...
      {"a[b", {{"a", "a["}, {"b", "b"}}, 0, true},
      {"x[a", {{"a", "[a"}}, 2, true},
      // ...but inside a closed pair the "]" would stop closing it.
      {"x[a]y", {{"a", "a["}}, 2, false},
      {"x[a]y", {{"a", "]a"}}, 2, false},
      {"a]b", {{"a", "a["}}, 0, false},
      // Rules for the brackets themselves: kept in step, or not.
      {"a[b]c]d", {{"[", "[+"}, {"]", "-]"}, {"b", "bb"}}, 0, true},
      {"a[b]c]d", {{"[", "<"}, {"]", ">"}}, 0, false},
      {"a[b]c", {{"[", "<"}, {"]", ">"}}, 0, false},
      {"a[b]c", {{"[", "[["}, {"]", "]]"}}, 0, false},
      {"a[b]c", {{"[", "[["}}, 0, true},  // open branch: more depth is fine
      {"a[b]c", {{"]", ""}}, 0, true},
      {"x[a[b]c]y", {{"]", ""}}, 2, false},
      // Empty replacements: a letter may vanish, a closing bracket not.
      {"ab[ab]ab", {{"a", ""}, {"b", "ab"}}, 0, true},
      {"x[ab[a]]y", {{"a", ""}, {"b", "ba"}}, 2, true},
      // Replacements whose brackets only balance each other are left to
      // the rewrite in memory.
      {"x[ab]y", {{"a", "["}, {"b", "]"}}, 2, false},
      // A symbol that only appears after some steps is checked too.
      {"x[a]y", {{"a", "b"}, {"b", "c"}, {"c", "]"}}, 2, false},
      // Keys of other lengths never match, so they never count.
      {"x[a]y", {{"a", "aa"}, {"aa", "]"}, {"", "["}}, 2, true},
  };
  for (const Case& tc : cases) {
    for (const std::uint64_t steps : {0u, 1u, 2u, 3u, 4u, 6u}) {
      SCOPED_TRACE("word \"" + tc.word + "\" from " + std::to_string(tc.from) +
                   ", " + std::to_string(steps) + " steps");
      const LSystem l = withRules(tc.word, tc.rules);
      const std::optional<StreamedRewrite> stream =
          StreamedRewrite::plan(l, tc.from, 0, steps);
      // One step is always a plain rewrite; the condition is on the steps
      // after it. The first symbol set that fails is met at step 3 at most
      // in these cases.
      const bool expected =
          tc.streams || steps <= 1 ||
          (tc.word == "x[a]y" && steps <= 3 && tc.rules.count("c") != 0);
      ASSERT_EQ(stream.has_value(), expected);
      if (!stream) continue;
      const std::string want = inMemory(l, tc.from, steps);
      EXPECT_EQ(streamed(*stream), want);
      EXPECT_EQ(stream->length(), Natural(want.size()));
    }
  }
}

TEST(StreamedRewrite, AnInvalidRuleSetIsRefusedAsRewriteRefusesIt) {
  const LSystem l = withRules("a", {{"a", "b"}});
  EXPECT_THROW(StreamedRewrite::plan(l, 0, 1, 3), std::out_of_range);
  EXPECT_THROW(StreamedRewrite::plan(l, 5, -1, 0), std::out_of_range);
  EXPECT_THROW(sprout::rewriteChangesNothing(l, 0, 1), std::out_of_range);
}

// Random rule sets over a small alphabet with brackets: replacements that
// keep the depth in step most of the time, so that many runs stream, and
// now and then one that does not. Words with brackets balanced or not.
char randomSymbol(std::mt19937& rng) {
  static const char kAlphabet[] = "ab[]+-";
  return kAlphabet[std::uniform_int_distribution<int>(0, 5)(rng)];
}

std::string balanced(std::mt19937& rng, int length) {
  std::string text;
  int open = 0;
  while (static_cast<int>(text.size()) + open < length) {
    const int pick = std::uniform_int_distribution<int>(0, 5)(rng);
    if (pick == 0) {
      text += '[';
      ++open;
    } else if (pick == 1 && open > 0) {
      text += ']';
      --open;
    } else {
      text += "ab+-"[pick % 4];
    }
  }
  text.append(static_cast<std::size_t>(open), ']');
  return text;
}

std::string anyText(std::mt19937& rng, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += randomSymbol(rng);
  return text;
}

RuleSet randomRules(std::mt19937& rng) {
  RuleSet rules;
  std::uniform_int_distribution<int> coin(0, 9);
  std::uniform_int_distribution<int> length(0, 4);
  for (const char key : std::string("ab[]+-")) {
    if (coin(rng) < 4) continue;
    std::string value;
    const int shape = coin(rng);
    if (shape < 6) {
      value = balanced(rng, length(rng));
      if (key == '[' && coin(rng) < 5) value.insert(0, 1, '[');
      if (key == ']') value += (coin(rng) < 5 ? "]" : "");
      if (key == '[' || key == ']') {
        // Keep a bracket in step: "[" stays at the front, "]" at the back.
        if (value.find(key) == std::string::npos) value = std::string(1, key);
      }
    } else if (shape < 8) {
      value = anyText(rng, length(rng));
    } else {
      value = "";
    }
    rules[std::string(1, key)] = value;
  }
  return rules;
}

TEST(StreamedRewriteDifferential, EqualsTheRewriteInMemoryRepeated) {
  std::mt19937 rng(12);
  constexpr std::size_t kLargest = std::size_t{1} << 20;
  int streamedRuns = 0;
  int deepRuns = 0;
  for (int round = 0; round < 2000; ++round) {
    const RuleSet rules = randomRules(rng);
    const int length = std::uniform_int_distribution<int>(0, 24)(rng);
    const std::string word =
        round % 2 == 0 ? balanced(rng, length) : anyText(rng, length);
    const std::int32_t from = std::uniform_int_distribution<std::int32_t>(
        -2, static_cast<std::int32_t>(word.size()) + 1)(rng);
    LSystem memory = withRules(word, rules);
    const LSystem start = memory;
    for (std::uint64_t steps = 0; steps <= 12; ++steps) {
      if (steps > 0) memory.rewrite(from, 0);
      SCOPED_TRACE("word \"" + word + "\" from " + std::to_string(from) + ", " +
                   std::to_string(steps) + " steps");
      const std::optional<StreamedRewrite> stream =
          StreamedRewrite::plan(start, from, 0, steps);
      if (stream) {
        ASSERT_EQ(streamed(*stream), memory.word);
        ASSERT_EQ(stream->length(), Natural(memory.word.size()));
        ++streamedRuns;
        if (steps >= 3 && memory.word.size() > 4 * word.size()) ++deepRuns;
      }
      if (memory.word.size() > kLargest) break;
    }
  }
  // The rule sets are drawn so that most runs stream and many grow: the
  // comparison above must have had something to compare.
  EXPECT_GT(streamedRuns, 10000);
  EXPECT_GT(deepRuns, 1000);
}

TEST(StreamedRewriteDifferential, ChangesNothingAgreesWithTheRewrite) {
  std::mt19937 rng(14);
  int unchanged = 0;
  for (int round = 0; round < 5000; ++round) {
    RuleSet rules = randomRules(rng);
    // Rules that often map a symbol to itself or swap two.
    if (round % 3 == 0) rules = {{"a", "a"}, {"+", "-"}, {"-", "+"}};
    if (round % 3 == 1) rules = {{"a", "ab"}, {"b", ""}};
    const std::string word =
        anyText(rng, std::uniform_int_distribution<int>(0, 12)(rng));
    const std::int32_t from = std::uniform_int_distribution<std::int32_t>(
        -1, static_cast<std::int32_t>(word.size()) + 1)(rng);
    LSystem l = withRules(word, rules);
    const bool predicted = sprout::rewriteChangesNothing(l, from, 0);
    l.rewrite(from, 0);
    ASSERT_EQ(predicted, l.word == word)
        << "word \"" << word << "\" from " << from;
    unchanged += predicted ? 1 : 0;
  }
  EXPECT_GT(unchanged, 500);
}

// Long pieces: the words cross the sink's piece size many times, through
// the tables and through the walk above them.
TEST(StreamedRewriteDifferential, LongWordsThroughTablesAndWalk) {
  struct Grown {
    std::string text;
    std::uint64_t steps;
  };
  const std::vector<Grown> grown = {
      {"{a:a[+a][-a];}a", 12},           // branching: 3^12 a's
      {"{a:aa;}a[a]a", 20},              // doubling
      {"{a:ab;b:b+;}[a]", 600},          // slowly growing
      {"{a:bX;b:aY;}a", 3000},           // deep alternation
      {"{a:a[b]c;b:bb;c:;}x[a]y", 18},   // mixed, with a vanishing symbol
      {"{a:[b]a;b:a;[:[+;]:-];}a", 24},  // brackets with rules, open branch
      {"{a:+a-;}xa[a]", 2000},           // a itself among settled symbols
      {"{a:b+a;b:c;}a", 2000},           // the same, once b has settled
  };
  for (const Grown& g : grown) {
    SCOPED_TRACE(g.text);
    const LSystem l(g.text);
    const std::optional<StreamedRewrite> stream =
        StreamedRewrite::plan(l, 0, 0, g.steps);
    ASSERT_TRUE(stream.has_value());
    const std::string want = inMemory(l, 0, g.steps);
    EXPECT_EQ(streamed(*stream), want);
    EXPECT_EQ(stream->length(), Natural(want.size()));
  }
}

TEST(StreamedRewrite, AStepThatChangesNothingEndsTheSteps) {
  const std::uint64_t many = std::numeric_limits<std::int32_t>::max();
  struct Fixed {
    std::string text;
    std::int32_t from;
    std::string word;
  };
  const std::vector<Fixed> cases = {
      {"{b:c;}a[-a]a", 0, "a[-a]a"},  // no rule applies
      {"{a:a;}a[-a]a", 0, "a[-a]a"},  // a rule to itself
      {"{a:ab;b:;}ab", 0, "ab"},      // replaced, yet the same word
      {"{a:b;}", 0, ""},              // empty word
      {"{a:b;}aaa", 3, "aaa"},        // from past the end
      {"{a:b;}a]a", 1, "a]a"},        // from on the closing bracket
  };
  for (const Fixed& f : cases) {
    SCOPED_TRACE(f.text);
    const LSystem l(f.text);
    const auto stream = StreamedRewrite::plan(l, f.from, 0, many);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->steps(), 0u);
    EXPECT_EQ(streamed(*stream), f.word);
    EXPECT_EQ(stream->length(), Natural(f.word.size()));
  }
}

// Runs that would take minutes level by level: chains that settle, cycles
// of one-symbol rules, and expansions that stop changing.
TEST(StreamedRewrite, HugeStepCountsAnswerAtOnce) {
  const std::uint64_t many = std::numeric_limits<std::int32_t>::max();
  struct Huge {
    std::string text;
    std::uint64_t steps;
    std::string word;
  };
  const std::vector<Huge> cases = {
      {"{a:b;b:c;}xa", many, "xc"},
      {"{+:-;-:+;}a[+a]-", many, "a[-a]+"},
      {"{+:-;-:+;}a[+a]-", many - 1, "a[+a]-"},
      {"{a:b;b:c;c:a;}a", many, "b"},  // 2^31 - 1 = 1 mod 3
      // A cycle longer than the periods the tables look for: walked link by
      // link, whole turns skipped. 2^31 - 1 = 1 mod 9.
      {"{a:b;b:c;c:d;d:e;e:f;f:g;g:h;h:i;i:a;}a", many, "b"},
      {"{a:b;b:c;c:d;d:e;e:f;f:g;g:h;h:i;i:a;}a", many - 1, "a"},
      {"{a:ab;b:;}a", many, "ab"},  // settles after one step
      {"{a:[b]c;b:d;c:e;}a", many, "[d]e"},
      // Period 2, though no replacement is a single symbol.
      {"{a:bc;b:a;c:;}xa", many, "xbc"},
      {"{a:bc;b:a;c:;}xa", many - 1, "xa"},
  };
  for (const Huge& h : cases) {
    SCOPED_TRACE(h.text);
    const LSystem l(h.text);
    const auto stream = StreamedRewrite::plan(l, 0, 0, h.steps);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(streamed(*stream), h.word);
    EXPECT_EQ(stream->length(), Natural(h.word.size()));
  }
  // a b^N: a chain whose pending "b" on every level form one run.
  const LSystem linear("{a:ab;}a");
  const auto stream = StreamedRewrite::plan(linear, 0, 0, 3000000);
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(streamed(*stream), "a" + std::string(3000000, 'b'));
}

TEST(StreamedRewriteLength, CountsPastTwoToThe64Exactly) {
  // a -> aa: 2^N.
  const LSystem doubling("{a:aa;}a");
  for (const unsigned n : {0u, 1u, 63u, 64u, 70u, 200u, 5000u}) {
    const auto stream = StreamedRewrite::plan(doubling, 0, 0, n);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->length(), power(2, n)) << n;
  }
  EXPECT_EQ(StreamedRewrite::plan(doubling, 0, 0, 64)->length().toString(),
            "18446744073709551616");
  // The benchmark's branching rule: |r^N(a)| = 4 * 3^N - 3.
  const LSystem branching("{a:a[+a][-a];}a");
  const auto b = StreamedRewrite::plan(branching, 0, 0, 100);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->length() + Natural(3), power(3, 100) * Natural(4));
}

TEST(StreamedRewriteLength, MillionsOfLevelsOfPolynomialGrowth) {
  // a -> ab, b -> bc, c stays: |r^N(a)| = 1 + N (N + 1) / 2, counted level
  // by level up to 2^20 and by squaring beyond.
  const LSystem quadratic("{a:ab;b:bc;}a");
  for (const std::uint64_t n :
       {std::uint64_t{1000}, (std::uint64_t{1} << 20) + 1,
        std::uint64_t{std::numeric_limits<std::int32_t>::max()}}) {
    const auto stream = StreamedRewrite::plan(quadratic, 0, 0, n);
    ASSERT_TRUE(stream.has_value());
    // N (N + 1) / 2: one of the two factors is even.
    const Natural half = n % 2 == 0 ? Natural(n / 2) * Natural(n + 1)
                                    : Natural(n) * Natural((n + 1) / 2);
    EXPECT_EQ(stream->length(), Natural(1) + half) << n;
  }
  // With the symbols around the branch counted too.
  const LSystem around("{a:ab;}xy[a]z");
  const auto stream = StreamedRewrite::plan(around, 3, 0, 1000000);
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(stream->length(), Natural(1000000 + 6));
}

}  // namespace
