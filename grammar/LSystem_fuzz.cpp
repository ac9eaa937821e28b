// Fuzz target for LSystem: the input is a rule text followed by a program of
// operations with arbitrary positions and indices. Every operation runs on the
// real LSystem and, where it changes state, on the step-by-step reference as
// well; any difference, any exception other than the documented
// std::out_of_range, or a word changed by a failing call aborts. The streamed
// rewrite of a few steps is compared with the rewrite repeated in memory.
// The text's settings and warnings are read too, which must not throw.
//
// Input layout:
//   byte 0, 1   text length: byte0 + 256 * (byte1 % 4), clipped to the input
//   ...         the rule text
//   then        operations, one selector byte each plus its arguments
//               (a missing argument byte reads as 0)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "grammar/LSystem.h"
#include "grammar/Natural.h"
#include "grammar/RuleText.h"
#include "grammar/Settings.h"
#include "grammar/StreamedRewrite.h"
#include "support/LSystemReference.h"

using sprout::LSystem;
namespace reference = sprout::testing::reference;

namespace {

using Size = std::string::size_type;
constexpr Size npos = std::string::npos;

// Keeps one input well under a second: the reference does a map search and
// a string copy per symbol.
constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kMaxOperations = 256;
constexpr std::size_t kMaxWord = 8192;
// Streamed words checked against the rewrite repeated in memory.
constexpr std::size_t kMaxStreamed = 1 << 16;

using sprout::fuzz::Reader;

// Small positions mostly, and now and then the ones at and past the edges.
Size position(Reader& in, Size wordSize) {
  const std::uint8_t b = in.byte();
  switch (b) {
    case 240:
      return npos;
    case 241:
      return wordSize;
    case 242:
      return wordSize + 1;
    case 243:
      return npos - 1;
    case 244:
      return wordSize - 1;  // npos for the empty word
    case 245:
      return static_cast<Size>(std::numeric_limits<int>::max());
    default:
      return b;
  }
}

std::int32_t fromPosition(Reader& in, Size wordSize) {
  const std::uint8_t b = in.byte();
  const auto size32 = static_cast<std::int32_t>(wordSize);  // <= kMaxWord
  switch (b) {
    case 240:
      return std::numeric_limits<std::int32_t>::min();
    case 241:
      return std::numeric_limits<std::int32_t>::max();
    case 242:
      return size32;
    case 243:
      return size32 - 1;
    case 244:
      return -1;
    default:
      return static_cast<std::int32_t>(b) - 16;
  }
}

int ruleSetIndex(Reader& in, std::size_t count) {
  const std::uint8_t b = in.byte();
  switch (b) {
    case 240:
      return std::numeric_limits<int>::min();
    case 241:
      return std::numeric_limits<int>::max();
    default:
      return static_cast<int>(b % (count + 2)) - 1;  // -1 to count
  }
}

// Upper bound of the word after one rewrite with `rules`.
Size grownSize(const LSystem& l, const LSystem::RuleSet& rules) {
  Size longest = 1;
  for (const auto& [key, value] : rules) {
    if (key.size() == 1) longest = std::max(longest, value.size());
  }
  return l.word.size() * longest;
}

void checkSame(const LSystem& fast, const LSystem& slow) {
  FUZZ_CHECK(fast.source == slow.source);
  FUZZ_CHECK(fast.word == slow.word);
  FUZZ_CHECK(fast.ruleSets == slow.ruleSets);
}

void rewriteStep(LSystem& fast, LSystem& slow, Reader& in) {
  const std::int32_t from = fromPosition(in, fast.word.size());
  const int index = ruleSetIndex(in, fast.ruleSets.size());
  const bool valid =
      index >= 0 && static_cast<std::size_t>(index) < fast.ruleSets.size();
  if (valid && grownSize(fast, fast.ruleSets[static_cast<std::size_t>(index)]) >
                   kMaxWord) {
    return;
  }
  const std::string before = fast.word;
  try {
    fast.rewrite(from, index);
    FUZZ_CHECK(valid);
  } catch (const std::out_of_range&) {
    FUZZ_CHECK(!valid);
    FUZZ_CHECK(fast.word == before);
    return;
  }
  reference::rewrite(slow, from, index);
  FUZZ_CHECK(fast.word == slow.word);
  if (from >= 0 && static_cast<Size>(from) >= before.size()) {
    FUZZ_CHECK(fast.word == before);
  }
}

void eraseStep(LSystem& fast, LSystem& slow, Reader& in) {
  const Size pos = position(in, fast.word.size());
  const std::string before = fast.word;
  try {
    std::string& result = fast.eraseBranch(pos);
    FUZZ_CHECK(&result == &fast.word);
    FUZZ_CHECK(pos <= before.size());
  } catch (const std::out_of_range&) {
    FUZZ_CHECK(pos > before.size());
    FUZZ_CHECK(fast.word == before);
    return;
  }
  reference::eraseBranch(slow.word, pos);
  FUZZ_CHECK(fast.word == slow.word);
}

void queryStep(const LSystem& fast, Reader& in, std::uint8_t kind) {
  const Size n = fast.word.size();
  const Size pos = position(in, n);
  switch (kind) {
    case 0:
      FUZZ_CHECK(fast.symbolAt(pos) == (pos < n ? fast.word[pos] : '\0'));
      break;
    case 1: {
      const Size length = fast.branchLength(pos);
      FUZZ_CHECK(length == reference::branchLength(fast.word, pos));
      FUZZ_CHECK(length <= (pos < n ? n - pos : 0) || pos == 0);
      break;
    }
    default:
      FUZZ_CHECK(fast.wordLength() == n);
      FUZZ_CHECK(fast.getWord() == fast.word);
      break;
  }
}

// Keeps the streamed word, checking that only the last piece is short.
class Collect : public sprout::WordSink {
 public:
  void write(std::string_view piece) override {
    FUZZ_CHECK(!piece.empty() &&
               piece.size() <= sprout::StreamedRewrite::kPiece);
    FUZZ_CHECK(!shortSeen);
    shortSeen = piece.size() < sprout::StreamedRewrite::kPiece;
    text.append(piece);
  }
  std::string text;
  bool shortSeen = false;
};

// Up to 15 steps of the rewrite streamed and, where the words stay small,
// repeated in memory on a copy: the two must agree, and so must the counted
// length. Whether one step changes nothing is checked against a real step.
void streamStep(const LSystem& fast, Reader& in) {
  const std::int32_t from = fromPosition(in, fast.word.size());
  const int index = ruleSetIndex(in, fast.ruleSets.size());
  const std::uint64_t steps = in.byte() % 16;
  const bool valid =
      index >= 0 && static_cast<std::size_t>(index) < fast.ruleSets.size();
  std::optional<sprout::StreamedRewrite> stream;
  try {
    stream = sprout::StreamedRewrite::plan(fast, from, index, steps);
    FUZZ_CHECK(valid);
  } catch (const std::out_of_range&) {
    FUZZ_CHECK(!valid);
    return;
  }
  const LSystem::RuleSet& rules =
      fast.ruleSets[static_cast<std::size_t>(index)];
  LSystem memory = fast;
  if (grownSize(memory, rules) <= kMaxWord) {
    const bool same = sprout::rewriteChangesNothing(fast, from, index);
    memory.rewrite(from, index);
    FUZZ_CHECK(same == (memory.word == fast.word));
    memory.word = fast.word;
  }
  if (!stream) return;
  const sprout::Natural length = stream->length();
  for (std::uint64_t k = 0; k < steps; ++k) {
    if (grownSize(memory, rules) > kMaxStreamed) {
      // Too long to repeat in memory: the stream still has the length it
      // counted, when that is small enough to write.
      if (length.limbs().size() == 1 && length.limbs()[0] <= kMaxStreamed) {
        Collect sink;
        stream->write(sink);
        FUZZ_CHECK(sprout::Natural(sink.text.size()) == length);
      }
      return;
    }
    memory.rewrite(from, index);
  }
  Collect sink;
  stream->write(sink);
  FUZZ_CHECK(sink.text == memory.word);
  FUZZ_CHECK(length == sprout::Natural(memory.word.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kMaxInput) return 0;
  Reader in(data, size);
  const std::size_t textLength = in.byte() + 256u * (in.byte() % 4u);

  LSystem fast;
  LSystem slow;
  {
    const std::string text = in.text(textLength);
    // Any exception here escapes and ends the run as a crash.
    fast.parse(text);
    reference::parse(slow, text);
    checkSame(fast, slow);
    // What a reader says of the text beside its rules: its settings are
    // lines of the head, by their names, and no text makes it throw.
    const sprout::RuleText parts = sprout::splitRuleText(text);
    const LSystem grammar = sprout::grammarOf(parts);
    for (const sprout::SettingLine& setting :
         sprout::readNotes(parts, grammar).settings) {
      if (!sprout::isSettingName(setting.name) ||
          setting.value.find('\n') != std::string_view::npos) {
        std::fprintf(stderr, "a setting that is not one\n");
        std::abort();
      }
    }
    static_cast<void>(sprout::drawsNothing(grammar, "FG", "", ""));
    if (fast.word.size() > kMaxWord) return 0;
  }

  for (std::size_t op = 0; op < kMaxOperations && !in.done(); ++op) {
    const std::uint8_t selector = in.byte();
    switch (selector % 8) {
      case 0: {
        const std::string text = in.text(in.byte());
        fast.parse(text);
        reference::parse(slow, text);
        checkSame(fast, slow);
        break;
      }
      case 1: {
        const std::string text = in.text(in.byte());
        fast.parseRuleSet(text);
        reference::parseRuleSet(slow.ruleSets, text);
        checkSame(fast, slow);
        break;
      }
      case 2:
        rewriteStep(fast, slow, in);
        break;
      case 3:
        eraseStep(fast, slow, in);
        break;
      case 7:
        streamStep(fast, in);
        break;
      default:
        queryStep(fast, in, static_cast<std::uint8_t>(selector % 8 - 4));
        break;
    }
    FUZZ_CHECK(fast.word == slow.word);
    FUZZ_CHECK(fast.wordLength() == fast.word.size());
  }
  return 0;
}
