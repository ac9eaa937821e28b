// Fuzz target for the rule language: the input is a rule text followed by a
// few bytes that pick the steps, the seed, the rule set and the branch. A
// text that reads is derived in memory under a small budget; where that
// succeeds and the rule set has no contexts, the streamed word must be the
// same byte for byte, and the counted modules (where counting is exact) the
// same number. Any exception other than the library's documented ones, a
// crash or a hang is a finding.
//
// Input layout:
//   byte 0, 1   text length: byte0 + 256 * (byte1 % 4), clipped to the input
//   ...         the rule text
//   then        steps (% 7), seed, rule set (% 4), from (a module index)

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"
#include "modules/Reached.h"

namespace {

using namespace sprout::modules;

constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kBudget = 20000;

class Collect : public TextSink {
 public:
  void write(std::string_view piece) override {
    FUZZ_CHECK(!piece.empty());
    text.append(piece);
  }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kMaxInput) return 0;
  sprout::fuzz::Reader in(data, size);
  const std::size_t textLength = in.byte() + 256u * (in.byte() % 4u);
  const std::string text = in.text(textLength);
  const std::uint64_t steps = in.byte() % 7u;
  const std::uint64_t seed = in.word();
  const std::size_t set = in.byte() % 4u;
  const std::size_t from = in.byte();

  ModuleText parsed;
  try {
    parsed = parse(text);
  } catch (const ParseError& e) {
    FUZZ_CHECK(std::string(e.what()).find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(isModuleText(text));
  if (parsed.axiom.size() > kBudget) return 0;
  // Printed, the axiom reads back as itself unless its bytes, their blanks
  // gone, come to spell what the reader takes for something else.
  ReadBack check;
  print(parsed.axiom, 0, parsed.axiom.size(), check);
  if (check.fault().empty()) {
    const Word again = parse(print(parsed.axiom).insert(0, "axiom: ")).axiom;
    FUZZ_CHECK(again.symbols == parsed.axiom.symbols &&
               again.values == parsed.axiom.values);
  }
  if (set >= parsed.ruleSets.size()) return 0;

  Derive how;
  how.ruleSet = set;
  how.seed = seed;
  how.from = from;
  how.budget = kBudget;
  Word word;
  try {
    word = derive(parsed, how, steps);
  } catch (const DerivationError&) {
    return 0;
  }
  // One step on its own is the first step of the derivation.
  if (steps == 1) FUZZ_CHECK(rewrite(parsed, parsed.axiom, how, 1) == word);
  const std::string inMemory = print(word);
  if (!streamable(parsed, set)) return 0;
  Collect sink;
  stream(parsed, parsed.axiom, how, steps, sink);
  FUZZ_CHECK(sink.text == inMemory);
  if (const auto count = moduleCount(parsed, parsed.axiom, how, steps)) {
    FUZZ_CHECK(*count == word.size());
  }
  return 0;
}
