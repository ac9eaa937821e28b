#include "lsystem/Length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lsystem/Failure.h"

namespace {

using sprout::Failure;
using sprout::LSystem;
using sprout::StreamedRewrite;

constexpr std::size_t kMax = 20;  // digits printed, in these tests

std::string tail(std::size_t maxDigits) {
  return "; lengths of more than " + std::to_string(maxDigits) +
         " digits are not printed";
}

// Against the grammar's own count (Natural): printed whole up to the limit;
// past it, the exact number of digits and a prefix of the exact length, for
// every number of steps of a few growing rules.
TEST(LengthText, PrintsUpToTheLimitAndCountsTheDigitsPastIt) {
  // 24 changing symbols, each to itself and the next: counted by the
  // matrix's powers rather than by the recurrence.
  std::string many = "{";
  for (char c = 'a'; c < 'a' + 24; ++c) {
    many += std::string{c, ':', c, c == 'a' + 23 ? 'a' : char(c + 1), ';'};
  }
  many += "}a";
  std::vector<std::uint64_t> steps(121);
  std::iota(steps.begin(), steps.end(), 0);
  // Numbers far apart, past what the bounds keep of each.
  const std::vector<std::uint64_t> far = {150, 300, 1000, 3000};
  const struct {
    std::string text;
    std::int32_t from;
    bool far;
  } rules[] = {{"{a:a[+a][-a];}a", 0, true},
               {"{a:ab;b:a;}x[a]", 2, true},
               {"{a:aa;}a", 0, true},
               {"{a:b[+a]c;b:ca;c:a-b;}aa", 0, true},
               {many, 0, false}};
  for (const auto& rule : rules) {
    const LSystem grammar(rule.text);
    std::vector<std::uint64_t> counts = steps;
    if (rule.far) {
      counts.insert(counts.end(), far.begin(), far.end());
    } else {
      // 2^N: 20 digits or fewer up to 66 steps.
      counts = {0, 1, 2, 3, 23, 24, 25, 63, 64, 66, 67, 100, 120};
    }
    for (const std::uint64_t n : counts) {
      SCOPED_TRACE(rule.text + ", " + std::to_string(n));
      const auto stream = StreamedRewrite::plan(grammar, rule.from, 0, n);
      ASSERT_TRUE(stream.has_value());
      const std::string exact = stream->length().toString();
      if (exact.size() <= kMax) {
        EXPECT_EQ(sprout::lengthText(stream->counts(), {}, kMax), exact);
        continue;
      }
      try {
        sprout::lengthText(stream->counts(), {}, kMax);
        ADD_FAILURE() << "printed a length of " << exact.size() << " digits";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.status, sprout::kRuntimeError);
        const std::string head = "the length has " +
                                 std::to_string(exact.size()) +
                                 " digits and starts ";
        ASSERT_EQ(failure.message.compare(0, head.size(), head), 0)
            << failure.message;
        const std::size_t dots = failure.message.find("...", head.size());
        ASSERT_NE(dots, std::string::npos) << failure.message;
        const std::string leading =
            failure.message.substr(head.size(), dots - head.size());
        EXPECT_GE(leading.size(), std::min<std::size_t>(exact.size(), 25));
        EXPECT_EQ(exact.compare(0, leading.size(), leading), 0);
        EXPECT_EQ(failure.message.substr(dots + 3), tail(kMax));
      }
    }
  }
}

