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