// The bounds, written out, against the exact length: never above it, never
// below it. The first rules add terms of very different sizes: a 1 to
// 10^N, far past what 40 digits keep, and a product of such sums.
TEST(LengthBounds, HoldTheExactLengthBetweenThem) {
  // Compares numbers written in decimal without leading zeros.
  const auto atMost = [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a <= b;
  };
  const auto written = [](const sprout::LengthBound& bound) {
    return bound.digits + std::string(bound.zeros, '0');
  };
  const struct {
    const char* text;
    std::uint64_t steps;
  } cases[] = {{"{a:aaaaaaaaaa;}ab", 100}, {"{a:aaaaaaaaaa;}ab", 1000},
               {"{a:aaaaaaaaaab;}a", 300}, {"{a:a[+a][-a];}a", 1000},
               {"{a:ab;b:a;}x[a]", 3000},  {"{a:b[+a]c;b:ca;c:a-b;}aa", 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + ", " + std::to_string(c.steps));
    const LSystem grammar(c.text);
    const auto stream = StreamedRewrite::plan(grammar, 0, 0, c.steps);
    ASSERT_TRUE(stream.has_value());
    const std::string exact = stream->length().toString();
    const auto [lower, upper] = sprout::lengthBounds(stream->counts());
    EXPECT_TRUE(atMost(written(lower), exact)) << written(lower);
    EXPECT_TRUE(atMost(exact, written(upper))) << written(upper);
  }
}

// 9 (10^51 - 1) / 9 = 10^51 - 1: the upper bound rounds up to 10^51, so
// the digits are known to lie between 51 and 52, and no leading digit is.
TEST(LengthText, JustBelowAPowerOfTenSaysBothCounts) {
  const LSystem grammar("{a:aaaaaaaaaab;}aaaaaaaaa");
  const auto stream = StreamedRewrite::plan(grammar, 0, 0, 50);
  ASSERT_TRUE(stream.has_value());
  ASSERT_EQ(stream->length().toString(), std::string(51, '9'));
  try {
    sprout::lengthText(stream->counts(), {}, kMax);
    ADD_FAILURE() << "printed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message, "the length has 51 or 52 digits" + tail(kMax));
  }
  // Just under a limit of 51 digits, where the bounds do not tell: printed.
  EXPECT_EQ(sprout::lengthText(stream->counts(), {}, 51), std::string(51, '9'));
}

}  // namespace

namespace {

namespace m = sprout::modules;

// The rule language's counts through the compact notation's machinery.
std::string moduleLength(const std::string& source, std::uint64_t steps,
                         std::size_t from = 0, std::size_t maxDigits = kMax) {
  const m::ModuleText text = m::parse(source);
  m::Derive how;
  how.from = from;
  const auto kinds = m::kindCounts(text, text.axiom, how, steps);
  if (!kinds) return "no counts";
  try {
    return sprout::lengthText(sprout::lengthCounts(*kinds), {}, maxDigits);
  } catch (const Failure& failure) {
    return failure.message;
  }
}

std::string compactLength(const std::string& source, std::uint64_t steps,
                          std::int32_t from = 0) {
  const LSystem grammar(source);
  const auto stream = StreamedRewrite::plan(grammar, from, 0, steps);
  if (!stream) return "no stream";
  try {
    return sprout::lengthText(stream->counts(), {}, kMax);
  } catch (const Failure& failure) {
    return failure.message;
  }
}

// A rule-language text and its compact twin print the same length, or the
// same line past the digits printed: parameters that pick no production
// change nothing, nor do the kinds' order and their letters' case.
TEST(ModuleLength, TwinsOfTheCompactNotationPrintTheSame) {
  const struct {
    const char* modules;
    const char* compact;
    std::size_t from;
  } twins[] = {
      {"axiom: A\nA -> A[+A][-A]\n", "{a:a[+a][-a];}a", 0},
      {"axiom: X[A]\nA -> AB\nB -> A\n", "{a:ab;b:a;}x[a]", 2},
      {"axiom: A\nA -> AA\n", "{a:aa;}a", 0},
      {"axiom: A(1)\nA(x) -> A(x*2)A(x+1)\n", "{a:aa;}a", 0},
      {"axiom: AA\nA -> B[+A]C\nB -> CA\nC -> A-B\n",
       "{a:b[+a]c;b:ca;c:a-b;}aa", 0},
      // Erasing: the counts fall, exactly.
      {"axiom: A\nA -> ABB\nB ->\n", "{a:abb;b:;}a", 0},
      {"axiom: A\nA -> AAAAAAAAAAB\n", "{a:aaaaaaaaaab;}a", 0},
  };
  for (const auto& twin : twins) {
    for (const std::uint64_t steps :
         {0ULL, 1ULL, 2ULL, 5ULL, 40ULL, 63ULL, 64ULL, 65ULL, 100ULL, 1000ULL,
          2147483647ULL}) {
      SCOPED_TRACE(std::string(twin.modules) + ", " + std::to_string(steps));
      EXPECT_EQ(moduleLength(twin.modules, steps, twin.from),
                compactLength(twin.compact, steps,
                              static_cast<std::int32_t>(twin.from)));
    }
  }
  // Past 2^64, where the 64-bit count said "more than".
  EXPECT_EQ(moduleLength("axiom: A\nA -> AA\n", 64), "18446744073709551616");
  EXPECT_EQ(moduleLength("axiom: A\nA -> AA\n", 66), "73786976294838206464");
}

// Against the word itself, derived in memory: kinds by parameter count,
// kinds no production replaces, erased kinds, and a branch of the word.
TEST(ModuleLength, AgreesWithTheDerivedWord) {
  const struct {
    const char* text;
    std::size_t from;
  } cases[] = {
      {"axiom: A(1)A\nA(x) -> A(x)BA\nA -> B\nB -> C[A(2)]\n", 0},
      {"axiom: A[B]C\nA -> BB\nB -> ACA\nC ->\n", 0},
      {"axiom: A[B]C\nA -> BB\nB -> ACA\nC ->\n", 1},
      {"axiom: F\nF -> F[+F]F[-F]F\n", 0},
  };
  for (const auto& c : cases) {
    const m::ModuleText text = m::parse(c.text);
    m::Derive how;
    how.from = c.from;
    for (std::uint64_t steps = 0; steps <= 7; ++steps) {
      SCOPED_TRACE(std::string(c.text) + ", " + std::to_string(steps));
      EXPECT_EQ(moduleLength(c.text, steps, c.from),
                std::to_string(m::derive(text, how, steps).size()));
    }
  }
}

TEST(ModuleLength, OnlyWhereSuccessorsAreFixed) {
  for (const char* text :
       {"axiom: A(1)\nA(x) : x < 3 -> A(x+1)B\n", "axiom: AB\nA < B -> BB\n",
        "axiom: A\nA -> AB : 1\nA -> B : 2\n"}) {
    EXPECT_EQ(moduleLength(text, 3), "no counts") << text;
  }
}

// Many kinds that keep changing would cost the matrix powers minutes: they
// are left to the 64-bit count.
TEST(ModuleLength, ManyChangingKindsAreNotCountedThisWay) {
  // A with k parameters -> A with k + 1, for k below 200: 200 kinds that
  // change.
  std::string text = "axiom: A\n";
  std::string names;
  std::string values;
  for (int k = 0; k < 200; ++k) {
    text += "A";
    if (!names.empty()) text += "(" + names + ")";
    text += " -> A(";
    text += values;
    text += values.empty() ? "1)\n" : ",1)\n";
    names += (names.empty() ? "x" : ",x") + std::to_string(k);
    values += values.empty() ? "1" : ",1";
  }
  const m::ModuleText parsed = m::parse(text);
  const auto kinds = m::kindCounts(parsed, parsed.axiom, {}, 1000);
  ASSERT_TRUE(kinds.has_value());
  const sprout::LengthCounts counts = sprout::lengthCounts(*kinds);
  EXPECT_EQ(counts.weight.size(), 200u);
  EXPECT_FALSE(sprout::countsQuickly(counts));
  EXPECT_FALSE(sprout::quickLengthCounts(*kinds).has_value());
  // Forty changing symbols and 2^31 steps: about a second, counted.
  sprout::LengthCounts forty;
  forty.times.assign(40, std::vector<std::uint32_t>(40, 1));
  forty.settled.assign(40, 0);
  forty.weight.assign(40, 1);
  forty.steps = 2147483647;
  EXPECT_TRUE(sprout::countsQuickly(forty));
}

}  // namespace
